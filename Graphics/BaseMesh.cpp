/*
 * Imports a model through Assimp, turns it into drawable parts, materials, bounds and a skeleton,
 * and computes bone matrices for a given clip time. LoadMesh removes bad references before
 * post-processing and passes the scene to InitFromScene, which gathers the sub-meshes into common
 * vertex, index and bone lists and then cuts those into parts. BoneTransform later walks the node
 * tree, interpolates the keys of animated nodes and collects the results from boneInfos. The
 * channel maps point into the imported scene, so the importer has to stay alive for as long as
 * poses are requested.
 */
#include "Graphics/BaseMesh.h"

#include <GL/glew.h>
#include <assimp/postprocess.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>
#include <stdexcept>

#include "Core/Assert.h"
#include "Core/Console.h"
#include "Graphics/Material.h"
#include "Graphics/Texture.h"

using VeltraMath::Matrix4x4;
using VeltraMath::Vector3;

namespace {

constexpr const char* kSourceFile = "Graphics\\BaseMesh.cpp";
// A sub-mesh's 16-bit indices address at most this many vertices.
constexpr unsigned kMaxPartVertices = 65536;

// A mask of 0 counts as triangles too; InitMesh still throws if such a mesh has a face without
// exactly three indices.
bool IsTriangleMesh(const aiMesh* mesh) {
    // After sorting by primitive type a mesh holds one kind; points and lines are not drawn.
    return (mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE) != 0 || mesh->mPrimitiveTypes == 0;
}

// The interpolation factor between two key times, held to [0, 1]: a time before the first key
// or after the last keeps the nearest key, and of two keys at one time the first is taken
// before that time and the second from it on.
float KeyFactor(float time, double start, double end) {
    const float t0 = static_cast<float>(start);
    const float t1 = static_cast<float>(end);
    const float delta = t1 - t0;
    // Written as a negation so that a NaN difference also lands here, along with two keys at one
    // time, which would otherwise divide by zero.
    if (!(delta > 0.0f)) return time >= t1 ? 1.0f : 0.0f;
    // With keys at 10 and 20, a time of 12.5 gives 0.25.
    const float factor = (time - t0) / delta;
    if (!(factor > 0.0f)) return 0.0f;
    return factor < 1.0f ? factor : 1.0f;
}

// Finds the index of the first key of the pair around `time` by a linear scan. Needs at least two
// keys, since `count - 2` would wrap for fewer; the Find methods return before calling it in that
// case. With keys at 0, 10 and 20, time 4 gives 0, time 10 gives 1 because the comparison is
// strict, and time 25 gives 1, where KeyFactor then holds the last key.
template <class Key>
unsigned FindKey(float time, const Key* keys, unsigned count) {
    for (unsigned i = 0; i + 1 < count; ++i)
        if (time < static_cast<float>(keys[i + 1].mTime)) return i;
    return count - 2; // at or after the last key: the last pair, held at its end
}

Matrix4x4 RotationMatrix(const aiQuaternion& q) {
    const aiMatrix3x3 r = q.GetMatrix();
    // Starting from the identity leaves the fourth row and column neutral, so the result can be
    // multiplied with the translation and scale matrices.
    Matrix4x4 m = Matrix4x4::Identity();
    m.At(0, 0) = r.a1; m.At(0, 1) = r.a2; m.At(0, 2) = r.a3;
    m.At(1, 0) = r.b1; m.At(1, 1) = r.b2; m.At(1, 2) = r.b3;
    m.At(2, 0) = r.c1; m.At(2, 1) = r.c2; m.At(2, 2) = r.c3;
    return m;
}

// Recognises both separators and a drive prefix such as "C:" by hand, so the answer does not
// depend on the platform the program runs on. The cast is needed because std::isalpha is undefined
// for negative char values.
bool IsAbsoluteTexturePath(const std::string& path) {
    if (!path.empty() && (path[0] == '/' || path[0] == '\\')) return true;
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

// Compacts the mesh list in place: `kept` never passes `i`, so no entry is overwritten before it
// is read. With three meshes, the list 0, 7, 2 becomes 0, 2 and `dropped` grows by one. The count
// runs on through the whole tree.
void SanitiseNode(aiNode* node, unsigned meshCount, unsigned& dropped) {
    unsigned kept = 0;
    for (unsigned i = 0; i < node->mNumMeshes; ++i) {
        if (node->mMeshes[i] < meshCount) node->mMeshes[kept++] = node->mMeshes[i];
        else ++dropped;
    }
    node->mNumMeshes = kept;
    for (unsigned c = 0; c < node->mNumChildren; ++c)
        if (node->mChildren[c]) SanitiseNode(node->mChildren[c], meshCount, dropped);
}

// Takes out what names a vertex or a mesh that does not exist, with a console line for each
// kind: such references would be followed out of bounds by the import's processing steps.
void SanitiseScene(const std::string& path, aiScene* scene) {
    unsigned faces = 0, weights = 0, meshRefs = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        aiMesh* mesh = scene->mMeshes[m];
        if (!mesh) continue;
        // Without a vertex array the count has to be 0, so that the tests below reject every face
        // and weight of this mesh.
        if (!mesh->mVertices) mesh->mNumVertices = 0;
        const unsigned vertexCount = mesh->mNumVertices;
        unsigned keptFaces = 0;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            aiFace& face = mesh->mFaces[f];
            // `good` is also part of the loop condition, so a face with a null index array is
            // never read and checking stops at the first bad index.
            bool good = face.mNumIndices > 0 && face.mIndices;
            for (unsigned k = 0; good && k < face.mNumIndices; ++k) good = face.mIndices[k] < vertexCount;
            if (!good) {
                ++faces;
                continue;
            }
            // An aiFace owns its index array, so the faces trade places and each array keeps
            // exactly one owner. The weights further down are plain values and can simply be
            // copied over.
            if (keptFaces != f) std::swap(mesh->mFaces[keptFaces], face);
            ++keptFaces;
        }
        mesh->mNumFaces = keptFaces; // the dropped faces stay in the array and are freed with it
        for (unsigned b = 0; b < mesh->mNumBones; ++b) {
            aiBone* bone = mesh->mBones[b];
            if (!bone || !bone->mWeights) continue;
            unsigned kept = 0;
            for (unsigned w = 0; w < bone->mNumWeights; ++w) {
                if (bone->mWeights[w].mVertexId < vertexCount) bone->mWeights[kept++] = bone->mWeights[w];
                else ++weights;
            }
            bone->mNumWeights = kept;
        }
    }
    // Needs a root node, which LoadMesh has checked before calling.
    SanitiseNode(scene->mRootNode, scene->mNumMeshes, meshRefs);
    Console* console = Console::GetInstance();
    if (faces)
        console->AddLine("Model " + path + ": " + std::to_string(faces) +
                         " faces without vertices or naming missing ones are dropped.");
    if (weights)
        console->AddLine("Model " + path + ": drops " + std::to_string(weights) +
                         " bone weights naming vertices their mesh does not have.");
    if (meshRefs)
        console->AddLine("Model " + path + ": " + std::to_string(meshRefs) + " node references to missing meshes are dropped.");
}

} // namespace

// Copies without transposing: the letter gives the first index of At and the digit the second, so
// b3 goes to At(1, 2). The translation in a4, b4 and c4 ends up in At(0, 3), At(1, 3) and At(2,
// 3).
Matrix4x4 ConvertAssimpMatrix(const aiMatrix4x4& a) {
    Matrix4x4 m;
    m.At(0, 0) = a.a1; m.At(0, 1) = a.a2; m.At(0, 2) = a.a3; m.At(0, 3) = a.a4;
    m.At(1, 0) = a.b1; m.At(1, 1) = a.b2; m.At(1, 2) = a.b3; m.At(1, 3) = a.b4;
    m.At(2, 0) = a.c1; m.At(2, 1) = a.c2; m.At(2, 2) = a.c3; m.At(2, 3) = a.c4;
    m.At(3, 0) = a.d1; m.At(3, 1) = a.d2; m.At(3, 2) = a.d3; m.At(3, 3) = a.d4;
    return m;
}

// Gives the file name without folder and last extension: "models/tank.v2.fbx" becomes "tank.v2". A
// dot inside a folder name does not count, so "a.b/tank" gives "tank". Only '/' is taken as a
// separator.
std::string GetFileStem(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < start) return path.substr(start);
    return path.substr(start, dot - start);
}

namespace VeltraGraphics {

BaseMesh::BaseMesh() = default;
BaseMesh::~BaseMesh() = default;

// Returns false for a file that cannot be imported, after printing the importer's message and
// releasing the importer. On success the importer is kept, because it owns the scene that pScene_
// and the animation channels point to.
bool BaseMesh::LoadMesh(const std::string& path_) {
    importer_ = std::make_unique<Assimp::Importer>();
    // Sub-meshes larger than the 16-bit indices can address are split by the importer.
    importer_->SetPropertyInteger(AI_CONFIG_PP_SLM_VERTEX_LIMIT, static_cast<int>(kMaxPartVertices));
    // Read first without post-processing: the processing steps trust the file's indices, so
    // faces and weights that name missing vertices are taken out before they run.
    const aiScene* scene = importer_->ReadFile(path_, 0);
    if (scene && !(scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) && scene->mRootNode) {
        // The importer hands out its scene as const, but the cleaning has to change that very
        // scene, since ApplyPostProcessing works on the one the importer holds.
        SanitiseScene(path_, const_cast<aiScene*>(scene));
        scene = importer_->ApplyPostProcessing(kImportFlags | aiProcess_SplitLargeMeshes);
    }
    // Tested again for both steps: this catches a failed read as well as post-processing that
    // returned no usable scene.
    if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode) {
        std::cout << "ERROR::ASSIMP::" << importer_->GetErrorString() << std::endl;
        importer_.reset();
        return false;
    }
    pScene_ = scene;
    path = path_;
    const size_t slash = path.rfind('/');
    // Stored without the trailing slash; LoadMaterialTexture adds it when it joins a file name.
    directory = slash == std::string::npos ? std::string() : path.substr(0, slash);
    name = GetFileStem(path);

    const Matrix4x4 root = ConvertAssimpMatrix(scene->mRootNode->mTransformation);
    if (Matrix4x4::IsInvertible(root)) {
        // Multiplied in front of each bone's transformation in ReadNodeHierarchy, which cancels
        // the root's own transformation in the final pose.
        globalInverseTransform = Matrix4x4::VMMatrixInverse(root);
    } else {
        // A root that scales to nothing has no inverse; the pose then keeps the root's own scale.
        Console::GetInstance()->AddLine("Model " + path + ": the root transformation cannot be inverted; "
                                        "the identity is used in its place.");
        globalInverseTransform = Matrix4x4::Identity();
    }
    return InitFromScene(scene);
}

// Works in a fixed order: offsets for all sub-meshes, then their data, materials and clips, and
// last the parts. The parts are built from copies of the lists, so everything a vertex carries has
// to be complete by then.
bool BaseMesh::InitFromScene(const aiScene* scene) {
    entries.assign(scene->mNumMeshes, MeshEntry());
    hasAnimations = scene->mNumAnimations > 0;
    // The corners start reversed, so the first vertex replaces both of them.
    minCorner = Vector3(FLT_MAX, FLT_MAX, FLT_MAX);
    maxCorner = Vector3(-FLT_MAX, -FLT_MAX, -FLT_MAX);

    unsigned totalVertices = 0;
    unsigned totalIndices = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh* mesh = scene->mMeshes[i];
        MeshEntry& entry = entries[i];
        entry.vertexCount = mesh->mNumVertices;
        // Points and lines keep their vertices in the list but claim no indices, which matches
        // what InitMesh appends for them.
        entry.indexCount = IsTriangleMesh(mesh) ? 3 * mesh->mNumFaces : 0;
        // With sub-meshes of 100 and 50 vertices, the second starts at vertex 100 and the total
        // becomes 150.
        entry.baseVertex = totalVertices;
        entry.baseIndex = totalIndices;
        entry.materialIndex = mesh->mMaterialIndex;
        totalVertices += entry.vertexCount;
        totalIndices += entry.indexCount;
    }
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    vertices.reserve(totalVertices);
    indices.reserve(totalIndices);
    // Sized in full before any mesh is read, because LoadBones writes to it by vertex index
    // instead of appending.
    std::vector<VertexBoneData> bones(totalVertices);

    // Has to run in entry order: InitMesh appends to the lists, and the offsets computed above
    // assume that order.
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) InitMesh(i, scene->mMeshes[i], vertices, indices, bones);
    InitMaterials(scene);

    for (unsigned j = 0; j < scene->mNumAnimations; ++j) {
        const aiAnimation* animation = scene->mAnimations[j];
        std::string animationName = animation->mName.C_Str();
        // The first nameless clip becomes "UnnamedAnimation0", the next "UnnamedAnimation1", so
        // that they do not share one map key.
        if (animationName.empty()) animationName = "UnnamedAnimation" + std::to_string(unnamedAnimations_++);
        // Both maps are keyed by name, so a later clip with the same name replaces the earlier one
        // in both.
        animationIndexMap[animationName] = j;
        animationInfos[animationName] = AnimationInfo{animationName, animation->mTicksPerSecond,
                                                      animation->mDuration, j};
    }

    // Bone data was collected separately because it arrives per bone, not per vertex. It joins the
    // vertices here, before they are copied into parts.
    for (size_t v = 0; v < vertices.size(); ++v) {
        std::copy(std::begin(bones[v].ids), std::end(bones[v].ids), vertices[v].boneIds);
        std::copy(std::begin(bones[v].weights), std::end(bones[v].weights), vertices[v].boneWeights);
    }

    parts.reserve(entries.size());
    for (const MeshEntry& entry : entries) {
        // A part's slice ends where the lists end, should a sub-mesh have dropped indices.
        const size_t vBegin = std::min<size_t>(entry.baseVertex, vertices.size());
        const size_t vEnd = std::min<size_t>(vBegin + entry.vertexCount, vertices.size());
        const size_t iBegin = std::min<size_t>(entry.baseIndex, indices.size());
        const size_t iEnd = std::min<size_t>(iBegin + entry.indexCount, indices.size());
        // Indices count from the start of their own sub-mesh, so they fit the vertex slice without
        // adjustment.
        std::vector<MeshVertex> partVertices(vertices.begin() + vBegin, vertices.begin() + vEnd);
        std::vector<uint16_t> partIndices(indices.begin() + iBegin, indices.begin() + iEnd);
        parts.emplace_back(entry.materialIndex, MeshPart(partVertices, partIndices));
    }

    for (unsigned j = 0; j < scene->mNumAnimations; ++j) {
        // The lookup creates an entry even for a clip without channels, so FindNodeAnim throws
        // only for an animation index that does not exist.
        auto& channels = channelMaps[j];
        const aiAnimation* animation = scene->mAnimations[j];
        for (unsigned c = 0; c < animation->mNumChannels; ++c)
            channels[animation->mChannels[c]->mNodeName.C_Str()] = animation->mChannels[c];
    }

    animationCount = scene->mNumAnimations;
    subMeshCount = scene->mNumMeshes;
    if (vertices.empty()) {
        // Nothing to bound: a box and a sphere of size 0 at the origin.
        minCorner = maxCorner = Vector3(0.0f, 0.0f, 0.0f);
    }
    const Vector3 centre = (minCorner + maxCorner) * 0.5f;
    const Vector3 extent = maxCorner - minCorner;
    // The box is given as a centre and half its size: corners at 0 and 4 on an axis yield centre 2
    // and half size 2.
    aabb = VeltraPhysics::AABB(centre, extent * 0.5f);
    // The radius is half the box diagonal. For an extent of 2, 4, 4 the diagonal is 6 and the
    // radius 3, which encloses the whole box though it may exceed the tightest sphere.
    boundingSphere = VeltraPhysics::BoundingSphere(
        centre, std::sqrt(extent.x * extent.x + extent.y * extent.y + extent.z * extent.z) * 0.5f);
    return true;
}

// Appends one sub-mesh to the lists and widens the bounds. Vertices go in before any early return,
// because later sub-meshes rely on the vertex offsets already computed. A face that does not have
// three indices throws, and LoadMesh does not catch it.
void BaseMesh::InitMesh(unsigned entryIndex, const aiMesh* mesh, std::vector<MeshVertex>& vertices,
                        std::vector<uint16_t>& indices, std::vector<VertexBoneData>& bones) {
    // Stands in for attributes the mesh lacks, so a model without normals or tangents loads with
    // zeros there.
    const aiVector3D zero(0.0f, 0.0f, 0.0f);
    for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
        const aiVector3D& p = mesh->mVertices[i];
        const aiVector3D& n = mesh->mNormals ? mesh->mNormals[i] : zero;
        const aiVector3D& uv = mesh->HasTextureCoords(0) ? mesh->mTextureCoords[0][i] : zero;
        const aiVector3D& t = mesh->mTangents ? mesh->mTangents[i] : zero;
        const aiVector3D& b = mesh->mBitangents ? mesh->mBitangents[i] : zero;
        MeshVertex vertex;
        vertex.position = Vector3(p.x, p.y, p.z);
        vertex.uv = VeltraMath::Vector2(uv.x, uv.y);
        vertex.normal = Vector3(n.x, n.y, n.z);
        vertex.tangent = Vector3(t.x, t.y, t.z);
        vertex.bitangent = Vector3(b.x, b.y, b.z);
        vertices.push_back(vertex);
        minCorner = Vector3(std::min(minCorner.x, p.x), std::min(minCorner.y, p.y), std::min(minCorner.z, p.z));
        maxCorner = Vector3(std::max(maxCorner.x, p.x), std::max(maxCorner.y, p.y), std::max(maxCorner.z, p.z));
    }

    LoadBones(entryIndex, mesh, bones);

    if (!IsTriangleMesh(mesh)) {
        Console::GetInstance()->AddLine("Model " + path + ": sub-mesh " + std::to_string(entryIndex) +
                                        " holds points or lines, which are not drawn.");
        return;
    }
    if (mesh->mNumVertices > kMaxPartVertices) {
        Console::GetInstance()->AddLine("Model " + path + ": sub-mesh " + std::to_string(entryIndex) + " has " +
                                        std::to_string(mesh->mNumVertices) +
                                        " vertices, more than 16-bit indices address; it is not drawn.");
        // InitFromScene counted three indices per face for this sub-mesh, but none were appended,
        // so the whole count is taken back.
        DropIndicesAfter(entryIndex, 0);
        return;
    }
    unsigned dropped = 0;
    // Remembers where this sub-mesh's indices begin, so that the number really appended can be
    // worked out after the loop.
    const size_t first = indices.size();
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices != 3) throw std::runtime_error("Loading Model ERROR: Face indices not equal to 3.");
        if (face.mIndices[0] >= mesh->mNumVertices || face.mIndices[1] >= mesh->mNumVertices ||
            face.mIndices[2] >= mesh->mNumVertices) {
            ++dropped;
            continue;
        }
        // The narrowing loses nothing: the index is below the vertex count, which is at most 65536
        // here, so the largest possible value is 65535.
        for (unsigned k = 0; k < 3; ++k) indices.push_back(static_cast<uint16_t>(face.mIndices[k]));
    }
    if (dropped) {
        Console::GetInstance()->AddLine("Model " + path + ": sub-mesh " + std::to_string(entryIndex) + " drops " +
                                        std::to_string(dropped) + " faces naming vertices it does not have.");
        DropIndicesAfter(entryIndex, static_cast<unsigned>(indices.size() - first));
    }
}

// Corrects the offsets when a sub-mesh appended fewer indices than were counted. If 30 of 36
// indices are kept, 6 are removed, and a next sub-mesh that was to start at 36 starts at 30.
// `kept` must not exceed the current count, or the unsigned subtraction wraps.
void BaseMesh::DropIndicesAfter(unsigned entryIndex, unsigned kept) {
    // Later sub-meshes start where this one's indices now end.
    const unsigned removed = entries[entryIndex].indexCount - kept;
    entries[entryIndex].indexCount = kept;
    for (size_t e = entryIndex + 1; e < entries.size(); ++e) entries[e].baseIndex -= removed;
}

// Registers the bones of one sub-mesh and spreads their weights over its vertices. Bones are
// identified by name across the whole model, so sub-meshes that name the same bone share one
// index, and the offset matrix comes from the first that names it.
void BaseMesh::LoadBones(unsigned entryIndex, const aiMesh* mesh, std::vector<VertexBoneData>& bones) {
    const unsigned baseVertex = entries[entryIndex].baseVertex;
    unsigned dropped = 0;
    for (unsigned b = 0; b < mesh->mNumBones; ++b) {
        const aiBone* bone = mesh->mBones[b];
        const std::string boneName = bone->mName.C_Str();
        unsigned boneIndex = 0;
        auto found = boneIndexMap.find(boneName);
        if (found == boneIndexMap.end()) {
            // The new index equals the position that push_back gives the bone in boneInfos, so the
            // two have to grow together.
            boneIndex = boneCount++;
            BoneInfo info;
            info.name = boneName;
            info.offset = ConvertAssimpMatrix(bone->mOffsetMatrix);
            boneInfos.push_back(info);
            boneIndexMap[boneName] = boneIndex;
        } else {
            boneIndex = found->second;
        }
        for (unsigned w = 0; w < bone->mNumWeights; ++w) {
            const aiVertexWeight& weight = bone->mWeights[w];
            // A weight must name a vertex of its own sub-mesh.
            if (weight.mVertexId >= mesh->mNumVertices) {
                ++dropped;
                continue;
            }
            // Vertex ids count within the sub-mesh: id 5 in a sub-mesh starting at vertex 100
            // means entry 105.
            VertexBoneData& data = bones[baseVertex + weight.mVertexId];
            for (int slot = 0; slot < 4; ++slot) {
                // A weight of 0 marks a free slot. The first four nonzero weights of a vertex are
                // kept in the order they arrive, and further ones find no slot and are left out.
                if (data.weights[slot] == 0.0f) {
                    data.ids[slot] = static_cast<int32_t>(boneIndex);
                    data.weights[slot] = weight.mWeight;
                    break;
                }
            }
        }
    }
    if (dropped)
        Console::GetInstance()->AddLine("Model " + path + ": sub-mesh " + std::to_string(entryIndex) + " drops " +
                                        std::to_string(dropped) + " bone weights naming vertices it does not have.");
}

// Adds one material per scene material, in scene order, so that the materialIndex stored with each
// part points to the right element.
bool BaseMesh::InitMaterials(const aiScene* scene) {
    for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
        const aiMaterial* source = scene->mMaterials[i];
        std::shared_ptr<Texture> diffuseMap = LoadMaterialTexture(source, aiTextureType_DIFFUSE);
        std::shared_ptr<Texture> specularMap = LoadMaterialTexture(source, aiTextureType_SPECULAR);
        std::shared_ptr<Texture> normalMap = LoadMaterialTexture(source, aiTextureType_NORMALS);
        std::shared_ptr<Texture> emissiveMap = LoadMaterialTexture(source, aiTextureType_EMISSIVE);
        std::shared_ptr<Texture> opacityMap = LoadMaterialTexture(source, aiTextureType_OPACITY);

        aiString materialName;
        source->Get(AI_MATKEY_NAME, materialName);
        // Get leaves its target untouched when the file lacks the key, so these starting values
        // are what a missing colour ends up as.
        aiColor4D ambient(0, 0, 0, 0), diffuse(0, 0, 0, 0), specular(0, 0, 0, 0), emissive(0, 0, 0, 0);
        source->Get(AI_MATKEY_COLOR_AMBIENT, ambient);
        source->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse);
        source->Get(AI_MATKEY_COLOR_SPECULAR, specular);
        source->Get(AI_MATKEY_COLOR_EMISSIVE, emissive);
        // Without these the material defaults hold: shininess 32, opaque.
        float shininess = 32.0f;
        float opacity = 1.0f;
        source->Get(AI_MATKEY_SHININESS, shininess);
        source->Get(AI_MATKEY_OPACITY, opacity);

        MaterialCache* cache = MaterialCache::GetInstance();
        // A material file or an earlier model of the name wins. A material the file does not name
        // (empty, or the importer's own "DefaultMaterial") says nothing about which material is
        // meant: it gets one of its own under a unique name rather than the first unrelated
        // model's, unless a material file of that name was written for it.
        std::shared_ptr<Material> material = cache->FindForModel(materialName.C_Str());
        // A material found in the cache is used as it is; the colours and maps read from this file
        // apply only to a newly created one.
        if (!material) {
            material = cache->Create(materialName.C_Str());
            material->ambient = Vector3(ambient.r, ambient.g, ambient.b);
            material->diffuse = VeltraMath::Vector4(diffuse.r, diffuse.g, diffuse.b, opacity);
            material->specular = Vector3(specular.r, specular.g, specular.b);
            material->emissive = Vector3(emissive.r, emissive.g, emissive.b);
            // Holds the exponent at 1 or above, so a file that gives 0 ends up with 1.
            material->shininess = std::max(1.0f, shininess);
            material->diffuseMap = diffuseMap;
            material->specularMap = specularMap;
            material->normalMap = normalMap;
            material->emissiveMap = emissiveMap;
            material->opacityMap = opacityMap;
            material->renderingMode = opacity < 1.0f ? Material::kTransparent : Material::kOpaque;
        }
        materials.push_back(material);
    }
    return true;
}

// Returns null when the material has no usable texture of this kind, and the map is then left
// unset. Only the first texture of a type is considered.
std::shared_ptr<Texture> BaseMesh::LoadMaterialTexture(const aiMaterial* material, aiTextureType type) {
    if (material->GetTextureCount(type) == 0) return nullptr;
    aiString texturePath;
    if (material->GetTexture(type, 0, &texturePath) != AI_SUCCESS) return nullptr;
    std::string file = texturePath.C_Str();
    // A name without a dot is not taken as a file. This also turns away Assimp's references to
    // embedded textures, which look like "*0".
    if (file.empty() || file.find('.') == std::string::npos) return nullptr;
    // Exporters write the artist's own paths: '\' separators, or absolute paths that mean nothing
    // here. An absolute path is looked for by its file name beside the model.
    std::replace(file.begin(), file.end(), '\\', '/');
    // "C:\art\wood.png" has become "C:/art/wood.png" by now and is cut to "wood.png".
    if (IsAbsoluteTexturePath(texturePath.C_Str())) file = file.substr(file.rfind('/') + 1);
    // An absolute path that ends in a separator leaves no file name.
    if (file.empty()) return nullptr;
    // A model named without a folder looks in the working folder, not at the file-system root.
    return TextureCache::GetInstance()->Load(directory.empty() ? file : directory + "/" + file, 1, GL_NEAREST);
}

// Fills `out` with one matrix per bone for the clip at the given time. The vector is enlarged if
// needed but never shrunk, and an unknown clip name gives identity matrices.
void BaseMesh::BoneTransform(float timeInSeconds, const std::string& animationName,
                             std::vector<Matrix4x4>& out) {
    if (out.size() < boneCount) out.resize(boneCount);
    auto info = animationInfos.find(animationName);
    if (info == animationInfos.end() || !pScene_) {
        for (unsigned i = 0; i < boneCount; ++i) out[i] = Matrix4x4::Identity();
        return;
    }
    const float ticksPerSecond =
        static_cast<float>(info->second.ticksPerSecond != 0.0 ? info->second.ticksPerSecond : 25.0);
    const float duration = static_cast<float>(info->second.duration);
    // Wraps the time into the clip: 3 s at 25 ticks per second are 75 ticks, which a 50-tick clip
    // shows as tick 25. A negative time stays negative, and KeyFactor then holds the first key.
    float animationTime = std::fmod(ticksPerSecond * timeInSeconds, duration);
    // A clip of no length (or a time past float range) stands at its start.
    if (!std::isfinite(animationTime)) animationTime = 0.0f;
    // The walk leaves its results in boneInfos, which all users of this mesh share. They are
    // copied out right after, so a later pose for another animator does not alter `out`. Two poses
    // of one mesh must not be computed at the same time.
    ReadNodeHierarchy(info->second.index, animationTime, pScene_->mRootNode, Matrix4x4::Identity());
    for (unsigned i = 0; i < boneCount; ++i) out[i] = boneInfos[i].finalTransformation;
}

// Computes the global transformation of a node from its parent's, stores the final matrix if a
// bone has the node's name, and descends to the children. A parent has to be done before its
// children, since they build on its result.
void BaseMesh::ReadNodeHierarchy(unsigned animationIndex, float animationTime, const aiNode* node,
                                 const Matrix4x4& parentTransform) {
    if (!(animationIndex < pScene_->mNumAnimations))
        Veltra::AssertFailedWithComment(
            "animationIndex >= 0 && animationIndex < pScene_->mNumAnimations",
            "void __thiscall VeltraGraphics::BaseMesh::ReadNodeHierarchy(unsigned int,float,const struct aiNode "
            "*,const class VeltraMath::Matrix4x4 &)",
            594, kSourceFile, "\"Animation Index out of range.\"");

    const std::string nodeName = node->mName.C_Str();
    Matrix4x4 local = ConvertAssimpMatrix(node->mTransformation);
    // An animated node takes its transformation entirely from the channel; the one stored in the
    // node is replaced, not combined. A node without a channel keeps its own.
    if (const aiNodeAnim* channel = FindNodeAnim(animationIndex, nodeName)) {
        aiVector3D scaling;
        CalcInterpolatedScaling(scaling, animationTime, channel);
        aiQuaternion rotation;
        CalcInterpolatedRotation(rotation, animationTime, channel);
        aiVector3D position;
        // A single key has no partner, so reading `i + 1` below would run past the array.
        if (channel->mNumPositionKeys == 1) {
            position = channel->mPositionKeys[0].mValue;
        } else {
            const unsigned i = FindPosition(animationTime, channel);
            const aiVectorKey& a = channel->mPositionKeys[i];
            const aiVectorKey& b = channel->mPositionKeys[i + 1];
            const float factor = KeyFactor(animationTime, a.mTime, b.mTime);
            position = a.mValue + (b.mValue - a.mValue) * factor;
        }
        // Applied from right to left: scale first, then rotation, then translation. Another order
        // would scale or turn the translation as well.
        local = Matrix4x4::Translation(position.x, position.y, position.z) * RotationMatrix(rotation) *
                Matrix4x4::Scale(scaling.x, scaling.y, scaling.z);
    }
    const Matrix4x4 global = parentTransform * local;
    // Nodes that are not bones still matter, because their transformation is passed on to bones
    // further down.
    auto bone = boneIndexMap.find(nodeName);
    if (bone != boneIndexMap.end())
        boneInfos[bone->second].finalTransformation = globalInverseTransform * global * boneInfos[bone->second].offset;
    // Children receive `global` without the offset or the root inverse, which belong only in a
    // bone's final matrix.
    for (unsigned c = 0; c < node->mNumChildren; ++c)
        ReadNodeHierarchy(animationIndex, animationTime, node->mChildren[c], global);
}

// A null result means the node is not animated in this clip and is an ordinary case; an animation
// index without a channel map throws.
const aiNodeAnim* BaseMesh::FindNodeAnim(unsigned animationIndex, const std::string& nodeName) {
    auto channels = channelMaps.find(animationIndex);
    if (channels == channelMaps.end()) throw std::out_of_range("invalid unordered_map<K, T> key");
    auto found = channels->second.find(nodeName);
    return found == channels->second.end() ? nullptr : found->second;
}

// Returns the first key of the pair to interpolate. With two or more keys, the index plus one is
// valid as well.
unsigned BaseMesh::FindPosition(float animationTime, const aiNodeAnim* nodeAnim) {
    if (!(nodeAnim->mNumPositionKeys > 0))
        Veltra::AssertFailedWithComment("pNodeAnim->mNumPositionKeys > 0",
                                        "unsigned int __thiscall VeltraGraphics::BaseMesh::FindPosition(float,const "
                                        "struct aiNodeAnim *)",
                                        568, kSourceFile, "\"\"");
    if (nodeAnim->mNumPositionKeys < 2) return 0;
    return FindKey(animationTime, nodeAnim->mPositionKeys, nodeAnim->mNumPositionKeys);
}

unsigned BaseMesh::FindRotation(float animationTime, const aiNodeAnim* nodeAnim) {
    if (!(nodeAnim->mNumRotationKeys > 0))
        Veltra::AssertFailedWithComment("pNodeAnim->mNumRotationKeys > 0",
                                        "unsigned int __thiscall VeltraGraphics::BaseMesh::FindRotation(float,const "
                                        "struct aiNodeAnim *)",
                                        553, kSourceFile, "\"\"");
    // This 0 names the only key, not a pair, so CalcInterpolatedRotation deals with a single key
    // before it asks.
    if (nodeAnim->mNumRotationKeys < 2) return 0;
    return FindKey(animationTime, nodeAnim->mRotationKeys, nodeAnim->mNumRotationKeys);
}

unsigned BaseMesh::FindScaling(float animationTime, const aiNodeAnim* nodeAnim) {
    if (!(nodeAnim->mNumScalingKeys > 0))
        Veltra::AssertFailedWithComment("pNodeAnim->mNumScalingKeys > 0",
                                        "unsigned int __thiscall VeltraGraphics::BaseMesh::FindScaling(float,const "
                                        "struct aiNodeAnim *)",
                                        538, kSourceFile, "\"\"");
    if (nodeAnim->mNumScalingKeys < 2) return 0;
    return FindKey(animationTime, nodeAnim->mScalingKeys, nodeAnim->mNumScalingKeys);
}

// Blends linearly between two keys: from scale 1 to scale 3 at factor 0.25 the result is 1.5.
void BaseMesh::CalcInterpolatedScaling(aiVector3D& out, float animationTime, const aiNodeAnim* nodeAnim) {
    if (nodeAnim->mNumScalingKeys == 1) {
        out = nodeAnim->mScalingKeys[0].mValue;
        return;
    }
    const unsigned i = FindScaling(animationTime, nodeAnim);
    const aiVectorKey& a = nodeAnim->mScalingKeys[i];
    const aiVectorKey& b = nodeAnim->mScalingKeys[i + 1];
    const float factor = KeyFactor(animationTime, a.mTime, b.mTime);
    out = a.mValue + (b.mValue - a.mValue) * factor;
}

// Interpolates along the arc between two rotations, so the turn runs at an even rate between the
// keys. The result is scaled to unit length before it is returned.
void BaseMesh::CalcInterpolatedRotation(aiQuaternion& out, float animationTime, const aiNodeAnim* nodeAnim) {
    if (nodeAnim->mNumRotationKeys == 1) {
        out = nodeAnim->mRotationKeys[0].mValue;
        return;
    }
    const unsigned i = FindRotation(animationTime, nodeAnim);
    const aiQuatKey& a = nodeAnim->mRotationKeys[i];
    const aiQuatKey& b = nodeAnim->mRotationKeys[i + 1];
    const float factor = KeyFactor(animationTime, a.mTime, b.mTime);
    const aiQuaternion& start = a.mValue;
    aiQuaternion end = b.mValue;
    float cosine = start.x * end.x + start.y * end.y + start.z * end.z + start.w * end.w;
    // A quaternion and its negative describe the same rotation. A negative cosine means the path
    // to `end` is the longer one, so the sign is turned to take the shorter.
    if (cosine < 0.0f) {
        cosine = -cosine;
        end = aiQuaternion(-end.w, -end.x, -end.y, -end.z);
    }
    float startWeight = 1.0f - factor;
    float endWeight = factor;
    // For nearly equal rotations the sine approaches 0 and the division would become unstable, so
    // the linear weights set above are used. With cosine 0 and factor 0.5 the angle is 90 degrees
    // and both weights are about 0.707.
    if (1.0f - cosine > 0.0001f) {
        const float omega = std::acos(std::min(cosine, 1.0f));
        const float sine = std::sin(omega);
        startWeight = std::sin((1.0f - factor) * omega) / sine;
        endWeight = std::sin(factor * omega) / sine;
    }
    out.x = startWeight * start.x + endWeight * end.x;
    out.y = startWeight * start.y + endWeight * end.y;
    out.z = startWeight * start.z + endWeight * end.z;
    out.w = startWeight * start.w + endWeight * end.w;
    const float length = std::sqrt(out.x * out.x + out.y * out.y + out.z * out.z + out.w * out.w);
    // Linear weights shorten the quaternion slightly, and RotationMatrix expects unit length. A
    // length of 0 is left alone to avoid dividing by it.
    if (length > 0.0f) {
        out.x /= length;
        out.y /= length;
        out.z /= length;
        out.w /= length;
    }
}

} // namespace VeltraGraphics

/*
 * Turns plain descriptions into an aiScene and saves that scene to disk. WriteScene has BuildScene
 * make the scene, exports it and deletes it again; a caller that uses BuildScene directly owns the
 * result and must delete it. Every part is allocated with new, because the destructor of aiScene
 * frees the nodes, materials, meshes and animations below it. Parts refer to each other by index
 * or by name, and nothing here checks that such a reference resolves, so a test can describe a
 * broken scene as easily as a sound one.
 */
#pragma once
// Small model files for the import tests: a scene is described in plain structs, built as an
// aiScene and written with assimp's exporter ("assbin" keeps bones, animations and every
// primitive kind as given).
#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include <string>
#include <utility>
#include <vector>

namespace VeltraTest {

// One bone of a mesh. Assimp ties a bone to the node of the same name, so the name should match an
// entry of TestScene::children if the bone is to have a node. Each vertex id indexes the positions
// of the mesh that holds the bone, and offset is the identity unless set.
struct TestBone {
    std::string name;
    std::vector<std::pair<unsigned, float>> weights; // (vertex id, weight)
    aiMatrix4x4 offset;
};

struct TestMesh {
    std::vector<aiVector3D> positions;
    // Each inner list is one face, given as indices into positions. Its length decides the
    // primitive kind: 1 is a point, 2 a line, 3 a triangle, and any other length is marked as a
    // polygon.
    std::vector<std::vector<unsigned>> faces;
    // With this set, the x and y of each position are reused as its texture coordinates, so the
    // corner (1, 0, 0) gets the UV (1, 0).
    bool withUVs = false;
    unsigned materialIndex = 0;
    std::vector<TestBone> bones;
};

struct TestChannel {
    std::string node;
    // Keys are (time, value) pairs with the time in ticks, and are copied in the order given. The
    // three lists are independent and may differ in length.
    std::vector<std::pair<double, aiVector3D>> positions;
    std::vector<std::pair<double, aiQuaternion>> rotations;
    std::vector<std::pair<double, aiVector3D>> scalings;
};

struct TestAnimation {
    std::string name;
    // Assimp counts key times and the duration in ticks: a duration of 50 at 25 ticks per second
    // lasts 2 seconds. A rate of 0 is its way of saying that no rate was given.
    double ticksPerSecond = 0.0;
    double duration = 0.0;
    std::vector<TestChannel> channels;
};

struct TestMaterial {
    std::string name = "TestMaterial";
    aiColor4D diffuse{0.5f, 0.25f, 0.125f, 1.0f};
    // The flag decides whether the property is written at all, so a test can tell a material
    // without an opacity from one whose opacity is 1. The shininess flag works the same way.
    bool withOpacity = false;
    float opacity = 1.0f;
    bool withShininess = false;
    float shininess = 0.0f;
    std::string diffuseTexture;
};

struct TestScene {
    std::vector<TestMesh> meshes;
    // One default material is present from the start, so a mesh with the default materialIndex of
    // 0 has something to refer to.
    std::vector<TestMaterial> materials{TestMaterial()};
    std::vector<TestAnimation> animations;
    aiMatrix4x4 rootTransform;
    // Child nodes of the root, each with its transformation; the first child holds every mesh.
    std::vector<std::pair<std::string, aiMatrix4x4>> children{{"MeshNode", aiMatrix4x4()}};
};

// Two triangles over the unit square in the z = 0 plane, four distinct vertices.
inline TestMesh Quad(float x0 = 0.0f, float y0 = 0.0f) {
    TestMesh mesh;
    // The corners run counter-clockwise as seen from +z, starting at (x0, y0), and both triangles
    // keep that winding while sharing the diagonal from 0 to 2. Quad(2, 0) spans x from 2 to 3, so
    // several quads can sit side by side.
    mesh.positions = {{x0, y0, 0}, {x0 + 1, y0, 0}, {x0 + 1, y0 + 1, 0}, {x0, y0 + 1, 0}};
    mesh.faces = {{0, 1, 2}, {0, 2, 3}};
    return mesh;
}

inline aiScene* BuildScene(const TestScene& description) {
    auto* scene = new aiScene();
    scene->mRootNode = new aiNode("Root");
    scene->mRootNode->mTransformation = description.rootTransform;
    std::vector<aiNode*> children;
    for (const auto& [name, transform] : description.children) {
        auto* child = new aiNode(name);
        child->mTransformation = transform;
        children.push_back(child);
    }
    if (!children.empty()) {
        // addChildren copies the pointers into an array of the root's own and sets each child's
        // parent, so the local vector may go out of scope while the nodes live on under the root.
        scene->mRootNode->addChildren(static_cast<unsigned>(children.size()), children.data());
        aiNode* holder = children[0];
        holder->mNumMeshes = static_cast<unsigned>(description.meshes.size());
        // The extra slot keeps the allocation at one element or more when there are no meshes.
        // mNumMeshes does not count it, and the other arrays sized with + 1 follow the same
        // pattern.
        holder->mMeshes = new unsigned[description.meshes.size() + 1];
        // A node refers to meshes by their index in the scene, so entry i is simply i. With an
        // empty children list this is skipped, and the meshes are in the scene without a node that
        // uses them.
        for (unsigned i = 0; i < description.meshes.size(); ++i) holder->mMeshes[i] = i;
    }

    scene->mNumMaterials = static_cast<unsigned>(description.materials.size());
    scene->mMaterials = new aiMaterial*[description.materials.size() + 1];
    for (size_t i = 0; i < description.materials.size(); ++i) {
        const TestMaterial& m = description.materials[i];
        auto* material = new aiMaterial();
        const aiString name(m.name);
        // AddProperty stores its own copy of the value, so the local strings and the description
        // need not outlive the material.
        material->AddProperty(&name, AI_MATKEY_NAME);
        material->AddProperty(&m.diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
        if (m.withOpacity) material->AddProperty(&m.opacity, 1, AI_MATKEY_OPACITY);
        if (m.withShininess) material->AddProperty(&m.shininess, 1, AI_MATKEY_SHININESS);
        // An empty path leaves the texture property out instead of writing an empty file name.
        if (!m.diffuseTexture.empty()) {
            const aiString file(m.diffuseTexture);
            material->AddProperty(&file, AI_MATKEY_TEXTURE_DIFFUSE(0));
        }
        scene->mMaterials[i] = material;
    }

    scene->mNumMeshes = static_cast<unsigned>(description.meshes.size());
    scene->mMeshes = new aiMesh*[description.meshes.size() + 1];
    for (size_t i = 0; i < description.meshes.size(); ++i) {
        const TestMesh& d = description.meshes[i];
        auto* mesh = new aiMesh();
        mesh->mMaterialIndex = d.materialIndex;
        mesh->mNumVertices = static_cast<unsigned>(d.positions.size());
        // Only positions and, on request, one UV channel are filled; normals and tangents stay
        // null, so the scene carries none.
        mesh->mVertices = new aiVector3D[d.positions.size()];
        for (size_t v = 0; v < d.positions.size(); ++v) mesh->mVertices[v] = d.positions[v];
        if (d.withUVs) {
            mesh->mTextureCoords[0] = new aiVector3D[d.positions.size()];
            // Two components mark the channel as plain UV; the third coordinate is stored as 0.
            mesh->mNumUVComponents[0] = 2;
            for (size_t v = 0; v < d.positions.size(); ++v)
                mesh->mTextureCoords[0][v] = aiVector3D(d.positions[v].x, d.positions[v].y, 0);
        }
        mesh->mNumFaces = static_cast<unsigned>(d.faces.size());
        mesh->mFaces = new aiFace[d.faces.size()];
        unsigned types = 0;
        for (size_t f = 0; f < d.faces.size(); ++f) {
            aiFace& face = mesh->mFaces[f];
            face.mNumIndices = static_cast<unsigned>(d.faces[f].size());
            face.mIndices = new unsigned[face.mNumIndices];
            for (unsigned k = 0; k < face.mNumIndices; ++k) face.mIndices[k] = d.faces[f][k];
            // The kinds are collected as bits, so a mesh with one triangle and one line ends up
            // with both flags. Assimp expects mPrimitiveTypes to name each kind the faces contain.
            types |= face.mNumIndices == 1   ? aiPrimitiveType_POINT
                     : face.mNumIndices == 2 ? aiPrimitiveType_LINE
                     : face.mNumIndices == 3 ? aiPrimitiveType_TRIANGLE
                                             : aiPrimitiveType_POLYGON;
        }
        mesh->mPrimitiveTypes = types;
        if (!d.bones.empty()) {
            mesh->mNumBones = static_cast<unsigned>(d.bones.size());
            mesh->mBones = new aiBone*[d.bones.size()];
            for (size_t b = 0; b < d.bones.size(); ++b) {
                auto* bone = new aiBone();
                bone->mName = d.bones[b].name;
                bone->mOffsetMatrix = d.bones[b].offset;
                bone->mNumWeights = static_cast<unsigned>(d.bones[b].weights.size());
                bone->mWeights = new aiVertexWeight[bone->mNumWeights + 1];
                for (unsigned w = 0; w < bone->mNumWeights; ++w)
                    bone->mWeights[w] = aiVertexWeight(d.bones[b].weights[w].first, d.bones[b].weights[w].second);
                mesh->mBones[b] = bone;
            }
        }
        scene->mMeshes[i] = mesh;
    }

    if (!description.animations.empty()) {
        scene->mNumAnimations = static_cast<unsigned>(description.animations.size());
        scene->mAnimations = new aiAnimation*[description.animations.size()];
        for (size_t a = 0; a < description.animations.size(); ++a) {
            const TestAnimation& d = description.animations[a];
            auto* animation = new aiAnimation();
            animation->mName = d.name;
            animation->mTicksPerSecond = d.ticksPerSecond;
            animation->mDuration = d.duration;
            animation->mNumChannels = static_cast<unsigned>(d.channels.size());
            animation->mChannels = new aiNodeAnim*[d.channels.size() + 1];
            for (size_t c = 0; c < d.channels.size(); ++c) {
                const TestChannel& dc = d.channels[c];
                auto* channel = new aiNodeAnim();
                channel->mNodeName = dc.node;
                channel->mNumPositionKeys = static_cast<unsigned>(dc.positions.size());
                channel->mPositionKeys = new aiVectorKey[dc.positions.size() + 1];
                for (size_t k = 0; k < dc.positions.size(); ++k)
                    channel->mPositionKeys[k] = aiVectorKey(dc.positions[k].first, dc.positions[k].second);
                channel->mNumRotationKeys = static_cast<unsigned>(dc.rotations.size());
                channel->mRotationKeys = new aiQuatKey[dc.rotations.size() + 1];
                for (size_t k = 0; k < dc.rotations.size(); ++k)
                    channel->mRotationKeys[k] = aiQuatKey(dc.rotations[k].first, dc.rotations[k].second);
                channel->mNumScalingKeys = static_cast<unsigned>(dc.scalings.size());
                channel->mScalingKeys = new aiVectorKey[dc.scalings.size() + 1];
                for (size_t k = 0; k < dc.scalings.size(); ++k)
                    channel->mScalingKeys[k] = aiVectorKey(dc.scalings[k].first, dc.scalings[k].second);
                animation->mChannels[c] = channel;
            }
            scene->mAnimations[a] = animation;
        }
    }
    return scene;
}

// Writes the scene as an assbin file; false (with the exporter's message in `error`) on failure.
inline bool WriteScene(const TestScene& description, const std::string& path, std::string* error = nullptr) {
    aiScene* scene = BuildScene(description);
    Assimp::Exporter exporter;
    const bool ok = exporter.Export(scene, "assbin", path) == aiReturn_SUCCESS;
    if (!ok && error) *error = exporter.GetErrorString();
    // The scene is freed whether or not the export worked, together with all that BuildScene
    // allocated for it.
    delete scene;
    return ok;
}

} // namespace VeltraTest

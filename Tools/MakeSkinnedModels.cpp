// Writes the engine's small skinned model through assimp's ASCII FBX exporter ("fbxa"):
//   bendy.fbx - an upright bar 3 units tall on the origin, 0.6 wide (x) and 0.2 deep (z), skinned
//               to three bones stacked along y: "Base" (from y 0), "Mid" (from y 1) and "Tip"
//               (from y 2). The rings at the joints are shared half and half by the two bones.
//               Two clips:
//                 "Bend"  - 2 s: Mid and Tip each turn about z to 40 degrees at 1 s and back
//                           at 2 s, so the bar bows towards -x;
//                 "Twist" - 1 s: Tip turns about y to 90 degrees at 0.5 s and back.
//               One white material "BendyBar".
// The FBX writer takes key times as seconds and cuts a clip's length to whole seconds, so the
// clips are written at one tick per second and last whole seconds. The importer reads them back
// at the file's 24 frames per second (the Bend clip as 48 ticks at 24 ticks per second).
// The exporter stamps the writing time into the file; the stamp is set to a fixed date
// afterwards, so the output is the same on every run.
//
// Usage: MakeSkinnedModels <output folder>
#include <assimp/Exporter.hpp>
#include <assimp/scene.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FbxTimeStamp.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kBones = 3;
const char* const kBoneNames[kBones] = {"Base", "Mid", "Tip"};
constexpr float kHalfWidth = 0.3f, kHalfDepth = 0.1f;
constexpr int kRings = 7; // y = 0, 0.5, ..., 3

struct Vertex {
    aiVector3D position, normal;
    float weights[kBones];
};

// The bones' share of a ring at height y: whole inside a bone's unit, half and half at a joint.
void RingWeights(float y, float* weights) {
    for (int b = 0; b < kBones; ++b) weights[b] = 0.0f;
    const float joint = std::round(y);
    if (std::fabs(y - joint) < 1e-6f && joint >= 1.0f && joint <= kBones - 1) {
        weights[static_cast<int>(joint) - 1] = 0.5f;
        weights[static_cast<int>(joint)] = 0.5f;
        return;
    }
    int bone = static_cast<int>(std::floor(y));
    if (bone > kBones - 1) bone = kBones - 1;
    weights[bone] = 1.0f;
}

// Four side faces, each its own strip of quads up the rings, then the two caps; counter-clockwise
// seen from outside.
void Bar(std::vector<Vertex>& vertices, std::vector<unsigned>& triangles) {
    struct Side {
        aiVector3D normal, from, to; // the face's bottom edge runs from `from` to `to`
    };
    const Side sides[4] = {
        {{0, 0, 1}, {-kHalfWidth, 0, kHalfDepth}, {kHalfWidth, 0, kHalfDepth}},
        {{1, 0, 0}, {kHalfWidth, 0, kHalfDepth}, {kHalfWidth, 0, -kHalfDepth}},
        {{0, 0, -1}, {kHalfWidth, 0, -kHalfDepth}, {-kHalfWidth, 0, -kHalfDepth}},
        {{-1, 0, 0}, {-kHalfWidth, 0, -kHalfDepth}, {-kHalfWidth, 0, kHalfDepth}},
    };
    for (const Side& side : sides) {
        const unsigned base = static_cast<unsigned>(vertices.size());
        for (int r = 0; r < kRings; ++r) {
            const float y = 0.5f * static_cast<float>(r);
            for (const aiVector3D& corner : {side.from, side.to}) {
                Vertex v{};
                v.position = aiVector3D(corner.x, y, corner.z);
                v.normal = side.normal;
                RingWeights(y, v.weights);
                vertices.push_back(v);
            }
        }
        for (unsigned r = 0; r + 1 < kRings; ++r) {
            const unsigned a = base + 2 * r, b = a + 1, c = a + 3, d = a + 2;
            triangles.insert(triangles.end(), {a, b, c, a, c, d});
        }
    }
    for (int cap = 0; cap < 2; ++cap) {
        const float y = cap == 0 ? 0.0f : 0.5f * (kRings - 1);
        const float ny = cap == 0 ? -1.0f : 1.0f;
        const unsigned base = static_cast<unsigned>(vertices.size());
        const float corners[4][2] = {{-kHalfWidth, -kHalfDepth}, {kHalfWidth, -kHalfDepth},
                                     {kHalfWidth, kHalfDepth}, {-kHalfWidth, kHalfDepth}};
        for (const auto& c : corners) {
            Vertex v{};
            v.position = aiVector3D(c[0], y, c[1]);
            v.normal = aiVector3D(0, ny, 0);
            RingWeights(y, v.weights);
            vertices.push_back(v);
        }
        // The bottom is seen from below, the top from above.
        if (cap == 0) triangles.insert(triangles.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        else triangles.insert(triangles.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }
}

aiQuaternion AxisAngle(const aiVector3D& axis, double degrees) {
    return aiQuaternion(axis, static_cast<float>(degrees * kPi / 180.0));
}

// One channel of a clip: the node's bind translation held, its rotation keyed, unit scale.
aiNodeAnim* Channel(const std::string& node, const aiVector3D& translation,
                    const std::vector<std::pair<double, aiQuaternion>>& rotations) {
    auto* channel = new aiNodeAnim();
    channel->mNodeName = node;
    channel->mNumPositionKeys = 1;
    channel->mPositionKeys = new aiVectorKey[1]{aiVectorKey(0.0, translation)};
    channel->mNumRotationKeys = static_cast<unsigned>(rotations.size());
    channel->mRotationKeys = new aiQuatKey[rotations.size()];
    for (size_t k = 0; k < rotations.size(); ++k)
        channel->mRotationKeys[k] = aiQuatKey(rotations[k].first, rotations[k].second);
    channel->mNumScalingKeys = 1;
    channel->mScalingKeys = new aiVectorKey[1]{aiVectorKey(0.0, aiVector3D(1, 1, 1))};
    return channel;
}

aiAnimation* Clip(const std::string& name, double duration, std::vector<aiNodeAnim*> channels) {
    auto* clip = new aiAnimation();
    clip->mName = name;
    clip->mTicksPerSecond = 1.0; // see the top of the file
    clip->mDuration = duration;
    clip->mNumChannels = static_cast<unsigned>(channels.size());
    clip->mChannels = new aiNodeAnim*[channels.size()];
    for (size_t c = 0; c < channels.size(); ++c) clip->mChannels[c] = channels[c];
    return clip;
}

aiScene* MakeScene() {
    std::vector<Vertex> vertices;
    std::vector<unsigned> triangles;
    Bar(vertices, triangles);

    auto* scene = new aiScene();
    scene->mRootNode = new aiNode("RootNode");
    auto* meshNode = new aiNode("Bar");
    meshNode->mNumMeshes = 1;
    meshNode->mMeshes = new unsigned[1]{0};
    // The skeleton: each bone one unit above its parent.
    aiNode* bones[kBones];
    for (int b = 0; b < kBones; ++b) {
        bones[b] = new aiNode(kBoneNames[b]);
        if (b > 0) aiMatrix4x4::Translation(aiVector3D(0, 1, 0), bones[b]->mTransformation);
    }
    aiNode* rootChildren[2] = {meshNode, bones[0]};
    scene->mRootNode->addChildren(2, rootChildren);
    bones[0]->addChildren(1, &bones[1]);
    bones[1]->addChildren(1, &bones[2]);

    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1];
    auto* material = new aiMaterial();
    const aiString materialName("BendyBar");
    material->AddProperty(&materialName, AI_MATKEY_NAME);
    const aiColor3D white(1.0f, 1.0f, 1.0f), black(0.0f, 0.0f, 0.0f);
    material->AddProperty(&white, 1, AI_MATKEY_COLOR_DIFFUSE);
    material->AddProperty(&black, 1, AI_MATKEY_COLOR_AMBIENT);
    material->AddProperty(&white, 1, AI_MATKEY_COLOR_SPECULAR);
    material->AddProperty(&black, 1, AI_MATKEY_COLOR_EMISSIVE);
    const float shininess = 32.0f, opacity = 1.0f;
    material->AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
    material->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
    scene->mMaterials[0] = material;

    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh*[1];
    auto* mesh = new aiMesh();
    scene->mMeshes[0] = mesh;
    mesh->mName = "Bar";
    mesh->mMaterialIndex = 0;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = static_cast<unsigned>(vertices.size());
    mesh->mVertices = new aiVector3D[vertices.size()];
    mesh->mNormals = new aiVector3D[vertices.size()];
    for (size_t i = 0; i < vertices.size(); ++i) {
        mesh->mVertices[i] = vertices[i].position;
        mesh->mNormals[i] = vertices[i].normal;
    }
    mesh->mNumFaces = static_cast<unsigned>(triangles.size() / 3);
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        aiFace& face = mesh->mFaces[f];
        face.mNumIndices = 3;
        face.mIndices = new unsigned[3]{triangles[3 * f], triangles[3 * f + 1], triangles[3 * f + 2]};
    }
    mesh->mNumBones = kBones;
    mesh->mBones = new aiBone*[kBones];
    for (int b = 0; b < kBones; ++b) {
        auto* bone = new aiBone();
        bone->mName = kBoneNames[b];
        // The inverse of the bone's place in the bind pose: b units up.
        aiMatrix4x4::Translation(aiVector3D(0, -static_cast<float>(b), 0), bone->mOffsetMatrix);
        std::vector<aiVertexWeight> weights;
        for (size_t i = 0; i < vertices.size(); ++i)
            if (vertices[i].weights[b] > 0.0f)
                weights.emplace_back(static_cast<unsigned>(i), vertices[i].weights[b]);
        bone->mNumWeights = static_cast<unsigned>(weights.size());
        bone->mWeights = new aiVertexWeight[weights.size()];
        for (size_t w = 0; w < weights.size(); ++w) bone->mWeights[w] = weights[w];
        mesh->mBones[b] = bone;
    }

    const aiVector3D up(0, 1, 0), z(0, 0, 1), y(0, 1, 0), origin(0, 0, 0);
    const std::vector<std::pair<double, aiQuaternion>> bend = {
        {0.0, AxisAngle(z, 0)}, {1.0, AxisAngle(z, 40)}, {2.0, AxisAngle(z, 0)}};
    const std::vector<std::pair<double, aiQuaternion>> twist = {
        {0.0, AxisAngle(y, 0)}, {0.5, AxisAngle(y, 90)}, {1.0, AxisAngle(y, 0)}};
    const std::vector<std::pair<double, aiQuaternion>> still = {{0.0, aiQuaternion()}};
    scene->mNumAnimations = 2;
    scene->mAnimations = new aiAnimation*[2];
    scene->mAnimations[0] = Clip("Bend", 2.0, {Channel("Base", origin, still), Channel("Mid", up, bend),
                                                Channel("Tip", up, bend)});
    scene->mAnimations[1] = Clip("Twist", 1.0, {Channel("Base", origin, still), Channel("Mid", up, still),
                                                 Channel("Tip", up, twist)});
    return scene;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: MakeSkinnedModels <output folder>\n");
        return 2;
    }
    aiScene* scene = MakeScene();
    Assimp::Exporter exporter;
    const std::string path = std::string(argv[1]) + "/bendy.fbx";
    const aiReturn result = exporter.Export(scene, "fbxa", path);
    delete scene;
    if (result != aiReturn_SUCCESS) {
        std::fprintf(stderr, "MakeSkinnedModels: cannot write %s: %s\n", path.c_str(), exporter.GetErrorString());
        return 1;
    }
    if (!FixTimeStamp(path)) {
        std::fprintf(stderr, "MakeSkinnedModels: cannot rewrite %s\n", path.c_str());
        return 1;
    }
    return 0;
}

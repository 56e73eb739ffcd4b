#pragma once
// One model file imported through assimp: one GPU-ready part per assimp mesh, the model's
// materials (through the MaterialCache), its bone table, its animations with their per-node
// channels, and its bounds. BoneTransform evaluates a skeletal pose on the scene's node tree.
//
// The importer and its scene live as long as the model, since poses are read from them.
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Graphics/MeshBuffer.h"
#include "Physics/CollisionShapes.h"
#include "VeltraMath.h"

namespace VeltraGraphics {
class Material;
class Texture;
}

// One assimp mesh's place in the model-wide vertex and index lists.
struct MeshEntry {
    unsigned vertexCount = 0;
    unsigned indexCount = 0; // three per face
    unsigned baseVertex = 0;
    unsigned baseIndex = 0;
    unsigned materialIndex = 0xFFFFFFFFu;
};

// One sub-mesh: its own copies of its vertices and indices and the buffer built from them.
struct MeshPart {
    MeshPart() = default;
    MeshPart(const std::vector<MeshVertex>& vertices_, const std::vector<uint16_t>& indices_)
        : vertices(vertices_), indices(indices_), buffer(vertices_, indices_) {}
    ~MeshPart() { buffer.Release(); }
    MeshPart(MeshPart&&) noexcept = default;
    MeshPart& operator=(MeshPart&&) noexcept = default;

    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    MeshBuffer buffer;
};

struct BoneInfo {
    std::string name;
    VeltraMath::Matrix4x4 offset;               // the bone's offset matrix, column-major
    VeltraMath::Matrix4x4 finalTransformation;  // zero until a pose is evaluated
};

struct AnimationInfo {
    std::string name;
    double ticksPerSecond = 0.0; // as the file gives it
    double duration = 0.0;       // in ticks
    unsigned index = 0;          // position in the scene's animation list
};

// Up to four bone influences of one vertex, gathered while the bones are read.
struct VertexBoneData {
    int32_t ids[4] = {0, 0, 0, 0};
    float weights[4] = {0.f, 0.f, 0.f, 0.f};
};

// Assimp's row-major matrix as a column-major Matrix4x4.
VeltraMath::Matrix4x4 ConvertAssimpMatrix(const aiMatrix4x4& matrix);

// The text between the last '/' and the last '.' (the whole tail when there is no '.' after it).
std::string GetFileStem(const std::string& path);

namespace VeltraGraphics {

class BaseMesh {
public:
    // The post-processing of every import: tangent space, joined vertices, triangles, normals,
    // sorted primitive types, generated and flipped texture coordinates.
    static constexpr unsigned kImportFlags = 0x84802B;

    BaseMesh();
    ~BaseMesh();
    BaseMesh(const BaseMesh&) = delete;
    BaseMesh& operator=(const BaseMesh&) = delete;

    // False, with "ERROR::ASSIMP::" and the importer's message on standard output, when the
    // file cannot be imported; the model stays empty then.
    bool LoadMesh(const std::string& path);

    // One bone matrix per bone for `animationName` at `timeInSeconds` (clip time, looping);
    // identity matrices for an unknown name. `out` grows to the bone count when it is smaller.
    void BoneTransform(float timeInSeconds, const std::string& animationName,
                       std::vector<VeltraMath::Matrix4x4>& out);

    std::string name;
    std::string path;
    std::string directory;
    bool hasAnimations = false;
    VeltraPhysics::AABB aabb;
    VeltraPhysics::BoundingSphere boundingSphere;
    VeltraMath::Vector3 minCorner;
    VeltraMath::Vector3 maxCorner;
    unsigned subMeshCount = 0;
    std::vector<std::pair<unsigned, MeshPart>> parts; // (material index, part), entry order
    std::vector<MeshEntry> entries;
    std::vector<std::shared_ptr<Material>> materials;
    unsigned animationCount = 0;
    std::map<std::string, unsigned> boneIndexMap;
    unsigned boneCount = 0;
    std::vector<BoneInfo> boneInfos;
    VeltraMath::Matrix4x4 globalInverseTransform = VeltraMath::Matrix4x4::Identity();
    std::map<std::string, unsigned> animationIndexMap;
    std::unordered_map<std::string, AnimationInfo> animationInfos;
    std::unordered_map<unsigned, std::unordered_map<std::string, const aiNodeAnim*>> channelMaps;

    const aiScene* GetScene() const { return pScene_; }

    // The steps of an import and of a pose, public for the tests and the animator.
    bool InitFromScene(const aiScene* scene);
    void InitMesh(unsigned entryIndex, const aiMesh* mesh, std::vector<MeshVertex>& vertices,
                  std::vector<uint16_t>& indices, std::vector<VertexBoneData>& bones);
    bool InitMaterials(const aiScene* scene);
    std::shared_ptr<Texture> LoadMaterialTexture(const aiMaterial* material, aiTextureType type);
    void LoadBones(unsigned entryIndex, const aiMesh* mesh, std::vector<VertexBoneData>& bones);
    void ReadNodeHierarchy(unsigned animationIndex, float animationTime, const aiNode* node,
                           const VeltraMath::Matrix4x4& parentTransform);
    const aiNodeAnim* FindNodeAnim(unsigned animationIndex, const std::string& nodeName);
    unsigned FindPosition(float animationTime, const aiNodeAnim* nodeAnim);
    unsigned FindRotation(float animationTime, const aiNodeAnim* nodeAnim);
    unsigned FindScaling(float animationTime, const aiNodeAnim* nodeAnim);
    void CalcInterpolatedScaling(aiVector3D& out, float animationTime, const aiNodeAnim* nodeAnim);
    void CalcInterpolatedRotation(aiQuaternion& out, float animationTime, const aiNodeAnim* nodeAnim);

private:
    // Keeps `kept` of an entry's indices and moves the later entries' base indices back.
    void DropIndicesAfter(unsigned entryIndex, unsigned kept);

    std::unique_ptr<Assimp::Importer> importer_;
    const aiScene* pScene_ = nullptr;
    unsigned unnamedAnimations_ = 0;
};

} // namespace VeltraGraphics

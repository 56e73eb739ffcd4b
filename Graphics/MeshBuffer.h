#pragma once
// The GPU side of one sub-mesh: a vertex array object over a vertex buffer of MeshVertex records
// and an element buffer of 16-bit indices. The CPU copies stay after the upload.
//
// Attribute layout (stride 88, all enabled, floats not normalised): 0 position (3 floats, 0),
// 2 uv (2 floats, 12), 3 normal (3 floats, 20), 4 bone ids (4 ints, integer attribute, 32),
// 5 bone weights (4 floats, 48), 6 tangent (3 floats, 64), 7 bitangent (3 floats, 76).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "VeltraMath.h"

// One vertex as the vertex buffer holds it (88 bytes).
struct MeshVertex {
    VeltraMath::Vector3 position;
    VeltraMath::Vector2 uv;
    VeltraMath::Vector3 normal;
    int32_t boneIds[4] = {0, 0, 0, 0};        // indices into the model's bone table, 0 when free
    float boneWeights[4] = {0.f, 0.f, 0.f, 0.f}; // 0 in a free slot
    VeltraMath::Vector3 tangent;
    VeltraMath::Vector3 bitangent;
};
static_assert(sizeof(MeshVertex) == 88);
static_assert(offsetof(MeshVertex, uv) == 12 && offsetof(MeshVertex, normal) == 20 &&
              offsetof(MeshVertex, boneIds) == 32 && offsetof(MeshVertex, boneWeights) == 48 &&
              offsetof(MeshVertex, tangent) == 64 && offsetof(MeshVertex, bitangent) == 76);

struct VertexBufferData {
    unsigned vertexCount = 0;
    unsigned vertexByteSize = 0; // 88 x vertex count
    std::vector<MeshVertex> vertices;
    unsigned vbo = 0;            // 0 until uploaded
};

class MeshBuffer {
public:
    MeshBuffer() = default;
    // Copies both lists and fills the counts and sizes; no GL objects yet.
    MeshBuffer(const std::vector<MeshVertex>& vertices, const std::vector<uint16_t>& indices);
    ~MeshBuffer() = default; // GL objects go with Release (a model part's destructor calls it)
    // Moving hands the GL objects over; the source is left with none.
    MeshBuffer(MeshBuffer&& other) noexcept;
    MeshBuffer& operator=(MeshBuffer&& other) noexcept;
    MeshBuffer(const MeshBuffer&) = delete;
    MeshBuffer& operator=(const MeshBuffer&) = delete;

    // Creates the vertex array and both buffers once; later calls do nothing. Needs a current
    // GL context. GL errors pending before the vertex buffer is filled are printed, one a line.
    void Upload();
    // Deletes the vertex array and both buffers (ids back to 0) and frees the lists.
    void Release();

    unsigned vao = 0;           // 0 until uploaded
    bool indexed = true;
    bool triangles = true;
    unsigned indexCount = 0;
    unsigned indexByteSize = 0; // 2 x index count
    std::vector<uint16_t> indices;
    unsigned ebo = 0;           // 0 until uploaded
    VertexBufferData vertexBufferData;
};

// The text of a GL error code: the GLU texts for the standard codes, "unknown GL error 0x...."
// otherwise (never null).
std::string GLErrorText(unsigned error);

/*
 * Keeps a mesh's vertices and 16-bit indices in memory and mirrors them in GL objects on request.
 * The constructor copies the lists and works out the sizes, Upload builds the objects from them,
 * and Release deletes the objects and drops the lists. An id of 0 stands for no object, and Upload
 * and Release decide by it what to create or delete. Both call GL, so the context that owns the
 * objects must be current.
 */
#include "Graphics/MeshBuffer.h"

#include <GL/glew.h>

#include <cstdio>
#include <iostream>
#include <utility>

// The byte sizes follow from the element types: 4 vertices and 6 indices give 4 x 88 = 352 and 6 x
// 2 = 12 bytes.
MeshBuffer::MeshBuffer(const std::vector<MeshVertex>& vertices, const std::vector<uint16_t>& indices_)
    : indexCount(static_cast<unsigned>(indices_.size())),
      indexByteSize(static_cast<unsigned>(indices_.size() * sizeof(uint16_t))),
      indices(indices_) {
    vertexBufferData.vertexCount = static_cast<unsigned>(vertices.size());
    vertexBufferData.vertexByteSize = static_cast<unsigned>(vertices.size() * sizeof(MeshVertex));
    vertexBufferData.vertices = vertices;
}

MeshBuffer::MeshBuffer(MeshBuffer&& other) noexcept { *this = std::move(other); }

MeshBuffer& MeshBuffer::operator=(MeshBuffer&& other) noexcept {
    // Moving a vector onto itself leaves its contents unspecified, so a self-move has to stop
    // here.
    if (this == &other) return *this;
    vao = std::exchange(other.vao, 0u);
    indexed = other.indexed;
    triangles = other.triangles;
    indexCount = std::exchange(other.indexCount, 0u);
    indexByteSize = std::exchange(other.indexByteSize, 0u);
    indices = std::move(other.indices);
    ebo = std::exchange(other.ebo, 0u);
    vertexBufferData.vertexCount = std::exchange(other.vertexBufferData.vertexCount, 0u);
    vertexBufferData.vertexByteSize = std::exchange(other.vertexBufferData.vertexByteSize, 0u);
    vertexBufferData.vertices = std::move(other.vertexBufferData.vertices);
    vertexBufferData.vbo = std::exchange(other.vertexBufferData.vbo, 0u);
    return *this;
}

std::string GLErrorText(unsigned error) {
    switch (error) {
    case GL_NO_ERROR: return "no error";
    case GL_INVALID_ENUM: return "invalid enumerant";
    case GL_INVALID_VALUE: return "invalid value";
    case GL_INVALID_OPERATION: return "invalid operation";
    case GL_STACK_OVERFLOW: return "stack overflow";
    case GL_STACK_UNDERFLOW: return "stack underflow";
    case GL_OUT_OF_MEMORY: return "out of memory";
    case GL_INVALID_FRAMEBUFFER_OPERATION: return "invalid framebuffer operation";
    default: break;
    }
    // The longest text is 19 characters plus 8 hex digits and the terminator, 28 bytes. Short
    // codes are padded, so 0x12 prints as 0x0012.
    char text[32];
    std::snprintf(text, sizeof text, "unknown GL error 0x%04X", error);
    return text;
}

void MeshBuffer::Upload() {
    if (vao != 0) return;
    glGenVertexArrays(1, &vao);
    // Bound before the buffers, because the element buffer binding and the attribute pointers
    // below are recorded in the bound vertex array.
    glBindVertexArray(vao);

    if (vertexBufferData.vbo == 0) {
        glGenBuffers(1, &vertexBufferData.vbo);
        // A lost context keeps reporting its error; a bounded loop cannot hang on it.
        for (int i = 0; i < 64; ++i) {
            const GLenum error = glGetError();
            if (error == GL_NO_ERROR) break;
            std::cout << GLErrorText(error) << std::endl;
        }
        glBindBuffer(GL_ARRAY_BUFFER, vertexBufferData.vbo);
        glBufferData(GL_ARRAY_BUFFER, vertexBufferData.vertexByteSize,
                     vertexBufferData.vertices.empty() ? nullptr : vertexBufferData.vertices.data(), GL_STATIC_DRAW);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER, vertexBufferData.vbo);
    }

    if (indexed && ebo == 0) {
        glGenBuffers(1, &ebo);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, indexByteSize, indices.empty() ? nullptr : indices.data(),
                     GL_STATIC_DRAW);
    } else if (ebo != 0) {
        // An existing element buffer has to be bound again so that the new vertex array records
        // it.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, ebo);
    }

    const GLsizei stride = sizeof(MeshVertex);
    // With a buffer bound to GL_ARRAY_BUFFER, the pointer argument is read as a byte offset into
    // it.
    auto offset = [](size_t bytes) { return reinterpret_cast<const void*>(bytes); };
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, offset(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, offset(offsetof(MeshVertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, offset(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(4);
    glVertexAttribIPointer(4, 4, GL_INT, stride, offset(offsetof(MeshVertex, boneIds)));
    glEnableVertexAttribArray(5);
    glVertexAttribPointer(5, 4, GL_FLOAT, GL_FALSE, stride, offset(offsetof(MeshVertex, boneWeights)));
    glEnableVertexAttribArray(6);
    glVertexAttribPointer(6, 3, GL_FLOAT, GL_FALSE, stride, offset(offsetof(MeshVertex, tangent)));
    glEnableVertexAttribArray(7);
    glVertexAttribPointer(7, 3, GL_FLOAT, GL_FALSE, stride, offset(offsetof(MeshVertex, bitangent)));
    // Unbound so that later element buffer binds do not change this vertex array.
    glBindVertexArray(0);
}

void MeshBuffer::Release() {
    // The vertex array goes too: it refers to both buffers and would otherwise leak with them.
    if (vao != 0) {
        glDeleteVertexArrays(1, &vao);
        vao = 0;
    }
    if (vertexBufferData.vbo != 0) {
        glDeleteBuffers(1, &vertexBufferData.vbo);
        vertexBufferData.vbo = 0;
    }
    if (ebo != 0) {
        glDeleteBuffers(1, &ebo);
        ebo = 0;
    }
    // Swapping with an empty temporary gives the memory back, where clear() would keep the
    // capacity. The counts and byte sizes keep their values.
    std::vector<MeshVertex>().swap(vertexBufferData.vertices);
    std::vector<uint16_t>().swap(indices);
}

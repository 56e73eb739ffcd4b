// LoadStaticModel: the engine's own meshes (the skybox cube) as one buffer.
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <stdexcept>
#include <string>

#include "Graphics/MeshBuffer.h"
#include "Graphics/RenderEngine.h"

namespace {

// Walks the node tree depth first, appending a node's own meshes before those of its children.
// Positions are copied as the mesh stores them, without applying node transforms.
void CollectNodeMeshes(const aiScene* scene, const aiNode* node, std::vector<MeshVertex>& vertices,
                       std::vector<uint16_t>& indices) {
    for (unsigned m = 0; m < node->mNumMeshes; ++m) {
        if (node->mMeshes[m] >= scene->mNumMeshes) continue;
        const aiMesh* mesh = scene->mMeshes[node->mMeshes[m]];
        // Face indices count from 0 within each mesh, so they are shifted by the vertices already
        // gathered. After a first mesh of 24 vertices, index 0 of the second becomes 24.
        const size_t base = vertices.size();
        for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
            MeshVertex vertex;
            const aiVector3D& p = mesh->mVertices[i];
            vertex.position = VeltraMath::Vector3(p.x, p.y, p.z);
            if (mesh->mNormals)
                vertex.normal = VeltraMath::Vector3(mesh->mNormals[i].x, mesh->mNormals[i].y, mesh->mNormals[i].z);
            if (mesh->HasTextureCoords(0))
                vertex.uv = VeltraMath::Vector2(mesh->mTextureCoords[0][i].x, mesh->mTextureCoords[0][i].y);
            vertices.push_back(vertex);
        }
        // The buffer is drawn as triangles: points, lines and faces naming missing vertices are left out.
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            const aiFace& face = mesh->mFaces[f];
            if (face.mNumIndices != 3) continue;
            if (face.mIndices[0] >= mesh->mNumVertices || face.mIndices[1] >= mesh->mNumVertices ||
                face.mIndices[2] >= mesh->mNumVertices)
                continue;
            // The cast wraps above 65535; LoadStaticModel checks the vertex total before these
            // indices reach a buffer.
            for (unsigned k = 0; k < 3; ++k) indices.push_back(static_cast<uint16_t>(base + face.mIndices[k]));
        }
    }
    for (unsigned c = 0; c < node->mNumChildren; ++c) CollectNodeMeshes(scene, node->mChildren[c], vertices, indices);
}

} // namespace

// The output is assigned in the last statement, so a throw during reading or checking leaves the
// caller's buffer as it was. Exactly 65536 vertices are accepted, since their indices run from 0
// to 65535.
void LoadStaticModel(MeshBuffer& out, const std::string& path) {
    Assimp::Importer importer;
    // Triangulation splits larger polygons, so the faces skipped later for their index count are
    // points and lines. The importer owns the scene, which is why everything needed is copied out
    // before this function returns.
    const aiScene* scene = importer.ReadFile(path, aiProcess_Triangulate | aiProcess_FlipUVs);
    if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode)
        throw std::runtime_error(std::string("ERROR::ASSIMP::") + importer.GetErrorString());
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    CollectNodeMeshes(scene, scene->mRootNode, vertices, indices);
    // 16-bit indices would wrap and join the wrong vertices.
    if (vertices.size() > 65536)
        throw std::runtime_error("LoadStaticModel: " + path + " has " + std::to_string(vertices.size()) +
                                 " vertices, more than 16-bit indices address.");
    out = MeshBuffer(vertices, indices);
}

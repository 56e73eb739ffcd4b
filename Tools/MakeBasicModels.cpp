// Writes the engine's two basic models through assimp's ASCII FBX exporter ("fbxa"; the binary
// writer's files do not read back here):
//   cube.fbx   - the cube from -1 to 1, one mesh of 24 vertices (four per face, so each face has
//                its own normal and texture coordinates) and 12 triangles;
//   sphere.fbx - the sphere of radius 1 at the origin, 32 segments around and 16 rings, shared
//                seam and pole vertices duplicated so that texture coordinates run 0..1.
// Each has one white material named after the model ("BasicCube", "BasicSphere").
// The exporter stamps the writing time into the file; the stamp is set to a fixed date
// afterwards, so the output is the same on every run.
//
// Usage: MakeBasicModels <output folder>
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

struct Vertex {
    float px, py, pz, nx, ny, nz, u, v;
};

aiScene* MakeScene(const std::string& name, const std::vector<Vertex>& vertices,
                   const std::vector<unsigned>& triangles) {
    auto* scene = new aiScene();
    scene->mRootNode = new aiNode("RootNode");
    auto* node = new aiNode(name);
    scene->mRootNode->addChildren(1, &node);
    node->mNumMeshes = 1;
    node->mMeshes = new unsigned[1]{0};

    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1];
    auto* material = new aiMaterial();
    const aiString materialName(std::string("Basic") + char(name[0] - 'a' + 'A') + name.substr(1));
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
    mesh->mName = name;
    mesh->mMaterialIndex = 0;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = static_cast<unsigned>(vertices.size());
    mesh->mVertices = new aiVector3D[vertices.size()];
    mesh->mNormals = new aiVector3D[vertices.size()];
    mesh->mTextureCoords[0] = new aiVector3D[vertices.size()];
    mesh->mNumUVComponents[0] = 2;
    for (size_t i = 0; i < vertices.size(); ++i) {
        const Vertex& v = vertices[i];
        mesh->mVertices[i] = aiVector3D(v.px, v.py, v.pz);
        mesh->mNormals[i] = aiVector3D(v.nx, v.ny, v.nz);
        mesh->mTextureCoords[0][i] = aiVector3D(v.u, v.v, 0.0f);
    }
    mesh->mNumFaces = static_cast<unsigned>(triangles.size() / 3);
    mesh->mFaces = new aiFace[mesh->mNumFaces];
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        aiFace& face = mesh->mFaces[f];
        face.mNumIndices = 3;
        face.mIndices = new unsigned[3]{triangles[3 * f], triangles[3 * f + 1], triangles[3 * f + 2]};
    }
    return scene;
}

// Six faces, each a square of four vertices wound counter-clockwise seen from outside.
void Cube(std::vector<Vertex>& vertices, std::vector<unsigned>& triangles) {
    struct Face {
        float n[3], u[3], v[3]; // normal, and the face's u and v directions
    };
    const Face faces[6] = {
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}},  {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},   {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
    };
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const Face& f : faces) {
        const unsigned base = static_cast<unsigned>(vertices.size());
        for (const auto& c : corners) {
            Vertex v{};
            v.px = f.n[0] + c[0] * f.u[0] + c[1] * f.v[0];
            v.py = f.n[1] + c[0] * f.u[1] + c[1] * f.v[1];
            v.pz = f.n[2] + c[0] * f.u[2] + c[1] * f.v[2];
            v.nx = f.n[0];
            v.ny = f.n[1];
            v.nz = f.n[2];
            v.u = (c[0] + 1) * 0.5f;
            v.v = (c[1] + 1) * 0.5f;
            vertices.push_back(v);
        }
        for (unsigned i : {0u, 1u, 2u, 0u, 2u, 3u}) triangles.push_back(base + i);
    }
}

void Sphere(std::vector<Vertex>& vertices, std::vector<unsigned>& triangles) {
    const int segments = 32, rings = 16;
    const double pi = 3.14159265358979323846;
    for (int r = 0; r <= rings; ++r) {
        const double theta = pi * r / rings; // from the top pole down
        for (int s = 0; s <= segments; ++s) {
            const double phi = 2.0 * pi * s / segments;
            const double x = std::sin(theta) * std::cos(phi), y = std::cos(theta), z = -std::sin(theta) * std::sin(phi);
            Vertex v{};
            v.px = v.nx = static_cast<float>(x);
            v.py = v.ny = static_cast<float>(y);
            v.pz = v.nz = static_cast<float>(z);
            v.u = static_cast<float>(s) / segments;
            v.v = 1.0f - static_cast<float>(r) / rings;
            vertices.push_back(v);
        }
    }
    const unsigned row = segments + 1;
    for (int r = 0; r < rings; ++r) {
        for (int s = 0; s < segments; ++s) {
            const unsigned a = r * row + s, b = a + row, c = b + 1, d = a + 1;
            if (r != 0) triangles.insert(triangles.end(), {a, b, d});
            if (r != rings - 1) triangles.insert(triangles.end(), {d, b, c});
        }
    }
}

bool Write(const std::string& folder, const std::string& name, const std::vector<Vertex>& vertices,
           const std::vector<unsigned>& triangles) {
    aiScene* scene = MakeScene(name, vertices, triangles);
    Assimp::Exporter exporter;
    const std::string path = folder + "/" + name + ".fbx";
    const aiReturn result = exporter.Export(scene, "fbxa", path);
    delete scene;
    if (result != aiReturn_SUCCESS) {
        std::fprintf(stderr, "MakeBasicModels: cannot write %s: %s\n", path.c_str(), exporter.GetErrorString());
        return false;
    }
    if (!FixTimeStamp(path)) {
        std::fprintf(stderr, "MakeBasicModels: cannot rewrite %s\n", path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "Usage: MakeBasicModels <output folder>\n");
        return 2;
    }
    std::vector<Vertex> vertices;
    std::vector<unsigned> triangles;
    Cube(vertices, triangles);
    if (!Write(argv[1], "cube", vertices, triangles)) return 1;
    vertices.clear();
    triangles.clear();
    Sphere(vertices, triangles);
    if (!Write(argv[1], "sphere", vertices, triangles)) return 1;
    return 0;
}

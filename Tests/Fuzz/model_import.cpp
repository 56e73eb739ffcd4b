// Model import as the asset scan does it: the first byte picks the extension the scan routes to
// the mesh cache ("fbx", "obj"), the rest becomes "Assets/Models/Fuzz.<ext>", and
// MeshCache::GetMesh imports and uploads it. Every part must address only its own vertices with
// at most 65,536 of them, every bone id must name a bone, and poses must be evaluable at any time.
// A hidden offscreen GL context (SDL, EGL) takes the uploads, and the textures a model names.
#include <GL/glew.h>
#include <SDL2/SDL.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "Graphics/BaseMesh.h"
#include "Graphics/Material.h"
#include "Graphics/MeshCache.h"
#include "Graphics/Texture.h"

namespace {

// "md5mesh" is left out: Debian's assimp 5.2 overreads its heap inside the md5 reader within
// seconds of fuzzing, which no check of ours can prevent; fuzzing it would only find that again.
const char* const kExtensions[] = {"fbx", "obj"};

void MakeContext() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LP_NUM_THREADS", "1", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) std::abort();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_Window* window = SDL_CreateWindow("fuzz", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!window || !SDL_GL_CreateContext(window)) std::abort();
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // The headless driver reports "no GLX display" although the entry points load.
    if (result != GLEW_OK && !(result == 4 && glGetString(GL_VERSION))) std::abort();
}

void Check(const VeltraGraphics::BaseMesh& mesh) {
    if (mesh.parts.size() != mesh.entries.size()) std::abort();
    for (const auto& [material, part] : mesh.parts) {
        if (part.vertices.size() > 65536 || part.indices.size() % 3 != 0) std::abort();
        for (uint16_t index : part.indices)
            if (index >= part.vertices.size()) std::abort();
        for (const MeshVertex& v : part.vertices)
            for (int s = 0; s < 4; ++s)
                if (v.boneIds[s] < 0 || (v.boneWeights[s] != 0.0f && static_cast<unsigned>(v.boneIds[s]) >= mesh.boneCount))
                    std::abort();
        if (!part.indices.empty() && part.buffer.vao == 0) std::abort();
    }
    if (mesh.boneInfos.size() != mesh.boneCount) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    MakeContext();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string path = std::string("Assets//Models/Fuzz.") + kExtensions[data[0] % 2];
    VeltraFuzz::Remove("Assets/Models");
    VeltraFuzz::WriteFile(path, data + 1, size - 1);
    MeshCache* cache = MeshCache::GetInstance();
    try {
        auto mesh = cache->GetMesh(path);
        if (!mesh || cache->GetMesh(path) != mesh) std::abort();
        Check(*mesh);
        if (cache->HasSkeletal("Fuzz") != mesh->hasAnimations || cache->HasStatic("Fuzz") == mesh->hasAnimations)
            std::abort();
        std::vector<VeltraMath::Matrix4x4> bones;
        for (const auto& [name, info] : mesh->animationInfos)
            for (float t : {0.0f, 0.37f, 5.0f, -1.0f, 1e30f}) {
                mesh->BoneTransform(t, name, bones);
                if (bones.size() < mesh->boneCount) std::abort();
            }
        if (!cache->Remove(path) || cache->Size() != 0) std::abort();
    } catch (const std::runtime_error& e) {
        // The only throw an import may make: a face that is not a triangle.
        if (std::string(e.what()) != "Loading Model ERROR: Face indices not equal to 3.") std::abort();
    }
    MeshCache::DestroyInstance();
    MaterialCache::DestroyInstance();
    TextureCache::DestroyInstance();
    VeltraFuzz::QuietConsole();
    return 0;
}

// A ".material" file: the bytes become "Assets/Materials/Fuzz.material", a fresh material cache
// reads it twice and then removes it. The second read must update the same object; no map may
// come from outside the asset folder. No GL context exists here: the only files under "Assets/"
// are the material itself and a folder, neither of which decodes as an image or a DDS file, so
// no texture reaches an upload.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "Graphics/Material.h"
#include "Graphics/Texture.h"

namespace {

const char* const kPath = "Assets//Materials/Fuzz.material";

bool InsideAssets(const std::string& path) {
    if (path.rfind("Assets/", 0) != 0) return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("/\\", start);
        if (end == std::string::npos) end = path.size();
        if (path.compare(start, end - start, "..") == 0) return false;
        start = end + 1;
    }
    return true;
}

void CheckMap(const std::shared_ptr<VeltraGraphics::Texture>& map) {
    if (!map) return;
    if (map->GetId() != 0) std::abort(); // nothing here can be uploaded
    // An image that did not decode keeps an empty path; any other path is under the asset folder.
    if (!map->GetPath().empty() && !InsideAssets(map->GetPath())) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    VeltraFuzz::WriteFile("Assets/Textures/.keep", std::string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VeltraFuzz::WriteFile("Assets/Materials/Fuzz.material", data, size);
    MaterialCache* cache = MaterialCache::GetInstance();
    auto first = cache->LoadMaterial(kPath);
    if (first) {
        if (cache->Size() != 1) std::abort();
        const std::string key = *cache->GetNames().front();
        if (cache->Find(key) != first) std::abort();
        if (first->name != key && !(key.empty() && first->name == "Uninitialized Material")) std::abort();
        if (first->opacityMap) std::abort();
        for (const auto* map : {&first->diffuseMap, &first->specularMap, &first->normalMap, &first->emissiveMap})
            CheckMap(*map);
        auto second = cache->LoadMaterial(kPath);
        if (second != first || cache->Size() != 1) std::abort();
        // Removal keys by the file stem, which need not be the material's key.
        if (cache->Remove(kPath) != (key == "Fuzz")) std::abort();
    } else if (cache->Size() != 0) {
        std::abort();
    }
    MaterialCache::DestroyInstance();
    TextureCache::DestroyInstance();
    VeltraFuzz::QuietConsole();
    return 0;
}

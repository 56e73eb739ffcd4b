// "Assets/extensionconfig.xml": the bytes become the file, a fresh asset manager reads it and walks
// a small fixed asset folder. Only registered extensions may be handed over.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "Core/AssetManager.h"
#include "FuzzSupport.h"
#include "Scripting/ScriptManager.h"

namespace {

// Checks one folder, then recurses; the parent and name links of its direct subfolders are
// verified before any of them is entered.
void CheckFolder(const AssetManager& manager, const AssetRegistry& registry) {
    for (const auto& [fileName, entry] : registry.files) {
        if (!manager.IsRegistered(entry.extension) || entry.FileName() != fileName) std::abort();
        if (entry.name == "extensionconfig") std::abort(); // never handed over
    }
    for (const auto& [name, sub] : registry.folders)
        if (sub.parent != &registry || sub.name != name) std::abort();
    for (const auto& [name, sub] : registry.folders) CheckFolder(manager, sub);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    // Written once and kept for every input, which replaces only the config file. The set includes
    // an upper-case extension, a name without one and files in subfolders.
    for (const char* file : {"Assets/rock.png", "Assets/Door.lua", "Assets/level.xml", "Assets/Sounds/empty.wav",
                             "Assets/Materials/Stone.material", "Assets/Models/box.OBJ", "Assets/README",
                             "Assets/Fonts/font.ttf"})
        VeltraFuzz::WriteFile(file, std::string());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VeltraFuzz::WriteFile("Assets/extensionconfig.xml", data, size);
    // The manager is rebuilt after the file is written, so that it reads this input's extensions.
    AssetManager::DestroyInstance();
    AssetManager* manager = AssetManager::GetInstance();
    for (const std::string& extension : manager->GetRegisteredExtensions())
        if (extension.find('\0') != std::string::npos) std::abort();
    manager->LoadDirectory("", manager->rootRegistry);
    CheckFolder(*manager, manager->rootRegistry);
    // This walk starts from registries the first one filled, so parent links it breaks show in the
    // next check.
    manager->LoadDirectory("", manager->rootRegistry); // nothing changed: nothing is lost
    CheckFolder(*manager, manager->rootRegistry);

    // ScriptManager is a separate singleton, so paths left in it would carry over to the next
    // input.
    ScriptManager::GetInstance()->GetScriptPaths().clear();
    AssetManager::DestroyInstance();
    VeltraFuzz::QuietConsole();
    return 0;
}

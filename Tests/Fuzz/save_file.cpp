// The progress file "save.dat": the bytes become the file in the per-user folder and the factory
// reads it. What was read must survive a save and a second read unchanged.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "Core/UserFolder.h"
#include "FuzzSupport.h"
#include "Scene/Factory.h"

using VeltraObject::Factory;

namespace {
std::vector<bool> Flags(const Factory& factory) {
    std::vector<bool> flags(factory.levelUnlocked.begin(), factory.levelUnlocked.end());
    for (const VeltraObject::Achievement& a : factory.achievements) flags.push_back(a.unlocked);
    return flags;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    Factory::GetInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Factory* factory = Factory::GetInstance();
    const std::string path = Factory::SaveFilePath();
    VeltraFuzz::WriteFile(path, data, size);
    factory->LoadGame();
    if (factory->achievements.size() != 12) std::abort();
    const std::vector<bool> read = Flags(*factory);

    factory->SaveGame();
    factory->levelUnlocked.fill(false);
    for (VeltraObject::Achievement& a : factory->achievements) a.unlocked = !a.unlocked;
    factory->LoadGame();
    if (Flags(*factory) != read) std::abort();

    VeltraFuzz::Remove(path + ".bad");
    VeltraFuzz::QuietConsole();
    return 0;
}

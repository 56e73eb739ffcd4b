// The options file "options.dat": the bytes become the file in the per-user folder; the render
// engine reads it when it is made and the factory applies it as on its first update. Whatever the
// file says, the values in force stay usable (a listed resolution, a finite gamma, a volume within
// 0 to 1), and what is saved reads back as the same options.
#include <cmath>
#include <cstdlib>

#include "Audio/SoundSystem.h"
#include "FuzzSupport.h"
#include "Graphics/RenderEngine.h"
#include "Scene/Factory.h"

using VeltraObject::Factory;

namespace {

struct Options {
    int32_t resolution;
    bool fullscreen;
    bool mute;
    bool operator==(const Options&) const = default;
};

Options Current(const RenderEngine& engine, const SoundSystem& sound) {
    return {engine.GetSelectedResolutionIndex(), engine.fullscreen, sound.GetMute()};
}

void CheckUsable(const RenderEngine& engine, const SoundSystem& sound) {
    if (!std::isfinite(engine.gamma)) std::abort();
    const float volume = sound.GetMasterVolume();
    if (!(volume >= 0.0f && volume <= 1.0f)) std::abort();
    const int32_t index = engine.GetSelectedResolutionIndex();
    if (index < 0 || index >= engine.GetNumberOfResolutions()) std::abort();
    if (engine.GetScreenWidth() < 0 || engine.GetScreenHeight() < 0) std::abort();
    if (!(engine.framebufferWidth >= 1.0f && engine.framebufferHeight >= 1.0f)) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    Factory::GetInstance();
    SoundSystem::GetInstance();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = RenderEngine::OptionsFilePath();
    VeltraFuzz::WriteFile(path, data, size);
    RenderEngine::DestroyInstance();
    RenderEngine* engine = RenderEngine::GetInstance();
    engine->resolutions = {{1280, 720}, {1600, 900}, {1920, 1080}};
    SoundSystem* sound = SoundSystem::GetInstance();
    Factory* factory = Factory::GetInstance();
    factory->LoadOptions();
    CheckUsable(*engine, *sound);

    const Options read = Current(*engine, *sound);
    factory->SaveOptions();
    factory->LoadOptions();
    if (!(Current(*engine, *sound) == read)) std::abort();
    CheckUsable(*engine, *sound);

    VeltraFuzz::QuietConsole();
    return 0;
}

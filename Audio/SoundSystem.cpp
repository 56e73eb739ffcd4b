/*
 * Starts and shuts down FMOD and steers all entity sounds through their named channel groups.
 * GetChannelGroup creates a group on first request, and Update then applies focus, volume, mute
 * and the pause fade to every stored group, ending with the Studio update. The setters for
 * listener and master volume only store values, which the next Update passes on. If FMOD cannot be
 * started the low-level pointer stays null and the methods that need it return early.
 */
#include "Audio/SoundSystem.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <stdexcept>

#include "Core/Console.h"
#include "Core/Input.h"
#include "Core/Log.h"
#include "Platform/Sound/SoundOutput.h"
#include "Platform/Window/VirtualKeys.h"
#include "Platform/Window/Window.h"
#include "Scene/SceneManager.h"
#include "Scene/Transform.h"

namespace {

FMOD_VECTOR ToFmod(const VeltraMath::Vector3& v) { return FMOD_VECTOR{v.x, v.y, v.z}; }

// A volume in 0..1; a value that is not a number counts as 0.
float Clamp01(float v) { return v >= 0.0f ? std::min(v, 1.0f) : 0.0f; }

// Key edges of this frame; no Input yet means no key was pressed.
bool KeyPressed(unsigned virtualKey) {
    if (!Veltra::Singleton<Input>::Exists()) return false;
    // The mask keeps the index within 0..255.
    return Input::GetInstance()->pressed[virtualKey & 0xFF];
}

bool GamePaused() {
    return Veltra::Singleton<SceneManager>::Exists() && SceneManager::GetInstance()->paused;
}

} // namespace

std::string SoundSystem::FmodErrorText(FMOD_RESULT result) {
    return std::string("FMOD Error: ") + VeltraSound::ResultName(result) + " " + FMOD_ErrorString(result);
}

int SoundSystem::CheckFmodResult(FMOD_RESULT result) {
    if (result == FMOD_OK) return 0;
    Log::GetInstance()->WriteLine(FmodErrorText(result));
    return 1;
}

SoundSystem::SoundSystem() {
    masterVolume = kDefaultMasterVolume;
    focused = false;
    pauseFaded = false;
    try {
        FMOD::Studio::System::create(&studioSystem, FMOD_VERSION);
        // The exception is caught below, so the program goes on without sound.
        if (!studioSystem) throw std::runtime_error("FMOD Studio system could not be created.");
        CheckFmodResult(studioSystem->initialize(32, FMOD_STUDIO_INIT_LIVEUPDATE, FMOD_INIT_PROFILE_ENABLE, nullptr));
        CheckFmodResult(studioSystem->getLowLevelSystem(&lowLevelSystem));
        if (lowLevelSystem) lowLevelSystem->set3DSettings(1.0f, 1.0f, 1.0f);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
}

SoundSystem::~SoundSystem() {
    // The groups belong to the low-level system, so they have to go before it does. That system is
    // part of the Studio system and is not released on its own.
    ReleaseChannelGroups();
    if (studioSystem) {
        CheckFmodResult(studioSystem->unloadAll());
        CheckFmodResult(studioSystem->release());
    }
    studioSystem = nullptr;
    lowLevelSystem = nullptr;
}

FMOD::ChannelGroup* SoundSystem::GetChannelGroup(const std::string& name) {
    auto it = channelGroups.find(name);
    if (it != channelGroups.end()) return it->second;
    if (!lowLevelSystem) return nullptr;
    FMOD::ChannelGroup* group = nullptr;
    // A failure is not stored, so the next request for the name tries again.
    if (CheckFmodResult(lowLevelSystem->createChannelGroup(name.c_str(), &group)) != 0 || !group) return nullptr;
    channelGroups[name] = group;
    return group;
}

void SoundSystem::ReleaseChannelGroups() {
    for (auto& [name, group] : channelGroups) {
        if (group->stop() != FMOD_OK) {
            Console::GetInstance()->AddLine("Channel Group : " + name + " release failed!");
            continue;
        }
        group->release();
    }
    // Pointers to these groups held elsewhere, such as in audio sources, are stale from here on.
    channelGroups.clear();
    // A later group of the same name is a new one without fade points, so it must start again at
    // level 1.
    fades_.clear();
}

int SoundSystem::GetSampleRate() {
    int rate = 0;
    if (lowLevelSystem) lowLevelSystem->getSoftwareFormat(&rate, nullptr, nullptr);
    return rate;
}

void SoundSystem::FadeAll(float seconds, float start, float target, bool useCurrent) {
    const int rate = GetSampleRate();
    const unsigned long long length = VeltraAudio::FadeLength(rate, seconds);
    for (auto& [name, group] : channelGroups) {
        unsigned long long clock = 0;
        if (group->getDSPClock(nullptr, &clock) != FMOD_OK) continue;
        // The level the group is heard at now, as a factor of its volume.
        VeltraAudio::FadeSchedule& schedule = fades_[name];
        // Pausing again halfway through a resume from 0 to 1 finds the level 0.5 and fades on from
        // there, without a jump.
        const float from = useCurrent ? schedule.LevelAt(clock) : start;
        schedule.Fade({group}, clock, length, from, target);
    }
}

void SoundSystem::Update() {
    if (!lowLevelSystem) return;

    const bool windowFocused = Platform::GetFocus() == window;
    if (!windowFocused) {
        focused = false;
        // Repeated in each frame without focus, so groups created meanwhile are paused too.
        // Resuming below happens only once, when focus returns, so a group paused by its source
        // during play is not resumed every frame.
        for (auto& [name, group] : channelGroups) group->setPaused(true);
    } else if (!focused) {
        focused = true;
        for (auto& [name, group] : channelGroups) group->setPaused(false);
    }

    const FMOD_VECTOR position = ToFmod(listenerPosition), velocity = ToFmod(listenerVelocity),
                      forward = ToFmod(listenerForward), up = ToFmod(listenerUp);
    CheckFmodResult(lowLevelSystem->set3DListenerAttributes(0, &position, &velocity, &forward, &up));

    for (auto& [name, group] : channelGroups) group->setVolume(masterVolume);

    // The new volume reaches the groups next frame.
    if (KeyPressed(Platform::VK_DOWN)) masterVolume = Clamp01(masterVolume - kVolumeStep);
    // From 0.75, three presses give 0.85, 0.95 and then 1, where the clamp holds.
    if (KeyPressed(Platform::VK_UP)) masterVolume = Clamp01(masterVolume + kVolumeStep);

    const bool paused = GamePaused();
    // The flag lets each change of the pause state add just one fade; without it a new fade would
    // start every frame.
    if (paused && !pauseFaded) {
        pauseFaded = true;
        FadeAll(kPauseFadeSeconds, 0.0f, kPausedLevel, true);
    } else if (!paused && pauseFaded) {
        pauseFaded = false;
        FadeAll(kPauseFadeSeconds, 0.0f, 1.0f, false);
    }

    // Repeated each frame to reach groups created after SetMute was called. Unmuting is left to
    // SetMute.
    if (mute)
        for (auto& [name, group] : channelGroups) group->setMute(true);

    // The Studio update also updates the low-level system, so it comes after the frame's other
    // changes.
    if (studioSystem) CheckFmodResult(studioSystem->update());
}

void SoundSystem::ResetListener() {
    listenerPosition = VeltraMath::Vector3(1.0f, 0.0f, 0.0f);
    listenerUp = VeltraMath::Vector3(0.0f, 1.0f, 0.0f);
    listenerForward = VeltraMath::Vector3(0.0f, 0.0f, -1.0f);
    listenerVelocity = VeltraMath::Vector3(0.0f, 0.0f, 0.0f);
}

void SoundSystem::SetListenerFromCamera(const VeltraMath::Vector3& position, const VeltraMath::Vector3& front,
                                        const VeltraMath::Vector3& up) {
    listenerPosition = position;
    listenerUp = up;
    listenerForward = -front;
    listenerVelocity = VeltraMath::Vector3(0.0f, 0.0f, 0.0f);
}

void SoundSystem::SetListenerFromTransform(VeltraComponent::Transform& transform) {
    const VeltraMath::Matrix4x4 w = transform.GetWorldMatrix();
    const VeltraMath::Vector3 position(w[12], w[13], w[14]);
    // For an unrotated transform, column 2 is (0, 0, 1), so front is (0, 0, -1), and
    // SetListenerFromCamera negates it again to a listener forward of (0, 0, 1).
    const VeltraMath::Vector3 front(-w[8], -w[9], -w[10]);
    const VeltraMath::Vector3 up(w[4], w[5], w[6]);
    SetListenerFromCamera(position, front, up);
}

// The groups take on the new volume in the next Update.
void SoundSystem::SetMasterVolume(float volume) { masterVolume = Clamp01(volume); }

void SoundSystem::SetMute(bool value) {
    for (auto& [name, group] : channelGroups) group->setMute(value);
    mute = value;
}

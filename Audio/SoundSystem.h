#pragma once
// The program's one owner of the sound back end: the Studio system and its low-level system, one
// named channel group per sound-playing entity, the master volume and mute, and the 3D listener.
// Each frame it pauses every group while the game window lacks the keyboard focus, applies the
// listener, the master volume and mute, reads the Up/Down volume keys, and fades all sound down
// while the game is paused.
//
// The pause fade is a volume envelope that multiplies the master volume set on every group each
// frame, so its levels are factors of that volume: pausing fades from the group's current factor
// (1 when no fade ran) to 0.3, resuming from 0 back to 1.
#include <map>
#include <string>

#include "Audio/FadeSchedule.h"
#include "Core/Singleton.h"
#include "Platform/Sound/Fmod.h"
#include "Platform/Sound/FmodStudio.h"
#include "Platform/Window/WinTypes.h"
#include "VeltraMath.h"

namespace VeltraComponent {
class Transform;
}

class SoundSystem {
    VELTRA_SINGLETON(SoundSystem)
public:
    static constexpr float kDefaultMasterVolume = 0.75f;
    static constexpr float kVolumeStep = 0.1f;
    static constexpr float kPauseFadeSeconds = 1.5f;
    static constexpr float kPausedLevel = 0.3f;

    // 0 for FMOD_OK, 1 for any other result; a failure's text goes to the log.
    static int CheckFmodResult(FMOD_RESULT result);
    // "FMOD Error: " followed by the result's name and description.
    static std::string FmodErrorText(FMOD_RESULT result);

    // The stored group of that name, else a new one (null when none can be made).
    FMOD::ChannelGroup* GetChannelGroup(const std::string& name);
    // Stops and releases every group (a group whose stop fails is reported and left); empties the map.
    void ReleaseChannelGroups();
    // Adds to every group a fade over `seconds` from its current level (use-current) or `start`
    // to `target`.
    void FadeAll(float seconds, float start, float target, bool useCurrent);
    // Once per frame, after the scene update.
    void Update();

    // The listener the frame loop leaves between frames: at (1, 0, 0), looking down -z, no velocity.
    void ResetListener();
    // The listener of a camera: its position, its up vector and its negated front vector.
    void SetListenerFromCamera(const VeltraMath::Vector3& position, const VeltraMath::Vector3& front,
                               const VeltraMath::Vector3& up);
    // The listener of an entity's world transform W, as the camera on that entity takes it:
    // position column 3, front -column 2, up column 1.
    void SetListenerFromTransform(VeltraComponent::Transform& transform);

    // Options and scripts.
    void SetMasterVolume(float volume); // clamped to 0..1
    float GetMasterVolume() const { return masterVolume; }
    void SetMute(bool mute); // every group, then the flag
    bool GetMute() const { return mute; }
    void SetWindow(Platform::HWND gameWindow) { window = gameWindow; }
    // The output's sample rate (0 without a low-level system).
    int GetSampleRate();

    // Fields, in this order.
    FMOD::Studio::System* studioSystem = nullptr;
    FMOD::System* lowLevelSystem = nullptr; // null: no sound
    VeltraMath::Vector3 listenerPosition;
    VeltraMath::Vector3 listenerUp;
    VeltraMath::Vector3 listenerForward;
    VeltraMath::Vector3 listenerVelocity;
    float masterVolume = kDefaultMasterVolume;
    bool focused = false;
    bool pauseFaded = false;
    Platform::HWND window = nullptr;
    std::map<std::string, FMOD::ChannelGroup*> channelGroups;
    bool mute = false;

private:
    SoundSystem();
    ~SoundSystem();

    // The pause fades added to each group.
    std::map<std::string, VeltraAudio::FadeSchedule> fades_;
};

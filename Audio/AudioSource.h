#pragma once
// Lets an entity play sounds by tag. Each tag names a clip of the clip cache and how to play it
// (loop, stream, 3D, volume). Every channel the component starts goes into its entity's channel
// group ("AudioSource" + the entity's pool index), which the sound system pauses, fades, mutes and
// sets the volume of as a whole. Each frame the component forgets channels that have ended, stops
// the channels of stopping fades that are over, and moves 3D sounds to the entity's world position.
//
// Level element: one child "AudioPair<i>" per tag with the attributes AudioTag, AudioClipName,
// Loop, Stream, ThreeD (1/0) and Volume, then "MapCount" with val = the number of pairs.
#include <map>
#include <string>
#include <vector>

#include "Audio/FadeSchedule.h"
#include "Platform/Sound/Fmod.h"
#include "Scene/Component.h"

namespace VeltraComponent {

class Transform;

struct AudioPair {
    std::string clipName;
    std::string tag;
    bool loop = false;
    bool stream = false;
    bool threeD = false;
    FMOD::Channel* channel = nullptr; // the channel of the last play
    float volume = 1.0f;              // "Volume Modifier"

    // Every field except the volume.
    bool operator==(const AudioPair& other) const;
};

struct AudioChannelSet {
    std::vector<FMOD::Channel*> channels; // started for the tag and not yet ended
    bool stopAtEnd = false;
    float elapsed = 0.0f;  // seconds since the stopping fade began
    float duration = 0.0f; // seconds of the last fade
    VeltraAudio::FadeSchedule fades; // the fade points added to the channels
};

class AudioSource : public VeltraObject::Component {
public:
    AudioSource();
    // Stops the channels of looping tags, which would otherwise play on with no one to stop them;
    // other sounds play to their end.
    ~AudioSource() override;

    void RegisterProperties() override {}
    void Initialise() override {}
    void Start() override;
    void Update(float dt) override;
    void DrawInspector() override;
    void DrawMultiInspector(Selection& selection) override;
    void Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) override;
    void Deserialise(tinyxml2::XMLElement* element) override;
    bool Equals(const VeltraObject::Component& other) const override;

    // Scripts.
    void PlayClip(const std::string& tag);
    // A 3D tag only, with linear roll-off between the two distances, at the channel's own volume.
    void PlayClipMinMax(const std::string& tag, float minDistance, float maxDistance);
    void PauseClip(const std::string& tag, bool paused);
    void StopClip(const std::string& tag);
    void FadeClip(const std::string& tag, float duration, float from, float to, bool stopAtEnd);
    void FadeAllClip(float duration, float from, float to, bool stopAtEnd);
    void PauseAllClip(bool paused);
    void StopAllClip();
    bool GetClipFinished(const std::string& tag) const;

    // Inspectors: a new tag streaming the clip; an existing tag is left unchanged.
    void SetTagClip(const std::string& tag, const std::string& clipName);

    // Fields, in this order.
    FMOD::ChannelGroup* channelGroup = nullptr;
    std::map<std::string, AudioChannelSet> channelSets;
    std::map<std::string, AudioPair> pairs;
    std::vector<std::string> purgeList;

private:
    void Play(const std::string& tag, bool minMax, float minDistance, float maxDistance);
    static void FadeSet(AudioChannelSet& set, float duration, float from, float to, bool stopAtEnd);
    // The owner's Transform, or null.
    Transform* OwnerTransform() const;
};

} // namespace VeltraComponent

/*
 * Plays an entity's sounds by tag and looks after the channels this starts. The pairs map holds
 * the settings of each tag, while channelSets holds the channels started for it and their fade
 * state; Play reads the first and fills the second. Start fetches the entity's channel group, so
 * it has to run before a play for the calls that act on the whole group to reach that sound.
 * Update then drops ended channels, finishes stopping fades and moves 3D sounds. The inspectors
 * and the XML methods work on the pairs only, apart from a volume change, which also goes to the
 * tag's last channel.
 */
#include "Audio/AudioSource.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "Audio/AudioClipCache.h"
#include "Audio/SoundSystem.h"
#include "Scene/Entity.h"
#include "Scene/Factory.h"
#include "Scene/Transform.h"
#include "Scene/XmlUtils.h"

namespace VeltraComponent {

namespace {

// The new-tag field's text, shared by every audio-source inspector.
char g_newTag[256];

// FMOD channel handles go stale once their sound has ended or the channel was reused, and calls on
// them then return an error. Asking for the current sound is a cheap way to see that; the sound
// itself is not used. A null channel counts as ended too.
bool Ended(FMOD::Channel* channel) {
    FMOD::Sound* sound = nullptr;
    return !channel || channel->getCurrentSound(&sound) != FMOD_OK;
}

void SetPosition(FMOD::Channel* channel, const VeltraMath::Vector3& p) {
    const FMOD_VECTOR position{p.x, p.y, p.z};
    channel->set3DAttributes(&position, nullptr);
}

VeltraMath::Vector3 WorldPosition(Transform& transform) {
    // Elements 12 to 14 of the world matrix hold its translation.
    const VeltraMath::Matrix4x4 w = transform.GetWorldMatrix(); // rebuilds a stale transform
    return VeltraMath::Vector3(w[12], w[13], w[14]);
}

// The popup listing every clip name; the chosen one, or empty.
std::string ChooseClip(const char* popup) {
    // The result is non-empty only in the frame in which an entry is clicked, so callers can act
    // on it at once. The popup must have been opened under the same ImGui ID stack, or BeginPopup
    // does not find it.
    std::string chosen;
    if (ImGui::BeginPopup(popup)) {
        for (const std::string& name : VeltraAudio::AudioClipCache::GetInstance()->GetClipNames())
            if (ImGui::Selectable(name.c_str())) chosen = name;
        ImGui::EndPopup();
    }
    return chosen;
}

// The new-tag field and the "Add Tag" button: true when a tag was asked for this frame.
bool NewTagRequested() {
    // Both widgets are called before their results are combined: with the calls inside the || the
    // button would not be drawn in the frame in which Enter is pressed.
    const bool entered = ImGui::InputText("##NewTag", g_newTag, sizeof g_newTag, ImGuiInputTextFlags_EnterReturnsTrue);
    const bool clicked = ImGui::Button("Add Tag");
    return (entered || clicked) && g_newTag[0] != '\0';
}

} // namespace

bool AudioPair::operator==(const AudioPair& other) const {
    return clipName == other.clipName && tag == other.tag && loop == other.loop && stream == other.stream &&
           threeD == other.threeD && channel == other.channel;
}

// The type name is also the prefix of the channel group's name in Start.
AudioSource::AudioSource() { typeName = "AudioSource"; }

AudioSource::~AudioSource() {
    // Looping is judged by the pair's flag as it stands now, not as it was when the channel
    // started. A set whose tag has since been deleted from pairs is passed over.
    for (auto& [tag, set] : channelSets) {
        auto pair = pairs.find(tag);
        if (pair == pairs.end() || !pair->second.loop) continue;
        for (FMOD::Channel* channel : set.channels)
            if (channel) channel->stop();
    }
}

Transform* AudioSource::OwnerTransform() const { return ownerEntity ? ownerEntity->GetTransform() : nullptr; }

void AudioSource::Start() {
    if (ownerHandle.IsNull() || !ownerHandle.object) return; // plays into the master group
    VeltraObject::Entity& owner = *ownerHandle.object;
    owner.ResolveOwnHandle();
    // An owner with ID 7 gets the group "AudioSource7". The sound system owns the group and hands
    // out the stored one when the name is asked for again, so this pointer must not be released
    // here.
    channelGroup = SoundSystem::GetInstance()->GetChannelGroup(typeName + std::to_string(owner.GetID()));
}

// Does the work of both public play methods. An unknown tag, a clip missing from the cache or a
// min/max play of a tag that is not 3D returns before anything is changed.
void AudioSource::Play(const std::string& tag, bool minMax, float minDistance, float maxDistance) {
    auto found = pairs.find(tag);
    if (found == pairs.end()) return;
    AudioPair& pair = found->second;
    VeltraAudio::AudioClipCache* cache = VeltraAudio::AudioClipCache::GetInstance();
    VeltraAudio::AudioClip* clip = cache->GetClip(pair.clipName);
    if (!clip) return;
    if (minMax && !pair.threeD) return;

    // One flag of each choice is always given, so the mode left on the shared sound by another tag
    // is overridden. A looping 3D tag without streaming gives FMOD_CREATECOMPRESSEDSAMPLE,
    // FMOD_LOOP_NORMAL and FMOD_3D.
    FMOD_MODE mode = (pair.stream ? FMOD_CREATESTREAM : FMOD_CREATECOMPRESSEDSAMPLE) |
                     (pair.loop ? FMOD_LOOP_NORMAL : FMOD_LOOP_OFF) | (pair.threeD ? FMOD_3D : FMOD_2D);
    // Linear roll-off goes from full volume at the minimum distance to silence at the maximum:
    // with 2 and 10, a listener 6 away hears half the level.
    if (minMax) mode |= FMOD_3D_WORLDRELATIVE | FMOD_3D_LINEARROLLOFF;
    // The mode belongs to the clip's sound, and a channel takes it over when it starts, so it has
    // to be set before playSound.
    clip->sound->setMode(mode);

    SoundSystem* sound = SoundSystem::GetInstance();
    // The channel is started paused (the true below) so that its distances, volume and position
    // are in place before any of it is heard.
    FMOD::Channel* channel = nullptr;
    if (sound->lowLevelSystem)
        SoundSystem::CheckFmodResult(sound->lowLevelSystem->playSound(clip->sound, channelGroup, true, &channel));
    // Stored even when null, so that Update does not go on moving the channel of an earlier play.
    // Overlapping plays of a tag all stay in its channel set, but only the newest is kept here.
    pair.channel = channel;
    // A failed play (a released group, no sound system) has no channel to set up or record.
    if (!channel) return;
    if (minMax) SoundSystem::CheckFmodResult(channel->set3DMinMaxDistance(minDistance, maxDistance));
    else channel->setVolume(pair.volume);

    Transform* transform = OwnerTransform();
    if (!transform) return; // stays paused and unrecorded
    if (pair.threeD && cache->GetClip(pair.clipName)) SetPosition(channel, WorldPosition(*transform));
    channel->setPaused(false);
    // The first play of a tag creates its set; later ones join it and share its fade state.
    channelSets[tag].channels.push_back(channel);
}

void AudioSource::PlayClip(const std::string& tag) { Play(tag, false, 0.0f, 0.0f); }

void AudioSource::PlayClipMinMax(const std::string& tag, float minDistance, float maxDistance) {
    Play(tag, true, minDistance, maxDistance);
}

// Acts on every recorded channel of the tag, overlapping plays included. This pause is separate
// from the group's: a channel is heard only when neither is paused.
void AudioSource::PauseClip(const std::string& tag, bool paused) {
    auto set = channelSets.find(tag);
    if (set == channelSets.end()) return;
    for (FMOD::Channel* channel : set->second.channels)
        if (channel) channel->setPaused(paused);
}

void AudioSource::StopClip(const std::string& tag) {
    auto set = channelSets.find(tag);
    if (set == channelSets.end()) return;
    for (FMOD::Channel* channel : set->second.channels)
        if (channel) channel->stop();
    // Erasing the set also discards its fade points and elapsed time, so the next play of the tag
    // starts with a fresh set.
    channelSets.erase(set);
}

// Stores the stop request and the duration first, so Update's countdown runs even when no channel
// has a clock to place fade points on.
void AudioSource::FadeSet(AudioChannelSet& set, float duration, float from, float to, bool stopAtEnd) {
    set.stopAtEnd = stopAtEnd;
    set.duration = duration; // the elapsed time carries over
    const int rate = SoundSystem::GetInstance()->GetSampleRate();
    // Fade points are placed in output samples: 2 seconds at 48000 Hz are 96000.
    const unsigned long long length = VeltraAudio::FadeLength(rate, duration);
    // One output clock drives every channel; an ended channel has none.
    unsigned long long clock = 0;
    bool clocked = false;
    // The second argument of getDSPClock receives the parent's clock, which is the one FMOD
    // measures fade points against.
    for (FMOD::Channel* channel : set.channels)
        if (channel && channel->getDSPClock(nullptr, &clock) == FMOD_OK) {
            clocked = true;
            break;
        }
    if (!clocked) return;
    set.fades.Fade(std::vector<FMOD::ChannelControl*>(set.channels.begin(), set.channels.end()), clock, length, from,
                   to);
}

void AudioSource::FadeClip(const std::string& tag, float duration, float from, float to, bool stopAtEnd) {
    auto set = channelSets.find(tag);
    if (set != channelSets.end()) FadeSet(set->second, duration, from, to, stopAtEnd);
}

void AudioSource::FadeAllClip(float duration, float from, float to, bool stopAtEnd) {
    for (auto& [tag, set] : channelSets) FadeSet(set, duration, from, to, stopAtEnd);
}

void AudioSource::PauseAllClip(bool paused) {
    // Channels paused one by one through PauseClip stay paused when the group resumes.
    // SoundSystem::Update sets this same group flag when the window loses or regains focus.
    if (channelGroup) channelGroup->setPaused(paused);
}

void AudioSource::StopAllClip() {
    // The sets keep the stopped channels until the next Update finds them ended.
    if (channelGroup) channelGroup->stop();
}

bool AudioSource::GetClipFinished(const std::string& tag) const {
    // A tag that was never played counts as finished. Ended channels leave the set only in Update,
    // so the answer can lag behind the sound by a frame.
    auto set = channelSets.find(tag);
    return set == channelSets.end() || set->second.channels.empty();
}

void AudioSource::SetTagClip(const std::string& tag, const std::string& clipName) {
    if (pairs.count(tag)) return;
    AudioPair pair;
    pair.clipName = clipName;
    pair.tag = tag;
    pair.stream = true;
    pairs.emplace(tag, pair);
}

void AudioSource::Update(float dt) {
    for (auto& [tag, set] : channelSets) {
        // This removes null channels as well, which is why the stop loop below needs no null
        // check.
        std::erase_if(set.channels, Ended);
        if (!set.stopAtEnd) continue;
        // With a duration of 2 and steps of 0.5 the elapsed time reaches 2 on the fourth update,
        // and the channels are stopped there.
        set.elapsed += dt;
        if (set.elapsed >= set.duration) {
            for (FMOD::Channel* channel : set.channels) channel->stop();
            // Only noted here, because erasing the set now would invalidate the iterator of the
            // running loop.
            purgeList.push_back(tag);
        }
    }
    if (Transform* transform = OwnerTransform()) {
        VeltraAudio::AudioClipCache* cache = VeltraAudio::AudioClipCache::GetInstance();
        // The world position is worked out at most once per update, and only when some 3D tag has
        // a channel to move.
        bool positioned = false;
        VeltraMath::Vector3 position;
        for (auto& [tag, pair] : pairs) {
            if (!pair.channel || !pair.threeD || !cache->GetClip(pair.clipName)) continue;
            if (!positioned) {
                position = WorldPosition(*transform);
                positioned = true;
            }
            SetPosition(pair.channel, position);
        }
    }
    for (const std::string& tag : purgeList) channelSets.erase(tag);
    purgeList.clear();
}

// Writes the pairs in tag order as AudioPair0, AudioPair1 and so on. Channels and fades are
// running state and are not saved.
void AudioSource::Serialise(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* parent) {
    tinyxml2::XMLElement* component = document.NewElement("Component");
    component->SetAttribute("Name", "AudioSource");
    int index = 0;
    for (const auto& [tag, pair] : pairs) {
        tinyxml2::XMLElement* child = document.NewElement(("AudioPair" + std::to_string(index++)).c_str());
        child->SetAttribute("AudioTag", pair.tag.c_str());
        child->SetAttribute("AudioClipName", pair.clipName.c_str());
        child->SetAttribute("Loop", pair.loop ? 1 : 0);
        child->SetAttribute("Stream", pair.stream ? 1 : 0);
        child->SetAttribute("ThreeD", pair.threeD ? 1 : 0);
        VeltraObject::SetXmlFloatAttribute(child, "Volume", pair.volume);
        component->InsertEndChild(child);
    }
    tinyxml2::XMLElement* count = document.NewElement("MapCount");
    count->SetAttribute("val", static_cast<int>(pairs.size()));
    component->InsertEndChild(count);
    parent->InsertEndChild(component);
}

void AudioSource::Deserialise(tinyxml2::XMLElement* element) {
    if (!element) return;
    int count = 0;
    if (const tinyxml2::XMLElement* mapCount = element->FirstChildElement("MapCount"))
        mapCount->QueryIntAttribute("val", &count);
    // Only the pairs present are visited, whatever the count claims.
    for (const auto& [index, child] : VeltraObject::IndexedChildElements(element, "AudioPair", count)) {
        // A query that finds no attribute leaves its target alone, so missing attributes keep the
        // defaults of AudioPair.
        AudioPair pair;
        child->QueryBoolAttribute("Loop", &pair.loop);
        child->QueryBoolAttribute("Stream", &pair.stream);
        child->QueryBoolAttribute("ThreeD", &pair.threeD);
        VeltraObject::QueryXmlFloatAttribute(child, "Volume", &pair.volume);
        if (const char* clip = child->Attribute("AudioClipName")) pair.clipName = clip;
        if (const char* tag = child->Attribute("AudioTag")) pair.tag = tag;
        // emplace does not overwrite: of two elements with the same tag the first wins, and a pair
        // already present stays.
        pairs.emplace(pair.tag, pair);
    }
}

bool AudioSource::Equals(const VeltraObject::Component& other) const {
    const AudioSource* source = dynamic_cast<const AudioSource*>(&other);
    // With equal sizes, finding each tag of this source in the other is enough; the reverse check
    // is not needed.
    if (!source || source->pairs.size() != pairs.size()) return false;
    for (const auto& [tag, pair] : pairs) {
        auto it = source->pairs.find(tag);
        if (it == source->pairs.end() || !(it->second == pair)) return false;
    }
    return true;
}

void AudioSource::DrawInspector() {
    const ImVec4 labelColour(255.0f, 255.0f, 0.0f, 255.0f);
    const ImVec4 valueColour(255.0f, 0.0f, 0.0f, 255.0f);
    ImGui::PushID("AudioSource");
    ImGui::Text("Audio Tags");
    ImGui::Separator();
    std::string deleted;
    for (auto& [tag, pair] : pairs) {
        // The ID per tag keeps the equally labelled widgets of the rows apart and gives each row
        // its own "AudioChange" popup.
        ImGui::PushID(tag.c_str());
        ImGui::TextColored(labelColour, "Tag  : ");
        ImGui::SameLine();
        ImGui::TextColored(valueColour, "%s", pair.tag.c_str());
        ImGui::TextColored(labelColour, "Clip : ");
        ImGui::SameLine();
        ImGui::TextColored(valueColour, "%s", pair.clipName.c_str());
        // Equal limits of 0 mean that ImGui does not clamp the value. The change goes to the tag's
        // last channel at once.
        if (ImGui::DragFloat("Volume Modifier", &pair.volume, 0.01f, 0.0f, 0.0f, "%.3f") && pair.channel)
            pair.channel->setVolume(pair.volume);
        ImGui::Checkbox("Loop", &pair.loop);
        ImGui::Checkbox("Stream", &pair.stream);
        ImGui::Checkbox("3D", &pair.threeD);
        // The tag is remembered and erased after the loop, since erasing it here would invalidate
        // the iterator in use.
        if (ImGui::Button("Delete Tag")) deleted = tag;
        if (ImGui::Button("Change Clip")) ImGui::OpenPopup("AudioChange");
        const std::string chosen = ChooseClip("AudioChange");
        if (!chosen.empty()) pair.clipName = chosen;
        ImGui::Separator();
        ImGui::PopID();
    }
    if (!deleted.empty()) pairs.erase(deleted);

    // The popup stays open over several frames, so the tag text is read again when a clip is
    // chosen; SetTagClip repeats the check for an existing tag.
    if (NewTagRequested() && !pairs.count(g_newTag)) ImGui::OpenPopup("AudioAdd");
    const std::string chosen = ChooseClip("AudioAdd");
    if (!chosen.empty()) SetTagClip(g_newTag, chosen);
    ImGui::PopID();
}

void AudioSource::DrawMultiInspector(Selection& selection) {
    ImGui::PushID("AudioSource");
    ImGui::Text("Audio Tags");
    ImGui::Separator();
    // No check for an existing tag is made here, because SetTagClip makes it for each source: with
    // three sources selected, one of which has the tag, two gain it.
    if (NewTagRequested()) ImGui::OpenPopup("AudioAdd");
    const std::string chosen = ChooseClip("AudioAdd");
    if (!chosen.empty()) {
        for (VeltraObject::Handle<VeltraObject::Entity>& handle : selection) {
            // A selected entity may be gone by now, so the handle is checked before its object is
            // used.
            if (!VeltraObject::Factory::GetInstance()->entityPool.IsValid(handle)) continue;
            if (AudioSource* source = handle.object->GetComponent<AudioSource>()) source->SetTagClip(g_newTag, chosen);
        }
    }
    ImGui::PopID();
}

} // namespace VeltraComponent

/*
 * Keeps loaded sounds in one map from file stem to clip and ties that map to the asset manager.
 * The registered callbacks pass a file's path to LoadClip or UnloadClip, which derive the same key
 * from it, and playback code finds the clip by that key through GetClip. A successful load of the
 * same stem replaces the older clip, so pointers from GetClip should not be held across loads or
 * unloads.
 */
#include "Audio/AudioClipCache.h"

#include "Audio/SoundSystem.h"
#include "Core/AssetManager.h"

namespace VeltraAudio {

AudioClip::AudioClip(std::string path_, std::string extension_)
    : path(std::move(path_)), extension(std::move(extension_)) {}

AudioClip::~AudioClip() {
    if (sound) sound->release();
}

std::string AudioClipCache::GetFileStemOrWhole(const std::string& path) {
    // For "Assets/Sounds/door.ogg" the slash is at 13 and the dot at 18, so the last return takes
    // 18 - 13 - 1 = 4 characters: "door".
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (slash == std::string::npos || dot == std::string::npos) return path;
    if (dot < slash) return path.substr(slash + 1);
    return path.substr(slash + 1, dot - slash - 1);
}

bool AudioClipCache::LoadClip(FMOD::System* system, const std::string& path, const std::string& extension) {
    const std::string key = GetFileStemOrWhole(path);
    auto clip = std::make_shared<AudioClip>(path, std::string());
    // Without a system the result keeps its initial FMOD_ERR_FILE_BAD, so the load counts as
    // failed below.
    if (system) clip->result = system->createSound(path.c_str(), FMOD_DEFAULT, nullptr, &clip->sound);
    clip->extension = extension;
    // A failed load keeps the clip that worked before it.
    if (clip->result != FMOD_OK) return false;
    clips[key] = std::move(clip);
    return true;
}

AudioClip* AudioClipCache::GetClip(const std::string& name) const {
    auto it = clips.find(name);
    return it == clips.end() ? nullptr : it->second.get();
}

void AudioClipCache::UnloadClip(const std::string& path) {
    auto it = clips.find(GetFileStemOrWhole(path));
    if (it == clips.end() || it->second->path != path) return;
    clips.erase(it);
}

std::vector<std::string> AudioClipCache::GetClipNames() const {
    std::vector<std::string> names;
    names.reserve(clips.size());
    for (const auto& [name, clip] : clips) names.push_back(name);
    return names;
}

void RegisterAudioClipOwner(AssetManager& manager) {
    AssetOwner owner;
    owner.load = [](FileEntry& entry) {
        // Both singletons are looked up when a file is loaded, not at registration.
        return AudioClipCache::GetInstance()->LoadClip(SoundSystem::GetInstance()->lowLevelSystem, entry.path,
                                                       entry.extension);
    };
    owner.unload = [](FileEntry& entry) { AudioClipCache::GetInstance()->UnloadClip(entry.path); };
    manager.RegisterOwner({"mp3", "ogg", "wav"}, owner);
}

} // namespace VeltraAudio

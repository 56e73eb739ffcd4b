#pragma once
// Every sound file of the asset folder as a loaded sound, keyed by the file's stem: the file
// Assets/Sounds/door.ogg becomes the clip "door". The asset manager hands it each "mp3", "ogg"
// and "wav" file when it walks the asset folder; audio sources find clips by name when they play.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/Singleton.h"
#include "Platform/Sound/Fmod.h"

class AssetManager;

namespace VeltraAudio {

// One loaded sound. Destroying the clip releases its sound.
class AudioClip {
public:
    AudioClip(std::string path_, std::string extension_);
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    std::string name; // not filled by the loader
    std::string path;
    std::string extension;
    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = FMOD_ERR_FILE_BAD;
};

class AudioClipCache {
    VELTRA_SINGLETON(AudioClipCache)
public:
    // Loads the file into a clip under its stem. A file that cannot be loaded leaves the cache as
    // it was: a working clip of the same stem stays.
    bool LoadClip(FMOD::System* system, const std::string& path, const std::string& extension);
    // The clip of that name, or null; the cache keeps ownership.
    AudioClip* GetClip(const std::string& name) const;
    // Removes the clip that was loaded from `path` (a clip of the same stem loaded from another
    // file stays).
    void UnloadClip(const std::string& path);
    // The names of all clips, in name order.
    std::vector<std::string> GetClipNames() const;

    // The text between the last '/' and the last '.'; the whole path without '/' or without '.';
    // after the last '/' to the end when the last '.' comes before it.
    static std::string GetFileStemOrWhole(const std::string& path);

    std::map<std::string, std::shared_ptr<AudioClip>> clips;

private:
    AudioClipCache() = default;
    ~AudioClipCache() = default;
};

// Makes the clip cache the asset manager's owner of "mp3", "ogg" and "wav" files.
void RegisterAudioClipOwner(AssetManager& manager);

} // namespace VeltraAudio

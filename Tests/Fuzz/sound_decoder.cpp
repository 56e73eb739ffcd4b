// The sound decoder step: the bytes are written as a sound file and decoded whole, as the sound
// layer does when a clip is created. The file gets each of the three extensions the engine loads
// in turn (libsndfile looks at the contents, not the name, but keep it as the game names them).
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "Platform/Sound/SoundCore.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeltraFuzz::Setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const kNames[] = {"clip.wav", "clip.ogg", "clip.mp3"};
    const std::string name = kNames[size % 3];
    VeltraFuzz::WriteFile(name, data, size);
    std::unique_ptr<VeltraSound::Detail::SoundData> sound;
    const FMOD_RESULT result = VeltraSound::Detail::DecodeFile(name.c_str(), &sound);
    if (result == FMOD_OK) {
        // What was decoded is what the mixer will index.
        if (!sound || (sound->channels != 1 && sound->channels != 2) || sound->sampleRate <= 0 ||
            sound->samples.size() != static_cast<size_t>(sound->frames) * static_cast<size_t>(sound->channels))
            std::abort();
    } else if (sound) {
        std::abort(); // a failure creates nothing
    }
    VeltraFuzz::Remove(name);
    return 0;
}

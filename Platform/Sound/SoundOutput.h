#pragma once
// Output choice and test seams of the sound layer.
#include <vector>

#include "Platform/Sound/Fmod.h"

namespace VeltraSound {

enum class OutputChoice {
    Automatic, // an SDL audio device when one opens, else a null device that mixes in real time
    Manual,    // a null device whose clock only moves when AdvanceManualOutput is called (tests)
};

enum class OutputKind {
    None,     // not a live, initialised system
    Sdl,      // an SDL audio device; its callback thread mixes
    NullTimed, // no device opened: a thread mixes into nothing at the output rate
    NullManual,
};

// Chooses the output of systems initialised after this call (Automatic by default).
void SelectOutput(OutputChoice choice);
OutputKind GetOutputKind(FMOD::System* system);

// Manual output only: mixes the next `frames` output frames and advances the clock by as many.
// `mixed` (when given) receives them as interleaved stereo floats in -1 to 1.
FMOD_RESULT AdvanceManualOutput(FMOD::System* system, unsigned int frames, std::vector<float>* mixed);

// The result's name, e.g. "FMOD_ERR_FILE_BAD" ("FMOD_RESULT_UNKNOWN" outside 0 to 81).
const char* ResultName(FMOD_RESULT result);

} // namespace VeltraSound

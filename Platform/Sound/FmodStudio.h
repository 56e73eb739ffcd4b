#pragma once
// The Studio system of our sound layer: it owns the low-level system and its output device.
#include "Platform/Sound/Fmod.h"

namespace FMOD {
namespace Studio {

class System {
public:
    // headerversion must be FMOD_VERSION (FMOD_ERR_HEADER_MISMATCH otherwise).
    static FMOD_RESULT create(System** system, unsigned int headerversion = FMOD_VERSION);
    // Opens the output (see Platform/Sound/SoundOutput.h) with maxchannels voices (1 to 4095).
    // Live update and profiling flags are accepted and do nothing.
    FMOD_RESULT initialize(int maxchannels, FMOD_STUDIO_INITFLAGS studioflags, FMOD_INITFLAGS flags,
                           void* extradriverdata);
    FMOD_RESULT getLowLevelSystem(FMOD::System** system);
    FMOD_RESULT update();
    // There are no banks to unload; succeeds while the system lives.
    FMOD_RESULT unloadAll();
    // Closes the output and ends the system: every handle it gave out is dead afterwards.
    FMOD_RESULT release();

    System() = delete;
    System(const System&) = delete;
    System& operator=(const System&) = delete;
};

} // namespace Studio
} // namespace FMOD

// Engine test programs run with the engine's hooks in place, as the game does, and with the
// sound layer on its manual null device (no sound card; tests drive its clock). A test that
// wants the real device selects it before the sound system is made.
#include "Core/EngineHooks.h"
#include "Platform/Sound/SoundOutput.h"

namespace {
const bool g_installed = (Veltra::InstallEngineHooks(), VeltraSound::SelectOutput(VeltraSound::OutputChoice::Manual), true);
}

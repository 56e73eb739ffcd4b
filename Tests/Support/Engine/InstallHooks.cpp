// Engine test programs run with the engine's hooks in place, as the game does.
#include "Core/EngineHooks.h"

namespace {
const bool g_installed = (Veltra::InstallEngineHooks(), true);
}

#pragma once
// Connects the header-only libraries to the engine: the math library's failed preconditions
// become engine assertion reports. Called once at start-up, before anything else runs.
namespace Veltra {
void InstallEngineHooks();
}

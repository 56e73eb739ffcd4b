/*
 * Forwards a failed math precondition, with its expression and source position, to the engine's
 * assertion report through one hook.
 */
#include "Core/EngineHooks.h"

#include "Core/Assert.h"
#include "VeltraMath.h"

namespace Veltra {
namespace {
void MathAssert(const char* expression, const char* signature, int line, const char* file, const char* comment) {
    AssertFailedWithComment(expression, signature, line, file, comment);
}
}

void InstallEngineHooks() { VeltraMath::SetAssertHook(&MathAssert); }

} // namespace Veltra

#pragma once
// The end of an engine test. The game never hands back what is still in use when it ends
// (components in use at exit are not destroyed: their destructors would reach services already
// gone), but a test is not the game. After the last test of a process every level it left
// loaded is unloaded and every entity it kept goes back to the pool, while all services still
// exist, so that the leak check of the sanitizer build sees only what the engine itself lost.

namespace VeltraTest {

// Unloads every level and returns every entity still in use, with its components.
void ReturnKeptEntities();
// ReturnKeptEntities(), then the engine's test reset: every singleton destroyed, newest first,
// so that the next use makes a fresh one.
void ResetEngine();

} // namespace VeltraTest

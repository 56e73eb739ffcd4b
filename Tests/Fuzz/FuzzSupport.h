#pragma once
// Shared set-up of the fuzz targets: one temporary folder per fuzzing process, with its own HOME
// (so the per-user folder, "save.dat" and the log land there) and working folder, the engine's
// hooks in place and the sound layer on its manual null device, as in the tests.
#include <cstddef>
#include <cstdint>
#include <string>

namespace VeltraFuzz {

// Makes the process's temporary HOME and working folder and enters the working folder (once).
// The log file of the per-user folder is sent to /dev/null so that long runs do not fill the disk.
void Setup();
// The temporary HOME and working folder made by Setup().
const std::string& Home();
const std::string& Work();

// Writes `size` bytes to `path` (relative to the working folder), creating its folders.
void WriteFile(const std::string& path, const uint8_t* data, size_t size);
void WriteFile(const std::string& path, const std::string& text);
// Removes a file or a folder tree; no error when it is not there.
void Remove(const std::string& path);

// The console keeps its lines in memory and echoes them: quiet it and empty it after each input.
void QuietConsole();

} // namespace VeltraFuzz

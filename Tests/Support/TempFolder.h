#pragma once
// Per-test temporary folders: every test starts in its own working folder with its own HOME.
#include <string>

namespace VeltraTest {

// Root of this test's temporary folder (holds "home/" and "work/").
const std::string& TestRoot();
// The temporary HOME of this test.
std::string HomeDir();
// The working folder the test started in.
std::string WorkDir();

// Writes a text file (creating its folders); relative paths are taken from the current folder.
void WriteTextFile(const std::string& path, const std::string& content);
// Reads a whole file; an empty string when it cannot be read.
std::string ReadTextFile(const std::string& path);
bool FileExists(const std::string& path);

// Creates a fresh test folder and enters it (called before every test by the test main).
void EnterFreshTestFolder();
// Leaves and removes it (kept when VELTRA_KEEP_TEST_DIRS is set).
void LeaveTestFolder();

} // namespace VeltraTest

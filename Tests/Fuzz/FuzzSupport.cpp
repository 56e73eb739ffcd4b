/*
 * Gives a fuzz target a private temporary folder tree and simple file helpers. Setup() makes the
 * tree, points the environment at it and enters the working folder before it touches the engine,
 * and an exit handler deletes the tree. Relative paths given to the helpers resolve against the
 * working folder, so Setup() must come first.
 */
#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

#include "Core/Console.h"
#include "Core/EngineHooks.h"
#include "Core/UserFolder.h"
#include "Platform/Sound/SoundOutput.h"

namespace fs = std::filesystem;

namespace VeltraFuzz {
namespace {
std::string g_root;
std::string g_home;
std::string g_work;

void RemoveRoot() {
    if (g_root.empty()) return;
    std::error_code ec;
    // Steps out of the tree before deleting it; the error code keeps a failure at exit from
    // throwing.
    fs::current_path(fs::temp_directory_path(ec), ec);
    fs::remove_all(g_root, ec);
}
} // namespace

void Setup() {
    if (!g_root.empty()) return;
    std::string pattern = (fs::temp_directory_path() / "veltra-fuzz-XXXXXX").string();
    // mkdtemp replaces the X's in place, hence the writable buffer; g_root stays empty if it
    // fails.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    g_root = pattern;
    g_home = g_root + "/home";
    g_work = g_root + "/work";
    fs::create_directories(g_home + "/.config");
    fs::create_directories(g_work);
    setenv("HOME", g_home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (g_home + "/.config").c_str(), 1);
    fs::current_path(g_work);
    std::atexit(RemoveRoot);

    Veltra::EnsureUserFolder();
    std::error_code ec;
    fs::create_symlink("/dev/null", Veltra::GetUserFolder() + "/log.txt", ec);

    Veltra::InstallEngineHooks();
    VeltraSound::SelectOutput(VeltraSound::OutputChoice::Manual);
    QuietConsole();
}

const std::string& Home() { return g_home; }
const std::string& Work() { return g_work; }

void WriteFile(const std::string& path, const uint8_t* data, size_t size) {
    fs::path p(path);
    std::error_code ec;
    // A bare name such as "Fuzz.dds" has no folder to make; a failure here shows up when the file
    // is opened.
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void WriteFile(const std::string& path, const std::string& text) {
    WriteFile(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void Remove(const std::string& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

void QuietConsole() {
    Console* console = Console::GetInstance();
    console->SetEcho(false);
    console->Clear();
}

} // namespace VeltraFuzz

/*
 * Gives the process one temporary root at a time, with HOME, XDG_CONFIG_HOME and the current
 * folder set inside it. EnterFreshTestFolder sets g_root, from which the path functions derive
 * their results, and LeaveTestFolder clears it. This state is process-wide, so tests in one
 * process must run one after another.
 */
#include "Support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace VeltraTest {
namespace {
std::string g_root;
std::string g_startDir;
}

const std::string& TestRoot() { return g_root; }
std::string HomeDir() { return g_root + "/home"; }
std::string WorkDir() { return g_root + "/work"; }

void WriteTextFile(const std::string& path, const std::string& content) {
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write test file " + path);
    out << content;
}

std::string ReadTextFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool FileExists(const std::string& path) { return fs::exists(path); }

void EnterFreshTestFolder() {
    // Remembered on the first entry only, so later tests return to the same place.
    if (g_startDir.empty()) g_startDir = fs::current_path().string();
    std::string tmpl = (fs::temp_directory_path() / "veltra-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    // mkdtemp has replaced the X characters in place; HomeDir and WorkDir below depend on this
    // assignment.
    g_root = tmpl;
    fs::create_directories(HomeDir() + "/.config");
    fs::create_directories(WorkDir());
    setenv("HOME", HomeDir().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (HomeDir() + "/.config").c_str(), 1);
    fs::current_path(WorkDir());
}

void LeaveTestFolder() {
    if (g_root.empty()) return;
    // Step out first, so that the process is not left standing in a deleted folder.
    if (!g_startDir.empty()) fs::current_path(g_startDir);
    if (!std::getenv("VELTRA_KEEP_TEST_DIRS")) {
        std::error_code ec;
        fs::remove_all(g_root, ec);
    }
    // An empty root makes a second call return at once.
    g_root.clear();
}

} // namespace VeltraTest

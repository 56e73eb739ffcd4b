/*
 * Works out where per-user files go and creates that folder on request. An override set for tests
 * wins; otherwise the home folder leads to the documents folder, and the game's folder lies below
 * it. The path is worked out afresh on each call, so a change of environment or override takes
 * effect at once.
 */
#include "Core/UserFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>

namespace Veltra {
namespace {
std::string g_override;

std::string HomeFolder() {
    // A HOME that is set but empty counts as unset; the account database comes next, and the
    // working folder is the last resort.
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}

// Reads XDG_DOCUMENTS_DIR="..." from user-dirs.dirs, expanding a leading $HOME.
std::string XdgDocuments(const std::string& home) {
    std::string config;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) config = x;
    else config = home + "/.config";
    std::ifstream in(config + "/user-dirs.dirs");
    std::string line;
    while (std::getline(in, line)) {
        // A trailing carriage return would hide the closing quote from the test below.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string key = "XDG_DOCUMENTS_DIR=";
        // The key must start the line, so commented or indented entries are skipped, and the first
        // match decides the result.
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // With home "/home/u", "$HOME/Docs" becomes "/home/u/Docs".
        if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
        // A relative path is not accepted; the empty result makes the caller fall back to
        // "Documents" under home.
        if (value.empty() || value.front() != '/') return {};
        // A documents folder equal to HOME means "not set" in the XDG convention.
        if (value == home || value == home + "/") return {};
        return value;
    }
    return {};
}
}

std::string GetDocumentsFolder() {
    std::string home = HomeFolder();
    std::string docs = XdgDocuments(home);
    return docs.empty() ? home + "/Documents" : docs;
}

std::string GetUserFolder() {
    if (!g_override.empty()) return g_override;
    return GetDocumentsFolder() + "/Veltra";
}

bool EnsureUserFolder(std::string* error) {
    const std::string folder = GetUserFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::error_code statEc;
    // Success is judged by whether the folder is there, not by the creation call, so a folder that
    // already existed also passes.
    if (std::filesystem::is_directory(folder, statEc)) return true;
    if (error) *error = ec ? ec.message() : std::string("it exists and is not a folder");
    return false;
}

void SetUserFolderForTests(const std::string& folder) { g_override = folder; }

} // namespace Veltra

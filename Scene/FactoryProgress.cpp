// The game progress: which levels are unlocked and which achievements are earned, kept in
// "save.dat" in the per-user folder as two lines of 0/1 flags, each followed by a space.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "Core/Console.h"
#include "Core/Log.h"
#include "Core/UserFolder.h"
#include "Scene/Factory.h"

namespace VeltraObject {

namespace {

const char* const kAchievementNames[] = {
    "Green Thumb",   "Fresh Air",          "Dangerous Combinations", "Missing Mirror",
    "Avid Reader",   "Sweet Melodies",     "Environmentalist",       "Botanist",
    "Plant Digger",  "Sweet Freedom",      "The Bitter Pill",        "The Big Picture",
};

void ReportSaveProblem(const std::string& text) {
    Log::GetInstance()->WriteLine(text);
    Console::GetInstance()->AddLine(text);
}

// Reads up to `count` flags from `line` into `out`. Each item must be "0" or "1"; the first one
// that is not (or is missing) stops the read. Returns how many were read.
size_t ReadFlags(const std::string& line, bool* out, size_t count) {
    std::istringstream in(line);
    std::string item;
    size_t read = 0;
    while (read < count && in >> item) {
        if (item == "0") out[read] = false;
        else if (item == "1") out[read] = true;
        else break;
        ++read;
    }
    return read;
}

// Writes `text` to `path` through a temporary file in the same folder, flushed to the disk
// before it replaces the old file, so a crash during a save leaves the old file or the new
// one, never a torn one.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* error) {
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        written += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        *error = std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        *error = std::strerror(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

std::string Factory::SaveFilePath() { return Veltra::GetUserFolder() + "/save.dat"; }

void Factory::InitAchievements() {
    achievements.clear();
    for (const char* name : kAchievementNames) achievements.push_back(Achievement{name, false});
}

void Factory::LoadGame() {
    const std::string path = SaveFilePath();
    const bool defaults[kLevelCount] = {true, false, false, false};
    std::error_code ec;
    std::ifstream in(path);
    if (!in) {
        for (int i = 0; i < kLevelCount; ++i) levelUnlocked[i] = defaults[i];
        for (Achievement& a : achievements) a.unlocked = false;
        if (!std::filesystem::exists(path, ec)) {
            SaveGame(); // the first run
        } else {
            // There but unreadable: keep it for the player to mend rather than overwrite it.
            ReportSaveProblem("Cannot read \"" + path + "\": the progress starts from the defaults this run.");
        }
        return;
    }

    std::string line1, line2;
    const bool hasLine1 = static_cast<bool>(std::getline(in, line1));
    const bool hasLine2 = static_cast<bool>(std::getline(in, line2));
    in.close();
    if (!line1.empty() && line1.back() == '\r') line1.pop_back();
    if (!line2.empty() && line2.back() == '\r') line2.pop_back();

    bool levels[kLevelCount];
    for (int i = 0; i < kLevelCount; ++i) levels[i] = defaults[i];
    const size_t levelsRead = hasLine1 ? ReadFlags(line1, levels, kLevelCount) : 0;
    for (int i = 0; i < kLevelCount; ++i) levelUnlocked[i] = levels[i];

    std::unique_ptr<bool[]> earned(new bool[achievements.size() + 1]());
    const size_t achievementsRead = hasLine2 ? ReadFlags(line2, earned.get(), achievements.size()) : 0;
    for (size_t i = 0; i < achievements.size(); ++i) achievements[i].unlocked = i < achievementsRead && earned[i];

    if (levelsRead == kLevelCount && achievementsRead == achievements.size()) return;

    // Malformed: what was read stands, the rest takes its default, level 1 is open whatever the
    // file said (nothing in play ever locks it), and the file is kept aside so the next save
    // does not silently replace what the player had.
    levelUnlocked[0] = true;
    const std::string kept = path + ".bad";
    std::filesystem::copy_file(path, kept, std::filesystem::copy_options::overwrite_existing, ec);
    std::ostringstream text;
    text << "\"" << path << "\" is malformed (";
    if (levelsRead < kLevelCount) text << "level line, item " << levelsRead + 1;
    else text << "achievement line, item " << achievementsRead + 1;
    text << " is not 0 or 1): the unreadable progress takes its defaults";
    if (!ec) text << "; the file was kept as \"" << kept << "\"";
    text << ".";
    ReportSaveProblem(text.str());
}

void Factory::SaveGame() {
    std::string text;
    for (int i = 0; i < kLevelCount; ++i) text += levelUnlocked[i] ? "1 " : "0 ";
    text += '\n';
    for (const Achievement& a : achievements) text += a.unlocked ? "1 " : "0 ";
    text += '\n';
    Veltra::EnsureUserFolder();
    std::string error;
    if (!WriteFileAtomically(SaveFilePath(), text, &error))
        ReportSaveProblem("Cannot write \"" + SaveFilePath() + "\": " + error);
}

} // namespace VeltraObject

// The game progress: which levels are unlocked and which achievements are earned, kept in
// "save.dat" in the per-user folder as two lines of 0/1 flags, each followed by a space.
#include <filesystem>
#include <memory>
#include <sstream>

#include "Core/Console.h"
#include "Core/Log.h"
#include "Core/SmallFile.h"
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

// A valid file is two short lines (under 40 bytes); no more than this is ever read or kept.
constexpr size_t kMaxSaveFileBytes = 4096;

} // namespace

std::string Factory::SaveFilePath() { return Veltra::GetUserFolder() + "/save.dat"; }

void Factory::InitAchievements() {
    achievements.clear();
    for (const char* name : kAchievementNames) achievements.push_back(Achievement{name, false});
}

void Factory::LoadGame() {
    const std::string path = SaveFilePath();
    const bool defaults[kLevelCount] = {true, false, false, false};
    auto takeDefaults = [&] {
        for (int i = 0; i < kLevelCount; ++i) levelUnlocked[i] = defaults[i];
        for (Achievement& a : achievements) a.unlocked = false;
    };
    std::string bytes, why;
    bool truncated = false;
    std::error_code ec;
    switch (Veltra::ReadFileBounded(path, kMaxSaveFileBytes, &bytes, &truncated, &why)) {
    case Veltra::BoundedReadResult::Missing:
        takeDefaults();
        SaveGame(); // the first run
        return;
    case Veltra::BoundedReadResult::NotAFile:
        // Something else of that name (a folder, say) is in the way: leave it, and say so.
        takeDefaults();
        ReportSaveProblem("\"" + path + "\" is " +
                          (std::filesystem::is_directory(path, ec) ? "a folder" : "not a regular file") +
                          ", not a progress file: the progress starts from the defaults this run.");
        return;
    case Veltra::BoundedReadResult::Failed:
        // There but unreadable: keep it for the player to mend rather than overwrite it.
        takeDefaults();
        ReportSaveProblem("Cannot read \"" + path + "\" (" + why + "): the progress starts from the defaults this run.");
        return;
    case Veltra::BoundedReadResult::Read:
        break;
    }

    std::istringstream in(bytes);
    std::string line1, line2;
    const bool hasLine1 = static_cast<bool>(std::getline(in, line1));
    const bool hasLine2 = static_cast<bool>(std::getline(in, line2));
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
    // The copy is as bounded as the read, and atomic: a full disk keeps an earlier copy whole.
    const std::string kept = path + ".bad";
    std::string keptError;
    const bool keptOk = Veltra::WriteFileAtomically(kept, bytes, &keptError);
    std::ostringstream text;
    text << "\"" << path << "\" is malformed (";
    if (levelsRead < kLevelCount) text << "level line, item " << levelsRead + 1;
    else text << "achievement line, item " << achievementsRead + 1;
    text << " is not 0 or 1): the unreadable progress takes its defaults";
    if (keptOk && truncated) text << "; its first " << kMaxSaveFileBytes << " bytes were kept as \"" << kept << "\"";
    else if (keptOk) text << "; the file was kept as \"" << kept << "\"";
    else text << "; it could not be kept aside (" << keptError << ")";
    text << ".";
    ReportSaveProblem(text.str());
}

void Factory::SaveGame() {
    std::string text;
    for (int i = 0; i < kLevelCount; ++i) text += levelUnlocked[i] ? "1 " : "0 ";
    text += '\n';
    for (const Achievement& a : achievements) text += a.unlocked ? "1 " : "0 ";
    text += '\n';
    const std::string path = SaveFilePath();
    std::string error;
    if (!Veltra::EnsureUserFolder(&error)) {
        ReportSaveProblem("Cannot write \"" + path + "\": its folder \"" + Veltra::GetUserFolder() +
                          "\" cannot be made (" + error + ").");
        return;
    }
    if (!Veltra::WriteFileAtomically(path, text, &error)) ReportSaveProblem("Cannot write \"" + path + "\": " + error);
}

} // namespace VeltraObject

// The game progress in "save.dat": the first run, reading and writing, malformed files and
// the temporary-file-then-rename save.
#include <gtest/gtest.h>

#include <filesystem>

#include "Core/UserFolder.h"
#include "Scene/Factory.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/Engine/EngineReset.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/TempFolder.h"

using VeltraObject::Factory;
using VeltraTest::FileExists;
using VeltraTest::ReadTextFile;
using VeltraTest::WriteTextFile;

namespace {
std::string SavePath() { return VeltraTest::UserDir() + "/save.dat"; }
const char* kFresh = "1 0 0 0 \n0 0 0 0 0 0 0 0 0 0 0 0 \n";
} // namespace

TEST(Progress, TheFirstRunMakesTheFolderAndWritesTheDefaults) {
    ASSERT_FALSE(std::filesystem::exists(VeltraTest::UserDir()));
    Factory* f = Factory::GetInstance();
    EXPECT_EQ(SavePath(), VeltraTest::HomeDir() + "/Documents/Veltra/save.dat");
    EXPECT_EQ(ReadTextFile(SavePath()), kFresh);
    EXPECT_FALSE(FileExists(SavePath() + ".tmp"));
    EXPECT_EQ(f->levelUnlocked, (std::array<bool, 4>{true, false, false, false}));
    const char* names[] = {"Green Thumb",  "Fresh Air",     "Dangerous Combinations", "Missing Mirror",
                           "Avid Reader",  "Sweet Melodies", "Environmentalist",       "Botanist",
                           "Plant Digger", "Sweet Freedom", "The Bitter Pill",        "The Big Picture"};
    ASSERT_EQ(f->achievements.size(), 12u);
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(f->achievements[i].name, names[i]);
        EXPECT_FALSE(f->achievements[i].unlocked);
    }
    EXPECT_TRUE(VeltraTest::ConsoleLines().empty());
}

TEST(Progress, SavingWritesBothLinesInTableOrder) {
    Factory* f = Factory::GetInstance();
    f->achievements[10].unlocked = true;
    f->levelUnlocked[2] = true;
    f->SaveGame();
    EXPECT_EQ(ReadTextFile(SavePath()), "1 0 1 0 \n0 0 0 0 0 0 0 0 0 0 1 0 \n");
    EXPECT_FALSE(FileExists(SavePath() + ".tmp"));
}

TEST(Progress, AnExistingFileIsReadWithEitherLineEnd) {
    WriteTextFile(SavePath(), "1 1 0 1 \r\n1 0 0 0 0 0 0 0 0 0 0 1 \r\n");
    Factory* f = Factory::GetInstance();
    EXPECT_EQ(f->levelUnlocked, (std::array<bool, 4>{true, true, false, true}));
    EXPECT_TRUE(f->achievements[0].unlocked);
    EXPECT_TRUE(f->achievements[11].unlocked);
    EXPECT_FALSE(f->achievements[5].unlocked);
    EXPECT_TRUE(VeltraTest::ConsoleLines().empty());
    EXPECT_FALSE(FileExists(SavePath() + ".bad"));
}

// A malformed file no longer locks everything: what reads stands, the rest takes its default
// (level 1 always open), the player's file is kept aside, and the problem is reported.
TEST(Progress, AMalformedFileKeepsWhatReadsDefaultsTheRestAndIsKeptAside) {
    struct Case {
        const char* content;
        std::array<bool, 4> levels;
        bool achievement0, achievement11;
        const char* where;
    };
    const Case cases[] = {
        {"", {true, false, false, false}, false, false, "level line, item 1"},
        {"garbage\n", {true, false, false, false}, false, false, "level line, item 1"},
        {"0 2 1 1 \n1 1 1 1 1 1 1 1 1 1 1 1 \n", {true, false, false, false}, true, true, "level line, item 2"},
        {"1 1 1\n", {true, true, true, false}, false, false, "level line, item 4"},
        {"1 1 1 1 \n1 1 yes 1 1 1 1 1 1 1 1 1 \n", {true, true, true, true}, true, false, "achievement line, item 3"},
        {"1 1 0 0 \n", {true, true, false, false}, false, false, "achievement line, item 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        WriteTextFile(SavePath(), c.content);
        VeltraTest::ClearConsole();
        Factory* f = Factory::GetInstance();
        EXPECT_EQ(f->levelUnlocked, c.levels);
        EXPECT_EQ(f->achievements[0].unlocked, c.achievement0);
        EXPECT_EQ(f->achievements[11].unlocked, c.achievement11);
        EXPECT_EQ(ReadTextFile(SavePath()), c.content); // loading never writes over it
        EXPECT_EQ(ReadTextFile(SavePath() + ".bad"), c.content);
        const std::string console = VeltraTest::ConsoleText();
        EXPECT_NE(console.find("is malformed (" + std::string(c.where)), std::string::npos) << console;
        VeltraTest::ResetEngine();
    }
}

TEST(Progress, ACrashDuringASaveLeavesTheOldFileWhole) {
    WriteTextFile(SavePath(), "1 1 0 0 \n0 0 0 0 0 0 0 0 0 0 0 1 \n");
    // A save that died before its rename leaves only its temporary file behind.
    WriteTextFile(SavePath() + ".tmp", "1 1 1 1 \n1 1 1");
    Factory* f = Factory::GetInstance();
    EXPECT_EQ(f->levelUnlocked, (std::array<bool, 4>{true, true, false, false}));
    EXPECT_TRUE(f->achievements[11].unlocked);
    EXPECT_TRUE(VeltraTest::ConsoleLines().empty());
    f->SaveGame();
    EXPECT_EQ(ReadTextFile(SavePath()), "1 1 0 0 \n0 0 0 0 0 0 0 0 0 0 0 1 \n");
    EXPECT_FALSE(FileExists(SavePath() + ".tmp"));
}

TEST(Progress, ASaveThatCannotBeWrittenIsReportedAndTheOldFileStays) {
    Factory* f = Factory::GetInstance();
    std::filesystem::create_directories(SavePath() + ".tmp"); // the temporary file cannot be made
    VeltraTest::ClearConsole();
    f->levelUnlocked[3] = true;
    f->SaveGame();
    EXPECT_EQ(ReadTextFile(SavePath()), kFresh);
    EXPECT_NE(VeltraTest::ConsoleText().find("Cannot write \"" + SavePath() + "\""), std::string::npos);
}

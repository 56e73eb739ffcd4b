// The game progress in "save.dat": the first run, reading and writing, malformed files and
// the temporary-file-then-rename save.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>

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
// Built from the test's user folder on each call. The temporary file and the kept copy are named
// by adding ".tmp" and ".bad" to it.
std::string SavePath() { return VeltraTest::UserDir() + "/save.dat"; }
// One digit and one space per item, with a space after the last one too: four levels on the first
// line, twelve achievements on the second. Level 1 starts open.
const char* kFresh = "1 0 0 0 \n0 0 0 0 0 0 0 0 0 0 0 0 \n";
} // namespace

TEST(Progress, TheFirstRunMakesTheFolderAndWritesTheDefaults) {
    // Has to come before the first GetInstance, because building the factory makes the folder and
    // the file.
    ASSERT_FALSE(std::filesystem::exists(VeltraTest::UserDir()));
    Factory* f = Factory::GetInstance();
    EXPECT_EQ(SavePath(), VeltraTest::HomeDir() + "/Documents/Veltra/save.dat");
    EXPECT_EQ(ReadTextFile(SavePath()), kFresh);
    EXPECT_FALSE(FileExists(SavePath() + ".tmp"));
    EXPECT_EQ(f->levelUnlocked, (std::array<bool, 4>{true, false, false, false}));
    // The position in this table is the position in the second line of the file, so moving an
    // entry would give the digits in existing saves another meaning.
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
    // Index 10 is the eleventh digit of the second line, and index 2 below is the third digit of
    // the first.
    f->achievements[10].unlocked = true;
    f->levelUnlocked[2] = true;
    f->SaveGame();
    EXPECT_EQ(ReadTextFile(SavePath()), "1 0 1 0 \n0 0 0 0 0 0 0 0 0 0 1 0 \n");
    EXPECT_FALSE(FileExists(SavePath() + ".tmp"));
}

TEST(Progress, AnExistingFileIsReadWithEitherLineEnd) {
    // Written before GetInstance, since the progress is loaded while the factory is built. The
    // carriage return before each line end must not count as an item.
    WriteTextFile(SavePath(), "1 1 0 1 \r\n1 0 0 0 0 0 0 0 0 0 0 1 \r\n");
    Factory* f = Factory::GetInstance();
    EXPECT_EQ(f->levelUnlocked, (std::array<bool, 4>{true, true, false, true}));
    EXPECT_TRUE(f->achievements[0].unlocked);
    EXPECT_TRUE(f->achievements[11].unlocked);
    EXPECT_FALSE(f->achievements[5].unlocked);
    EXPECT_TRUE(VeltraTest::ConsoleLines().empty());
    // A copy is put aside only for a malformed file, so a good one must not leave a ".bad" behind.
    EXPECT_FALSE(FileExists(SavePath() + ".bad"));
}

// A malformed file no longer locks everything: what reads stands, the rest takes its default
// (level 1 always open), the player's file is kept aside, and the problem is reported.
TEST(Progress, AMalformedFileKeepsWhatReadsDefaultsTheRestAndIsKeptAside) {
    struct Case {
        const char* content;
        std::array<bool, 4> levels;
        // The first and the last achievement stand for the line: the first shows whether its
        // beginning was read, the last whether reading got to the end.
        bool achievement0, achievement11;
        const char* where;
    };
    // Each line is read up to its first bad item, and the two lines are independent. In "0 2 1 1"
    // the 0 is overruled because level 1 is always open, the 2 stops the line, and the two 1s
    // after it are ignored; the achievement line below it still reads in full. In the row with
    // "yes" the first two achievements stand and the rest stay locked.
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
        // Loads the file just written, because the reset at the end of each round makes the next
        // call build a new factory.
        Factory* f = Factory::GetInstance();
        EXPECT_EQ(f->levelUnlocked, c.levels);
        EXPECT_EQ(f->achievements[0].unlocked, c.achievement0);
        EXPECT_EQ(f->achievements[11].unlocked, c.achievement11);
        EXPECT_EQ(ReadTextFile(SavePath()), c.content); // loading never writes over it
        // Each round replaces the copy from the round before, so the content has to be that of the
        // current case.
        EXPECT_EQ(ReadTextFile(SavePath() + ".bad"), c.content);
        const std::string console = VeltraTest::ConsoleText();
        EXPECT_NE(console.find("is malformed (" + std::string(c.where)), std::string::npos) << console;
        // After this the pointer f must not be used again; the next round fetches a new one.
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
    // The save has to get past the leftover temporary file and then rename its own into place, so
    // no ".tmp" remains.
    f->SaveGame();
    EXPECT_EQ(ReadTextFile(SavePath()), "1 1 0 0 \n0 0 0 0 0 0 0 0 0 0 0 1 \n");
    EXPECT_FALSE(FileExists(SavePath() + ".tmp"));
}

// What may lie at "save.dat.tmp" or "save.dat" when a save starts. A leftover of an earlier
// save is cleared (a link is removed, never followed); anything else stops the save with its own
// reason, and neither it nor the old file is touched.
TEST(Progress, SavingClearsLeftoversAndRefusesWhatItMustNotTouch) {
    // Lies outside the user folder, as the target a link could lead the save to.
    const std::string victim = VeltraTest::HomeDir() + "/victim.txt";
    struct Case {
        const char* name;
        // Runs after the factory has written its fresh file and before SaveGame, so it sets up
        // exactly what the save will meet.
        std::function<void()> arrange;
        const char* failure;  // null: the save succeeds
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a stale temporary file", [] { WriteTextFile(SavePath() + ".tmp", "1 1 1"); }, nullptr, [] {}},
        {"a symbolic link as the temporary file",
         [&] {
             // If the save opened the temporary name through the link, this text would be
             // overwritten, and the check would see it.
             WriteTextFile(victim, "not yours\n");
             std::filesystem::create_symlink(victim, SavePath() + ".tmp");
         },
         nullptr, [&] { EXPECT_EQ(ReadTextFile(victim), "not yours\n"); }},
        {"a dangling symbolic link as the temporary file",
         [&] { std::filesystem::create_symlink(victim + ".new", SavePath() + ".tmp"); }, nullptr,
         [&] { EXPECT_FALSE(FileExists(victim + ".new")); }},
        {"an empty stale temporary folder", [] { std::filesystem::create_directory(SavePath() + ".tmp"); }, nullptr,
         [] {}},
        {"a temporary folder with something in it",
         [] { WriteTextFile(SavePath() + ".tmp/keep.txt", "kept"); },
         "a folder that is not empty is in the way of the temporary file",
         [] { EXPECT_EQ(ReadTextFile(SavePath() + ".tmp/keep.txt"), "kept"); }},
        {"a folder named save.dat",
         [] {
             // The file has to go first, because a folder cannot be made while a file has that
             // name.
             std::filesystem::remove(SavePath());
             WriteTextFile(SavePath() + "/keep.txt", "kept");
         },
         "is a folder, not a file", [] { EXPECT_EQ(ReadTextFile(SavePath() + "/keep.txt"), "kept"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Factory* f = Factory::GetInstance();
        ASSERT_EQ(ReadTextFile(SavePath()), kFresh);
        c.arrange();
        VeltraTest::ClearConsole();
        // Makes the saved text differ from the fresh one, so a save that did nothing cannot pass
        // as a success.
        f->levelUnlocked[3] = true;
        f->SaveGame();
        if (c.failure) {
            EXPECT_NE(VeltraTest::ConsoleText().find("Cannot write \"" + SavePath() + "\": "), std::string::npos);
            EXPECT_NE(VeltraTest::ConsoleText().find(c.failure), std::string::npos) << VeltraTest::ConsoleText();
        } else {
            EXPECT_EQ(VeltraTest::ConsoleText(), "");
            // symlink_status does not follow links, so a link that was renamed into the place of
            // "save.dat" would fail here although its target is a regular file.
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(SavePath())));
            EXPECT_EQ(ReadTextFile(SavePath()), "1 0 0 1 \n0 0 0 0 0 0 0 0 0 0 0 0 \n");
            // Asked through symlink_status as well, since a plain exists follows the link and
            // would answer no for a dangling one.
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(SavePath() + ".tmp")));
        }
        c.check();
        // The singletons go first and then the folder, so the next GetInstance is a first run
        // again and writes the defaults that the check at the top of the loop expects.
        Veltra::DestroyAllSingletonsForTests();
        std::filesystem::remove_all(VeltraTest::UserDir());
        std::filesystem::remove(victim);
    }
}

TEST(Progress, AFailedSaveLeavesTheOldFileWhole) {
    // Built before the limit is set, so the fresh file of 34 bytes is written whole.
    Factory* f = Factory::GetInstance();
    // Writes past 16 bytes fail, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // Sets the soft and the hard limit. An unprivileged process cannot raise the hard one again,
    // so the limit stays for the rest of this process.
    rlimit limit{16, 16};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    VeltraTest::ClearConsole();
    f->levelUnlocked[3] = true;
    f->SaveGame();
    EXPECT_EQ(ReadTextFile(SavePath()), kFresh);
    EXPECT_FALSE(FileExists(SavePath() + ".tmp"));
    EXPECT_NE(VeltraTest::ConsoleText().find("Cannot write \"" + SavePath() + "\": cannot write the temporary file"),
              std::string::npos)
        << VeltraTest::ConsoleText();
}

// The per-user folder cannot be made when a file stands where its parent should be; the report
// says so instead of blaming the temporary file.
TEST(Progress, AFolderThatCannotBeMadeIsReportedAsTheCause) {
    // The user folder is "Documents/Veltra" under the home folder, so a plain file called
    // "Documents" blocks its making.
    WriteTextFile(VeltraTest::HomeDir() + "/Documents", "a file, not a folder");
    Factory* f = Factory::GetInstance();
    // The failure does not stop the game: the progress starts from the defaults in memory.
    EXPECT_EQ(f->levelUnlocked, (std::array<bool, 4>{true, false, false, false}));
    const std::string console = VeltraTest::ConsoleText();
    // Checks the beginning only, up to the opening bracket; the reason that follows it is left
    // open.
    EXPECT_EQ(console.rfind("Cannot write \"" + SavePath() + "\": its folder \"" + VeltraTest::UserDir() +
                                "\" cannot be made (",
                            0),
              0u)
        << console;
    EXPECT_EQ(console.find("temporary"), std::string::npos) << console;
}

TEST(Progress, AFolderNamedSaveDatIsReportedAsAFolderNotAsMalformed) {
    // Writing a file below that path makes "save.dat" itself a folder.
    WriteTextFile(SavePath() + "/keep.txt", "kept");
    Factory* f = Factory::GetInstance();
    EXPECT_EQ(f->levelUnlocked, (std::array<bool, 4>{true, false, false, false}));
    EXPECT_EQ(VeltraTest::ConsoleText(),
              "\"" + SavePath() + "\" is a folder, not a progress file: the progress starts from the defaults this run.");
    EXPECT_FALSE(FileExists(SavePath() + ".bad"));
    EXPECT_EQ(ReadTextFile(SavePath() + "/keep.txt"), "kept");
}

// A huge file (sparse here, so the test is cheap) costs no more than its first few kilobytes:
// no gigabytes of memory, no long start-up, and no gigabyte-sized copy.
TEST(Progress, AHugeSaveFileIsReadAndKeptOnlyAsABoundedPrefix) {
    auto makeHuge = [](const std::string& head) {
        // Writes the head and then stretches the file to 1 GiB with truncate. The added part reads
        // as zero bytes and takes up next to no disk space.
        WriteTextFile(SavePath(), head);
        ASSERT_EQ(::truncate(SavePath().c_str(), off_t(1) << 30), 0);
    };
    // ru_maxrss is the highest memory use so far, in kilobytes on Linux, and never falls. The
    // difference below therefore shows only what the load added above the earlier peak, with 64 MB
    // allowed.
    auto peakKilobytes = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    // With no head, the first byte is zero, which is neither 0 nor 1 as a digit, so the file is
    // malformed from its first item.
    makeHuge("");
    const long before = peakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    Factory* f = Factory::GetInstance();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_LT(peakKilobytes() - before, 64 * 1024);
    EXPECT_EQ(f->levelUnlocked, (std::array<bool, 4>{true, false, false, false}));
    // The copy is cut to the same 4096 bytes that the report names, while the original keeps its
    // full size.
    EXPECT_EQ(std::filesystem::file_size(SavePath() + ".bad"), 4096u);
    EXPECT_EQ(std::filesystem::file_size(SavePath()), uintmax_t(1) << 30);  // left for the player
    EXPECT_NE(VeltraTest::ConsoleText().find("is malformed (level line, item 1 is not 0 or 1): the unreadable progress "
                                             "takes its defaults; its first 4096 bytes were kept as \"" +
                                             SavePath() + ".bad\"."),
              std::string::npos)
        << VeltraTest::ConsoleText();
    // Without this, the second GetInstance would return the same factory and not read the new
    // file.
    Veltra::DestroyAllSingletonsForTests();

    // Two good lines in front of the bulk read as they are.
    std::filesystem::remove(SavePath() + ".bad");
    // Both lines take up 34 bytes, well within the part that is read, and what follows the second
    // line end is not held against the file.
    makeHuge("1 1 0 0 \n0 0 0 0 0 0 0 0 0 0 0 1 \n");
    VeltraTest::ClearConsole();
    f = Factory::GetInstance();
    EXPECT_EQ(f->levelUnlocked, (std::array<bool, 4>{true, true, false, false}));
    EXPECT_TRUE(f->achievements[11].unlocked);
    EXPECT_EQ(VeltraTest::ConsoleText(), "");
    EXPECT_FALSE(FileExists(SavePath() + ".bad"));
}

// A full disk while the malformed file is kept aside leaves the earlier copy whole.
TEST(Progress, AKeptCopyThatCannotBeWrittenLeavesTheEarlierOne) {
    // Eight bytes, written before the limit applies; this is the copy that has to survive.
    WriteTextFile(SavePath() + ".bad", "earlier\n");
    // At 33 bytes it is longer than the limit of 16 set below, so its copy cannot be completed.
    WriteTextFile(SavePath(), "this line is no save file at all\n");
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{16, 16};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // Called only for its effect: building the factory loads the file, finds it malformed and
    // tries to keep it aside.
    Factory::GetInstance();
    EXPECT_EQ(ReadTextFile(SavePath() + ".bad"), "earlier\n");
    // The copy goes through a temporary file of its own, which is why the earlier ".bad" is not
    // cut short, and that file is cleared after the failure.
    EXPECT_FALSE(FileExists(SavePath() + ".bad.tmp"));
    EXPECT_NE(VeltraTest::ConsoleText().find("; it could not be kept aside (cannot write the temporary file"),
              std::string::npos)
        << VeltraTest::ConsoleText();
}

// Small settings files: the atomic, durable write and the bounded read.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/SmallFile.h"
#include "Support/TempFolder.h"

using Veltra::BoundedReadResult;
using VeltraTest::ReadTextFile;
using VeltraTest::WriteTextFile;

namespace {
// Exercises the atomic write and the bounded read against real files, folders and a pipe, using
// paths relative to the current directory. For the write, an observer notes each step together
// with the inode behind its descriptor, which lets the test prove both the order of the steps and
// what was flushed. The failure tests compare exact messages and check that whatever stood in the
// way is left as it was.
struct Step {
    std::string name;
    ino_t inode;  // of what the descriptor refers to; 0 for none
};
} // namespace

// The file is flushed before the rename and the folder after it, so that neither the contents
// nor the rename can be lost in a crash; the folder flushed is the one holding the file.
TEST(SmallFile, TheFileIsSyncedThenRenamedThenItsFolderIsSynced) {
    std::filesystem::create_directories("folder");
    std::vector<Step> steps;
    Veltra::SetAtomicWriteObserverForTests([&](const char* step, int fd) {
        struct stat st {};
        // The inode is taken inside the callback, while the descriptor is still open; a step
        // without a descriptor records 0.
        steps.push_back({step, fd >= 0 && ::fstat(fd, &st) == 0 ? st.st_ino : 0});
    });
    std::string error;
    ASSERT_TRUE(Veltra::WriteFileAtomically("folder/options.dat", "1280 720\n", &error)) << error;
    // The observer refers to local variables, so it is removed before they go out of scope.
    Veltra::SetAtomicWriteObserverForTests(nullptr);
    EXPECT_EQ(ReadTextFile("folder/options.dat"), "1280 720\n");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].name, "synced file");
    EXPECT_EQ(steps[1].name, "renamed");
    EXPECT_EQ(steps[2].name, "synced folder");
    struct stat file {}, folder {};
    ASSERT_EQ(::stat("folder/options.dat", &file), 0);
    ASSERT_EQ(::stat("folder", &folder), 0);
    // A rename keeps the inode, so equality shows that the flushed temporary file is the one now
    // standing under the final name.
    EXPECT_EQ(steps[0].inode, file.st_ino);
    EXPECT_EQ(steps[2].inode, folder.st_ino);
}

TEST(SmallFile, AWriteThatCannotStartSaysWhy) {
    struct Case {
        const char* path;
        const char* reason;
    };
    std::filesystem::create_directories("taken");
    // The temporary name is the target plus ".tmp", so a folder with something in it at "full.tmp"
    // blocks a write to "full".
    WriteTextFile("full.tmp/inside", "x");
    const Case cases[] = {
        {"taken", "\"taken\" is a folder, not a file"},
        {"full", "a folder that is not empty is in the way of the temporary file \"full.tmp\""},
        {"missing/file", "cannot create the temporary file \"missing/file.tmp\": No such file or directory"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Veltra::WriteFileAtomically(c.path, "data", &error)) << c.path;
        EXPECT_EQ(error, c.reason);
    }
    EXPECT_TRUE(std::filesystem::is_directory("taken"));
    EXPECT_EQ(ReadTextFile("full.tmp/inside"), "x");
}

TEST(SmallFile, TheBoundedReadTakesAtMostItsLimitAndOpensOnlyRegularFiles) {
    WriteTextFile("small", "abc");
    WriteTextFile("large", std::string(100, 'x'));
    std::filesystem::create_directories("folder");
    ASSERT_EQ(::mkfifo("pipe", 0600), 0);  // opening it for a blocking read would hang
    struct Case {
        const char* path;
        BoundedReadResult result;
        std::string bytes;
        bool truncated;
    };
    // With a limit of 10, the 100-byte file yields its first 10 bytes and sets the truncated flag.
    // A path below a regular file counts as missing, not as an error of its own.
    const Case cases[] = {
        {"small", BoundedReadResult::Read, "abc", false},
        {"large", BoundedReadResult::Read, std::string(10, 'x'), true},
        {"missing", BoundedReadResult::Missing, "", false},
        {"small/below", BoundedReadResult::Missing, "", false},
        {"folder", BoundedReadResult::NotAFile, "", false},
        {"pipe", BoundedReadResult::NotAFile, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Both outputs start with wrong values, so a case passes only if the call sets them, even
        // when nothing was read.
        std::string bytes = "old";
        bool truncated = !c.truncated;
        EXPECT_EQ(Veltra::ReadFileBounded(c.path, 10, &bytes, &truncated), c.result);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(truncated, c.truncated);
    }
}

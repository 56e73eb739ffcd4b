// The per-user folder follows the XDG documents directory, else $HOME/Documents.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "Core/UserFolder.h"
#include "Support/TempFolder.h"

using VeltraTest::HomeDir;
using VeltraTest::WriteTextFile;

// Checks how the per-user folder is found from the user-dirs.dirs file under the home folder, and
// that a test override takes precedence over it. Each case rewrites or removes that file and asks
// again, so the lookup must not keep an earlier answer.
TEST(UserFolder, FollowsUserDirsOrFallsBackToDocuments) {
    const std::string home = HomeDir();
    struct Case { const char* dirs; std::string expected; };
    // The third case has CRLF line ends, a comment and another key before the wanted one: the
    // result "/srv/docs/Veltra" must carry no trailing carriage return.
    const Case cases[] = {
        {nullptr, home + "/Documents/Veltra"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", home + "/Dokumente/Veltra"},
        {"# comment\r\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\r\nXDG_DOCUMENTS_DIR=\"/srv/docs\"\r\n", "/srv/docs/Veltra"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", home + "/Documents/Veltra"},   // HOME itself means unset
        {"XDG_DOCUMENTS_DIR=\"relative\"\n", home + "/Documents/Veltra"}, // not absolute: ignored
    };
    for (const Case& c : cases) {
        // The file from the previous case would otherwise still answer for a case that has none.
        std::filesystem::remove(home + "/.config/user-dirs.dirs");
        if (c.dirs) WriteTextFile(home + "/.config/user-dirs.dirs", c.dirs);
        EXPECT_EQ(Veltra::GetUserFolder(), c.expected) << (c.dirs ? c.dirs : "(none)");
    }
}

TEST(UserFolder, EnsureCreatesTheFolderAndTheOverrideWins) {
    EXPECT_TRUE(Veltra::EnsureUserFolder());
    EXPECT_TRUE(std::filesystem::is_directory(HomeDir() + "/Documents/Veltra"));
    Veltra::SetUserFolderForTests(HomeDir() + "/elsewhere");
    // The override is returned as given, with no "Veltra" part added.
    EXPECT_EQ(Veltra::GetUserFolder(), HomeDir() + "/elsewhere");
    Veltra::SetUserFolderForTests("");
    EXPECT_EQ(Veltra::GetUserFolder(), HomeDir() + "/Documents/Veltra");
}

// "options.dat": the render engine's read at construction (size, fullscreen, gamma), the
// factory's read and apply on its first update (resolution from the list, fullscreen, volume,
// mute, gamma), the first run that writes the file, and the writes through a temporary file.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Audio/SoundSystem.h"
#include "Core/UserFolder.h"
#include "Graphics/RenderEngine.h"
#include "Scene/Factory.h"
#include "Support/Engine/ConsoleReader.h"
#include "Support/TempFolder.h"

using VeltraObject::Factory;

namespace {

// Replaces the options file with the given text. The user folder is made first, since the file's
// directory has to exist before the write. Callers spell out their own line ends. The five lines
// are size, fullscreen flag, volume, mute flag and gamma, in that order.
void WriteOptions(const std::string& text) {
    Veltra::EnsureUserFolder();
    VeltraTest::WriteTextFile(RenderEngine::OptionsFilePath(), text);
}

std::string Options() { return VeltraTest::ReadTextFile(RenderEngine::OptionsFilePath()); }

// The display modes as InitDisplay lists them (set directly: no window is needed to apply).
void OfferModes(RenderEngine* engine) {
    // The tests rely on this order: 1280 x 720 is index 0, 1600 x 900 is index 1 and 1920 x 1080
    // is index 2.
    engine->resolutions = {{1280, 720}, {1600, 900}, {1920, 1080}};
}

} // namespace

TEST(RenderEngineOptions, TheEngineReadsSizeFullscreenAndGammaWhenItIsMade) {
    // The file has to be there before GetInstance, because the engine reads it while it is being
    // constructed. The lines end in CR LF here, so the reader has to accept those as well as the
    // plain line feeds used elsewhere.
    WriteOptions("1600 900\r\n1\r\n0.5\r\n1\r\n3.5\r\n");
    RenderEngine* engine = RenderEngine::GetInstance();
    EXPECT_TRUE(engine->optionsLoaded);
    EXPECT_EQ(engine->GetScreenWidth(), 1600);
    EXPECT_EQ(engine->GetScreenHeight(), 900);
    EXPECT_EQ(engine->windowWidth, 1600.0f);
    EXPECT_EQ(engine->windowHeight, 900.0f);
    EXPECT_EQ(engine->framebufferWidth, 1600.0f);
    EXPECT_EQ(engine->framebufferHeight, 900.0f);
    EXPECT_FLOAT_EQ(engine->aspect, 1600.0f / 900.0f);
    EXPECT_TRUE(engine->fullscreen);
    EXPECT_EQ(engine->gamma, 3.5f) << "stored as read; the frame clamps it";
}

TEST(RenderEngineOptions, WithoutTheFileTheDefaultsStayAndNothingIsLoaded) {
    RenderEngine* engine = RenderEngine::GetInstance();
    EXPECT_FALSE(engine->optionsLoaded);
    EXPECT_EQ(engine->windowWidth, 1280.0f);
    EXPECT_EQ(engine->windowHeight, 720.0f);
    // The screen size stays 0 without a file, while the window already has its default of 1280 x
    // 720; the two are separate values.
    EXPECT_EQ(engine->GetScreenWidth(), 0);
    EXPECT_FALSE(engine->fullscreen);
    EXPECT_FLOAT_EQ(engine->gamma, 2.2f);
    EXPECT_TRUE(engine->bloom);
    EXPECT_FALSE(VeltraTest::FileExists(RenderEngine::OptionsFilePath())) << "the engine never writes it";
}

TEST(RenderEngineOptions, AnUnusableSizeKeepsTheDefaultWindowAndTheOtherValuesAreRead) {
    // The cases are a zero size, a negative one, a word, a width that is too large, a missing
    // height and a surplus third number. Each of them must reject the size as a whole.
    const char* sizes[] = {"0 0", "-1280 720", "abc", "99999 720", "1280", "1280 720 5"};
    for (const char* size : sizes) {
        SCOPED_TRACE(size);
        // The file is read only at construction, so each case needs a fresh engine. The console is
        // cleared as well, to make the count below belong to this case alone.
        RenderEngine::DestroyInstance();
        VeltraTest::ClearConsole();
        WriteOptions(std::string(size) + "\n1\n0.75\n0\n3\n");
        RenderEngine* engine = RenderEngine::GetInstance();
        EXPECT_EQ(engine->windowWidth, 1280.0f);
        EXPECT_EQ(engine->windowHeight, 720.0f);
        EXPECT_TRUE(engine->fullscreen);
        EXPECT_EQ(engine->gamma, 3.0f);
        EXPECT_TRUE(engine->optionsLoaded);
        // Exactly one message: the size line is reported, and the four usable lines after it pass
        // without comment.
        EXPECT_EQ(VeltraTest::ConsoleLines().size(), 1u) << VeltraTest::ConsoleText();
    }
}

TEST(FactoryOptions, AFirstRunWritesTheCurrentValuesAndAppliesNothing) {
    RenderEngine* engine = RenderEngine::GetInstance();
    SoundSystem* sound = SoundSystem::GetInstance();
    Factory::GetInstance()->LoadOptions();
    // The text is compared exactly, which fixes the short number format too: 0.75 and 2.2 are
    // written without padding or rounding noise.
    EXPECT_EQ(Options(), "1280 720\n0\n0.75\n0\n2.2\n");
    // The flag stands for values read from a file, so writing the first file does not set it.
    EXPECT_FALSE(engine->optionsLoaded);
    EXPECT_EQ(sound->GetMasterVolume(), 0.75f);
    EXPECT_FALSE(VeltraTest::FileExists(RenderEngine::OptionsFilePath() + ".tmp"));
}

TEST(FactoryOptions, TheFileIsAppliedWithTheResolutionFoundInTheList) {
    // The engine is made before the file is written, so its constructor finds nothing to read and
    // the values checked below come from LoadOptions.
    RenderEngine* engine = RenderEngine::GetInstance();
    // The list has to be filled before LoadOptions, which looks the file's size up in it: 1920 x
    // 1080 is the third entry, hence index 2.
    OfferModes(engine);
    WriteOptions("1920 1080\n0\n0.4\n1\n0.5\n");
    SoundSystem* sound = SoundSystem::GetInstance();
    Factory::GetInstance()->LoadOptions();
    EXPECT_EQ(engine->GetSelectedResolutionIndex(), 2);
    EXPECT_FALSE(engine->fullscreen);
    EXPECT_FLOAT_EQ(sound->GetMasterVolume(), 0.4f);
    EXPECT_TRUE(sound->GetMute());
    EXPECT_EQ(engine->gamma, 0.5f) << "no range check here";
    EXPECT_TRUE(engine->optionsLoaded);
}

TEST(FactoryOptions, AnUnofferedResolutionStaysAndTheRestIsApplied) {
    RenderEngine* engine = RenderEngine::GetInstance();
    OfferModes(engine);
    // The selection starts at 1 so that a fallback to index 0 would show up as a change.
    engine->selectedResolution = 1;
    const struct {
        const char* volume;
        float expected;
    } cases[] = {{"1.5", 1.0f}, {"-0.2", 0.0f}, {"0.3", 0.3f}};
    // The file's size, 1366 x 768, is in none of the offered modes. The volume is clamped to the
    // range 0 to 1, so 1.5 becomes 1 and -0.2 becomes 0, while 0.3 passes unchanged. Each call of
    // LoadOptions reads the file anew.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        WriteOptions(std::string("1366 768\n0\n") + c.volume + "\n0\n3\n");
        Factory::GetInstance()->LoadOptions();
        EXPECT_EQ(engine->GetSelectedResolutionIndex(), 1);
        EXPECT_FLOAT_EQ(SoundSystem::GetInstance()->GetMasterVolume(), c.expected);
        EXPECT_EQ(engine->gamma, 3.0f);
    }
}

// A value that does not parse keeps its option instead of becoming 0 or false: a damaged file
// must not silence the game, drop fullscreen or set the gamma to 0.
TEST(FactoryOptions, AMalformedValueKeepsItsOptionAndIsReported) {
    RenderEngine* engine = RenderEngine::GetInstance();
    SoundSystem* sound = SoundSystem::GetInstance();
    OfferModes(engine);
    engine->selectedResolution = 1;
    // Gamma and volume get values other than the defaults of 2.2 and 0.75, so keeping the current
    // value can be told apart from going back to the default.
    engine->gamma = 2.5f;
    sound->SetMasterVolume(0.6f);
    // One bad value for each line: a size without numbers, a word for the fullscreen flag, a word
    // for the volume, a mute flag that is neither 0 nor 1, and an empty gamma.
    WriteOptions("wide tall\nyes\nloud\n2\n\n");
    VeltraTest::ClearConsole();
    Factory::GetInstance()->LoadOptions();
    EXPECT_EQ(engine->GetSelectedResolutionIndex(), 1);
    EXPECT_FALSE(engine->fullscreen);
    EXPECT_FLOAT_EQ(sound->GetMasterVolume(), 0.6f);
    EXPECT_FALSE(sound->GetMute());
    EXPECT_EQ(engine->gamma, 2.5f);
    const std::vector<std::string> lines = VeltraTest::ConsoleLines();
    ASSERT_EQ(lines.size(), 5u) << VeltraTest::ConsoleText();
    EXPECT_EQ(lines[2], "options.dat: line 3 (\"loud\") is not a volume; that option keeps its current value.");
}

TEST(FactoryOptions, SavingWritesTheFiveLinesThroughATemporaryFile) {
    RenderEngine* engine = RenderEngine::GetInstance();
    SoundSystem* sound = SoundSystem::GetInstance();
    OfferModes(engine);
    // The earlier content has to be gone afterwards; the exact comparison below would reveal any
    // rest of it.
    WriteOptions("old\n");
    engine->selectedResolution = 1;
    engine->fullscreen = true;
    engine->gamma = 3.0f;
    sound->SetMasterVolume(0.4f);
    sound->SetMute(true);
    Factory::GetInstance()->SaveOptions();
    // Index 1 is written as the size it stands for, 1600 x 900, and not as a number, so the file
    // does not depend on the order of the list.
    EXPECT_EQ(Options(), "1600 900\n1\n0.4\n1\n3\n");
    EXPECT_FALSE(VeltraTest::FileExists(RenderEngine::OptionsFilePath() + ".tmp"));
    // The selected index is clamped to the list.
    engine->selectedResolution = 7;
    // Index 7 lies past the three offered modes, so the last one, 1920 x 1080, is written.
    Factory::GetInstance()->SaveOptions();
    EXPECT_EQ(Options().substr(0, 10), "1920 1080\n");
}

TEST(FactoryOptions, AFailedWriteKeepsTheOldFileAndSaysSo) {
    WriteOptions("1280 720\n0\n0.75\n0\n2.2\n");
    // The temporary file's name is taken by a folder with something in it (not a leftover of
    // ours, so it stays), and the write cannot start.
    std::filesystem::create_directories(RenderEngine::OptionsFilePath() + ".tmp/kept");
    VeltraTest::ClearConsole();
    // This differs from the 2.2 in the file, so a save that did reach the file would be seen in
    // the comparison below.
    RenderEngine::GetInstance()->gamma = 4.0f;
    Factory::GetInstance()->SaveOptions();
    EXPECT_EQ(Options(), "1280 720\n0\n0.75\n0\n2.2\n");
    const std::vector<std::string> lines = VeltraTest::ConsoleLines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 tests for a prefix. What follows the colon is left open, because the
    // reason for the failure is not part of this check.
    EXPECT_EQ(lines[0].rfind("Cannot write \"" + RenderEngine::OptionsFilePath() + "\": ", 0), 0u) << lines[0];
}

TEST(FactoryOptions, TheFactorysFirstUpdateAppliesTheOptionsOnce) {
    RenderEngine* engine = RenderEngine::GetInstance();
    OfferModes(engine);
    WriteOptions("1600 900\n0\n0.75\n0\n3.25\n");
    Factory* factory = Factory::GetInstance();
    factory->Update(0.0f);
    EXPECT_EQ(engine->gamma, 3.25f);
    EXPECT_EQ(engine->GetSelectedResolutionIndex(), 1);
    // The value is changed behind the file's back: if the second update read the file again, 3.25
    // would return.
    engine->gamma = 2.0f;
    factory->Update(0.0f);
    EXPECT_EQ(engine->gamma, 2.0f);
}

// What sits under the file's names from an earlier run or another program never turns a save
// into a write elsewhere, and a stale temporary file or empty folder does not block saving.
TEST(FactoryOptions, SavingCopesWithWhatSitsInTheTemporaryFilesPlace) {
    namespace fs = std::filesystem;
    const std::string path = RenderEngine::OptionsFilePath();
    const std::string temporary = path + ".tmp";
    // The target of one of the links below. Its text must survive the save, which it would not if
    // the temporary file were opened through the link.
    const std::string elsewhere = VeltraTest::TestRoot() + "/elsewhere.txt";
    // One thing to find in the temporary file's place. The place functions capture nothing, which
    // lets them convert to a plain function pointer; they receive both paths as arguments instead.
    struct Case {
        const char* name;
        void (*place)(const std::string& temporary, const std::string& elsewhere);
    };
    const Case cases[] = {
        {"stale file", [](const std::string& t, const std::string&) { VeltraTest::WriteTextFile(t, "half"); }},
        {"link to another file",
         [](const std::string& t, const std::string& e) { fs::create_symlink(e, t); }},
        {"dangling link",
         [](const std::string& t, const std::string& e) { fs::create_symlink(e + ".none", t); }},
        {"empty folder", [](const std::string& t, const std::string&) { fs::create_directories(t); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a valid file with gamma 2.2, so the 3 found at the end proves that
        // this save went through.
        WriteOptions("1280 720\n0\n0.75\n0\n2.2\n");
        VeltraTest::WriteTextFile(elsewhere, "not the options");
        c.place(temporary, elsewhere);
        RenderEngine::GetInstance()->gamma = 3.0f;
        Factory::GetInstance()->SaveOptions();
        EXPECT_EQ(Options().substr(Options().size() - 2), "3\n");
        EXPECT_EQ(VeltraTest::ReadTextFile(elsewhere), "not the options");
        // symlink_status looks at the link itself. A check that follows links would call a
        // dangling link absent even if it were still there.
        EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
        fs::remove(elsewhere);
    }
}

TEST(FactoryOptions, AFolderNamedLikeTheFileIsReportedAndLeftAlone) {
    // The folder has something in it, so the checks below also notice if it is emptied or
    // replaced, not only if it is removed.
    std::filesystem::create_directories(RenderEngine::OptionsFilePath() + "/inside");
    VeltraTest::ClearConsole();
    Factory::GetInstance()->LoadOptions();
    const std::vector<std::string> lines = VeltraTest::ConsoleLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "\"" + RenderEngine::OptionsFilePath() +
                            "\" is not a file: the options stay as they are and are not saved.");
    EXPECT_TRUE(std::filesystem::is_directory(RenderEngine::OptionsFilePath() + "/inside"));
    // Saving after the refused load must leave the folder and its content in place too.
    Factory::GetInstance()->SaveOptions();
    EXPECT_TRUE(std::filesystem::is_directory(RenderEngine::OptionsFilePath() + "/inside"));
}

// A huge file (sparse, so the test is cheap) costs both readers no more than its first
// kilobytes: here the gamma line runs on for a gigabyte.
TEST(FactoryOptions, AHugeFileIsReadOnlyAsABoundedPrefix) {
    WriteOptions("1600 900\n1\n0.5\n1\n");
    ASSERT_EQ(::truncate(RenderEngine::OptionsFilePath().c_str(), off_t(1) << 30), 0);
    rusage before{};
    // Taken before the engine exists, so that the constructor's read and the factory's read both
    // fall between the two measurements. ru_maxrss is the peak and never drops, so even a large
    // buffer that is freed again would count.
    getrusage(RUSAGE_SELF, &before);
    RenderEngine* engine = RenderEngine::GetInstance();
    EXPECT_EQ(engine->GetScreenWidth(), 1600);
    EXPECT_TRUE(engine->fullscreen);
    // The endless fifth line gives no usable gamma, so the default stays, while the lines before
    // it are read as usual.
    EXPECT_FLOAT_EQ(engine->gamma, 2.2f);
    OfferModes(engine);
    VeltraTest::ClearConsole();
    Factory::GetInstance()->LoadOptions();
    EXPECT_EQ(engine->GetSelectedResolutionIndex(), 1);
    EXPECT_FLOAT_EQ(engine->gamma, 2.2f);
    const std::vector<std::string> lines = VeltraTest::ConsoleLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("options.dat: line 5 ", 0), 0u);
    // The message may quote the value it rejects, but only a bounded part of it.
    EXPECT_LT(lines[0].size(), 8192u);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    // Linux reports ru_maxrss in kilobytes, so the limit is 64 MiB, far below the 1 GiB that
    // reading the whole file would take.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "kilobytes";
}

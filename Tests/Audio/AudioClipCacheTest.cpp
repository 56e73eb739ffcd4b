// The clip cache: clips keyed by file stem, replaced by later files of the same stem, kept when a
// later load fails, unloaded by the file they came from; and its place in the asset scan.
#include <cmath>
#include <filesystem>

#include "AudioTestSupport.h"
#include "Core/AssetManager.h"
#include "Support/Engine/WorkFolder.h"
#include "Support/TempFolder.h"

namespace AudioTest {
namespace {

using VeltraAudio::AudioClip;
using VeltraAudio::AudioClipCache;

TEST(AudioClipStem, IsTheTextBetweenTheLastSlashAndTheLastDot) {
    // Both separators must be present, otherwise the whole text comes back. In "Assets/v1.2/door"
    // the last dot is at index 9 and the last slash at 11, so the dot cannot end the stem and
    // everything after the slash is taken.
    const std::pair<const char*, const char*> cases[] = {
        {"Assets//Sounds/door.ogg", "door"},
        {"Assets/Music/theme.mp3", "theme"},
        {"door.ogg", "door.ogg"},                 // no '/'
        {"Assets/Sounds/door", "Assets/Sounds/door"}, // no '.'
        {"Assets/v1.2/door", "door"},             // the last '.' before the last '/'
        {"a/b.c.d", "b.c"},
        {"/x.wav", "x"},
        {"dir/.wav", ""},
        {"", ""},
    };
    for (const auto& [path, stem] : cases) EXPECT_EQ(AudioClipCache::GetFileStemOrWhole(path), stem) << path;
}

// Adds loading, listening and a handle probe to the sound fixture, so that a test can tell which
// file's sound a clip holds and whether a replaced sound was freed.
class ClipCacheTest : public SoundTest {
protected:
    bool Load(const std::string& path, const std::string& extension) {
        return cache->LoadClip(sound->lowLevelSystem, path, extension);
    }
    // The level the clip plays at, mixed on its own.
    float PlayedLevel(AudioClip* clip) {
        FMOD::Channel* channel = nullptr;
        // Passing false for the paused argument starts the sound at once, so the next mixed output
        // already contains it.
        EXPECT_EQ(sound->lowLevelSystem->playSound(clip->sound, nullptr, false, &channel), FMOD_OK);
        const float level = NextLeft();
        // Stopped after the reading, so that this sound does not add to a later measurement.
        channel->stop();
        return level;
    }
    // FMOD looks the handle up on each call and answers FMOD_ERR_INVALID_HANDLE once the sound is
    // released, so the old pointer can still be asked. On a live sound the call does set the mode
    // to FMOD_DEFAULT.
    static bool Released(FMOD::Sound* s) { return s->setMode(FMOD_DEFAULT) == FMOD_ERR_INVALID_HANDLE; }
};

TEST_F(ClipCacheTest, WavOggAndMp3FilesBecomeClipsUnderTheirStems) {
    // A constant level makes the measurement independent of the position in the file that is being
    // played.
    const std::vector<float> tone(4800, 0.25f);
    WriteSoundFile("Assets//Sounds/door.wav", kWav16, tone);
    WriteSoundFile("Assets//Sounds/rain.ogg", kOgg, tone);
    WriteSoundFile("Assets//Music/theme.mp3", kMp3, tone);
    for (const auto& [path, extension, stem] :
         {std::tuple<std::string, std::string, std::string>{"Assets//Sounds/door.wav", "wav", "door"},
          {"Assets//Sounds/rain.ogg", "ogg", "rain"},
          {"Assets//Music/theme.mp3", "mp3", "theme"}}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(Load(path, extension));
        AudioClip* clip = cache->GetClip(stem);
        ASSERT_NE(clip, nullptr);
        // The path is kept exactly as passed, double slash included; unloading is later asked for
        // with the same text.
        EXPECT_EQ(clip->path, path);
        EXPECT_EQ(clip->extension, extension);
        EXPECT_EQ(clip->name, "");
        EXPECT_EQ(clip->result, FMOD_OK);
        EXPECT_NE(clip->sound, nullptr);
    }
    EXPECT_EQ(cache->GetClipNames(), (std::vector<std::string>{"door", "rain", "theme"}));
    // Only the WAV is measured, because Ogg and MP3 are lossy and need not keep the level to
    // within 0.001.
    EXPECT_NEAR(PlayedLevel(cache->GetClip("door")), 0.25f, 1e-3f);
    EXPECT_EQ(cache->GetClip("thunder"), nullptr);
}

TEST_F(ClipCacheTest, ALaterFileOfTheSameStemReplacesTheClipAndReleasesTheOldSound) {
    WriteSoundFile("Assets//Music/theme.mp3", kMp3, std::vector<float>(4800, 0.25f));
    WriteConstantWav("Assets//Other/theme.wav", 4800, 0.5f);
    ASSERT_TRUE(Load("Assets//Music/theme.mp3", "mp3"));
    // Taken before the second load, since the clip under this stem is about to be replaced;
    // afterwards the pointer serves only for the handle probe.
    FMOD::Sound* old = cache->GetClip("theme")->sound;
    ASSERT_TRUE(Load("Assets//Other/theme.wav", "wav"));
    EXPECT_EQ(cache->GetClip("theme")->path, "Assets//Other/theme.wav");
    EXPECT_TRUE(Released(old));
    // The two files differ in level, 0.25 against 0.5, so hearing 0.5 proves that the new file's
    // sound is the one stored.
    EXPECT_NEAR(PlayedLevel(cache->GetClip("theme")), 0.5f, 1e-3f);
}

// A file that cannot be loaded leaves the cache as it was: the working clip of its stem stays.
TEST_F(ClipCacheTest, AFailedLoadKeepsTheWorkingClipOfItsStem) {
    WriteConstantWav("Assets//Sounds/door.wav", 4800, 0.5f);
    // Shares the stem "door" with the working clip, so a cache that dropped the old entry before
    // the new file had loaded would lose it here.
    VeltraTest::WriteTextFile("Assets/Other/door.ogg", "not a sound");
    ASSERT_TRUE(Load("Assets//Sounds/door.wav", "wav"));
    AudioClip* working = cache->GetClip("door");

    EXPECT_FALSE(Load("Assets//Other/door.ogg", "ogg"));
    // This stem has no clip yet, so the failure must also leave no empty entry behind; the lookup
    // and the size check below cover that.
    EXPECT_FALSE(Load("Assets//Sounds/missing.wav", "wav"));
    EXPECT_FALSE(cache->LoadClip(nullptr, "Assets//Sounds/door.wav", "wav")); // no sound system
    // Compares the pointer itself: the clip object must be the same one, not an equal clip loaded
    // again.
    ASSERT_EQ(cache->GetClip("door"), working);
    EXPECT_EQ(working->path, "Assets//Sounds/door.wav");
    EXPECT_FALSE(Released(working->sound));
    EXPECT_NEAR(PlayedLevel(working), 0.5f, 1e-3f);
    EXPECT_EQ(cache->GetClip("missing"), nullptr);
    EXPECT_EQ(cache->clips.size(), 1u);
}

TEST_F(ClipCacheTest, UnloadRemovesTheClipOfThatFileOnly) {
    WriteConstantWav("Assets//Sounds/door.wav", 4800, 0.5f);
    ASSERT_TRUE(Load("Assets//Sounds/door.wav", "wav"));
    // Fetched while the clip exists, because the release is checked after the cache has dropped
    // the clip.
    FMOD::Sound* door = cache->GetClip("door")->sound;

    cache->UnloadClip("Assets//Sounds/bell.wav"); // nothing stored: nothing changes
    cache->UnloadClip("Assets//Old/door.ogg");    // the stem's clip came from another file
    ASSERT_NE(cache->GetClip("door"), nullptr);
    EXPECT_FALSE(Released(door));

    cache->UnloadClip("Assets//Sounds/door.wav");
    EXPECT_EQ(cache->GetClip("door"), nullptr);
    EXPECT_TRUE(Released(door));
}

TEST_F(ClipCacheTest, TheAssetScanLoadsSoundFilesAndUnloadsVanishedOnes) {
    VeltraTest::WriteExtensionConfig({"wav", "ogg", "mp3", "png"});
    WriteConstantWav("Assets/Sounds/door.wav", 4800, 0.5f);
    WriteSoundFile("Assets/Sounds/Rain.OGG", kOgg, std::vector<float>(4800, 0.25f));
    WriteSoundFile("Assets/theme.mp3", kMp3, std::vector<float>(4800, 0.25f));
    AssetManager* assets = AssetManager::GetInstance();
    for (const char* e : {"mp3", "ogg", "wav"}) EXPECT_TRUE(assets->HasOwner(e)) << e;
    assets->LoadDirectory("", assets->rootRegistry);
    // Upper-case letters sort before lower-case ones in byte order, so "Rain" comes before "door".
    EXPECT_EQ(cache->GetClipNames(), (std::vector<std::string>{"Rain", "door", "theme"}));
    EXPECT_EQ(cache->GetClip("door")->path, "Assets//Sounds/door.wav");
    // The file on disk ends in ".OGG": the extension reaches the clip in lower case, while the
    // stem keeps its capital.
    EXPECT_EQ(cache->GetClip("Rain")->extension, "ogg");

    std::filesystem::remove("Assets/Sounds/door.wav");
    // The removal is noticed by this second scan, which gets the same registry as the first;
    // deleting the file alone does not touch the cache.
    assets->LoadDirectory("", assets->rootRegistry);
    EXPECT_EQ(cache->GetClip("door"), nullptr);
    EXPECT_NE(cache->GetClip("Rain"), nullptr);
}

} // namespace
} // namespace AudioTest

// Decoding files with libsndfile, checked through what the mixer plays.
#include <cmath>
#include <filesystem>

#include "SoundTestSupport.h"
#include "Support/TempFolder.h"

namespace {

using namespace SoundTest;

class SoundDecoding : public ManualSystemTest {
protected:
    // Mixes until the channel ends (or `limit` frames) and returns the whole mix.
    std::vector<float> PlayToEnd(FMOD::Channel* channel, unsigned limit, unsigned* endedAfter) {
        std::vector<float> all;
        *endedAfter = 0;
        // Mixing goes in blocks of 256 frames, so the reported end is the first block boundary at
        // which the channel has ended: a sound of exactly 24000 frames gives 24064. The limit
        // rounds up to whole blocks, and endedAfter stays 0 if the channel is still playing by
        // then.
        for (unsigned mixed = 0; mixed < limit; mixed += 256) {
            std::vector<float> block = Mix(256);
            all.insert(all.end(), block.begin(), block.end());
            if (Ended(channel)) {
                *endedAfter = mixed + 256;
                break;
            }
        }
        return all;
    }
};

// One file format and sample rate to try. The name serves both as the file extension and as the
// first part of the test's name.
struct LossyCase {
    const char* name;
    int format;
    int rate;
};

// GoogleTest finds this by argument lookup and prints it for a failing case, in place of the raw
// bytes of the struct.
void PrintTo(const LossyCase& c, std::ostream* os) { *os << c.name << " at " << c.rate << " Hz"; }

// Joins the PlayToEnd helper with GoogleTest's parameter interface, so that TEST_P can use both.
class SoundDecodingFormats : public SoundDecoding, public ::testing::WithParamInterface<LossyCase> {};

// A 440 Hz tone of half a second must come out at its pitch, level and length at the output rate.
TEST_P(SoundDecodingFormats, ToneKeepsPitchLevelAndLength) {
    const LossyCase& c = GetParam();
    const std::string path = std::string("tone.") + c.name;
    // Half a second at the file's own rate, for example 22050 frames at 44100 Hz. At the 48000 Hz
    // output this has to become 24000 frames, so the 44100 Hz cases also check the rate
    // conversion.
    const int frames = c.rate / 2;
    WriteSoundFile(path, c.format, c.rate, 1, Sine(frames, c.rate, 440.0, 0.5f));

    FMOD::Channel* channel = Play(Load(path));
    // The limit of 48000 frames is twice the expected length. A channel that never ends leaves 0
    // here, which falls outside the tolerance below.
    unsigned endedAfter = 0;
    std::vector<float> mix = PlayToEnd(channel, 48000, &endedAfter);
    // Encoders pad a little (mp3 up to about two frames of 1152 samples).
    EXPECT_NEAR(static_cast<double>(endedAfter), 24000.0, 3000.0);

    // Look at the steady middle quarter second.
    int crossings = 0;
    float peak = 0.0f;
    // Frames 6000 to 17999 keep away from both ends, where encoder padding and the start or stop
    // of the tone would disturb the peak and the count.
    for (size_t i = 6000; i < 18000; ++i) {
        peak = std::max(peak, std::fabs(Left(mix, i)));
        // A mono file must reach both sides equally.
        EXPECT_FLOAT_EQ(Left(mix, i), Right(mix, i));
        // Counts changes of sign between neighbouring frames, which measures pitch without
        // depending on phase. A tone played at the wrong speed shifts the count: 44100 Hz data
        // played unconverted at 48000 Hz would give about 239, not 220.
        if ((Left(mix, i - 1) < 0.0f) != (Left(mix, i) < 0.0f)) ++crossings;
    }
    EXPECT_NEAR(peak, 0.5f, 0.05f);
    EXPECT_NEAR(crossings, 220, 4); // 2 crossings per period, 440 Hz, 0.25 s
}

INSTANTIATE_TEST_SUITE_P(Formats, SoundDecodingFormats,
                         ::testing::Values(LossyCase{"wav", kWav16, 44100}, LossyCase{"ogg", kOgg, 44100},
                                           LossyCase{"mp3", kMp3, 44100}, LossyCase{"mp3", kMp3, 48000}),
                         [](const auto& info) {
                             // GoogleTest needs unique names made of letters, digits or
                             // underscores. The rate is part of the name because mp3 appears
                             // twice, giving mp344100 and mp348000.
                             return std::string(info.param.name) + std::to_string(info.param.rate);
                         });

TEST_F(SoundDecoding, StereoFilesKeepTheirChannelsIn2D) {
    const int frames = 4800;
    std::vector<float> samples;
    for (int k = 0; k < frames; ++k) {
        // Samples are interleaved, left then right. Both values are exact in 16 bits and the file
        // has the output rate, so the checks below can ask for equality.
        samples.push_back(0.5f);
        samples.push_back(-0.25f);
    }
    WriteSoundFile("stereo.wav", kWav16, 48000, 2, samples);
    FMOD::Channel* channel = Play(Load("stereo.wav"));
    std::vector<float> mix = Mix(1000);
    for (size_t i = 0; i < 1000; ++i) {
        ASSERT_EQ(Left(mix, i), 0.5f);
        ASSERT_EQ(Right(mix, i), -0.25f);
    }
    // Only 1000 of the 4800 frames have been played, so without this stop the rest would be mixed
    // into the ogg part below.
    ASSERT_EQ(channel->stop(), FMOD_OK);

    // A stereo ogg with a tone on the left only stays on the left.
    samples.clear();
    for (float s : Sine(frames, 48000, 440.0, 0.5f)) {
        samples.push_back(s);
        samples.push_back(0.0f);
    }
    WriteSoundFile("left.ogg", kOgg, 48000, 2, samples);
    Play(Load("left.ogg"));
    mix = Mix(2000);
    float left = 0.0f, right = 0.0f;
    for (size_t i = 0; i < 2000; ++i) {
        left = std::max(left, std::fabs(Left(mix, i)));
        right = std::max(right, std::fabs(Right(mix, i)));
    }
    // Ogg is lossy, so the limits leave room: the 0.5 tone must pass 0.4 on the left, and only a
    // trace may leak to the right.
    EXPECT_GT(left, 0.4f);
    EXPECT_LT(right, 0.02f);
}

TEST_F(SoundDecoding, FilesThatCannotBeDecodedCreateNoSound) {
    VeltraTest::WriteTextFile("noise.ogg", "this is not a sound file at all, just some text");
    VeltraTest::WriteTextFile("empty.wav", "");
    std::filesystem::create_directories("folder.wav");
    // A valid file, so that the argument checks further down fail because of the argument and not
    // because of the file.
    WriteConstantWav("good.wav", 100, 0.5f);
    struct Case {
        const char* path;
        FMOD_RESULT expected;
    };
    const Case cases[] = {
        {"missing.wav", FMOD_ERR_FILE_NOTFOUND},
        {"noise.ogg", FMOD_ERR_FORMAT},
        {"empty.wav", FMOD_ERR_FORMAT},
        {"folder.wav", FMOD_ERR_FILE_BAD},
    };
    for (const Case& c : cases) {
        // A non-null start value that is never dereferenced. It shows that a failed createSound
        // writes nullptr to the output instead of leaving it alone.
        FMOD::Sound* sound = reinterpret_cast<FMOD::Sound*>(0x1);
        EXPECT_EQ(system->createSound(c.path, FMOD_DEFAULT, nullptr, &sound), c.expected) << c.path;
        EXPECT_EQ(sound, nullptr) << c.path;
        EXPECT_NE(c.expected, FMOD_OK);
    }

    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(system->createSound(nullptr, FMOD_DEFAULT, nullptr, &sound), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->createSound("good.wav", 0x40000000, nullptr, &sound), FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(system->createSound("good.wav", FMOD_2D | FMOD_3D, nullptr, &sound), FMOD_ERR_INVALID_PARAM);
    // The cast only supplies a non-null extra info pointer; there is no real struct behind it, so
    // the call must refuse it without using its contents.
    EXPECT_EQ(system->createSound("good.wav", FMOD_DEFAULT, reinterpret_cast<FMOD_CREATESOUNDEXINFO*>(&sound),
                                  &sound),
              FMOD_ERR_INVALID_PARAM);
    EXPECT_EQ(sound, nullptr);
    EXPECT_EQ(system->createSound("good.wav", FMOD_DEFAULT, nullptr, nullptr), FMOD_ERR_INVALID_PARAM);
    // The same file with plain arguments loads, which ties the refusals above to their arguments.
    EXPECT_EQ(system->createSound("good.wav", FMOD_DEFAULT, nullptr, &sound), FMOD_OK);
}

TEST_F(SoundDecoding, MoreThanTwoChannelsFoldIntoStereo) {
    std::vector<float> samples;
    for (int k = 0; k < 1000; ++k) {
        // Channels 0 and 2 go to the left, 1 and 3 to the right, each pair averaged so that the
        // sum cannot exceed full scale. Every frame is the same, so any frame inside the mix can
        // be checked.
        samples.insert(samples.end(), {0.5f, -0.5f, 0.25f, 0.0f});
    }
    WriteSoundFile("quad.wav", kWav16, 48000, 4, samples);
    Play(Load("quad.wav"));
    std::vector<float> mix = Mix(100);
    EXPECT_FLOAT_EQ(Left(mix, 50), 0.375f);  // (0.5 + 0.25) / 2
    EXPECT_FLOAT_EQ(Right(mix, 50), -0.25f); // (-0.5 + 0) / 2
}

} // namespace

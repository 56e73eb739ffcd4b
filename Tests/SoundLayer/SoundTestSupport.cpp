/*
 * Writes the sound files that the tests play and drives a system whose output advances only when a
 * test asks for frames. A test usually writes a file, passes its path to Load, starts it with Play
 * and reads the result from Mix. The file writers throw on failure, whereas the fixture's helpers
 * record a test failure and carry on. Channels, groups and sounds left over go with the Studio
 * system, which TearDown releases.
 */
#include "SoundTestSupport.h"

#include <cmath>
#include <stdexcept>

namespace SoundTest {

void WriteSoundFile(const std::string& path, int format, int rate, int channels,
                    const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // No handle exists after a failed open, so the error text is asked for with null, which gives
    // the library's last general error.
    if (!file) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    // Samples are counted per frame: 2000 samples in 2 channels make 1000 frames.
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / channels);
    const sf_count_t written = sf_writef_float(file, samples.data(), frames);
    // Closing comes before the length check so that the file is not left open when the check
    // throws.
    sf_close(file);
    if (written != frames) throw std::runtime_error("short write to " + path);
}

// Levels such as 0.25 and 0.5 survive the 16-bit format exactly, which lets tests compare with
// equality: 0.25 * 32767 = 8191.75 is stored as 8192 and reads back as 8192 / 32768. Returning the
// path lets the call sit inside Load.
std::string WriteConstantWav(const std::string& path, int frames, float value, int rate) {
    WriteSoundFile(path, kWav16, rate, 1, std::vector<float>(static_cast<size_t>(frames), value));
    return path;
}

std::string WriteRampWav(const std::string& path, int frames, int step, int rate) {
    // Written as integers: libsndfile scales floats by 32767 on writing and 1/32768 on reading.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = kWav16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path + ": " + sf_strerror(nullptr));
    std::vector<short> samples(static_cast<size_t>(frames));
    // The product must stay within 32767 or the ramp wraps to negative values: 20000 frames at
    // step 1 fit, and so do 2400 at step 2.
    for (int k = 0; k < frames; ++k) samples[k] = static_cast<short>(k * step);
    const sf_count_t written = sf_writef_short(file, samples.data(), frames);
    sf_close(file);
    if (written != frames) throw std::runtime_error("short write to " + path);
    return path;
}

// The phase is computed afresh from k in double precision, so no rounding error builds up along
// the samples.
std::vector<float> Sine(int frames, int rate, double frequency, float amplitude) {
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int k = 0; k < frames; ++k)
        samples[k] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * frequency * k / rate));
    return samples;
}

void ManualSystemTest::SetUp() {
    // Has to come before the system is initialised, as that is when the output is picked.
    VeltraSound::SelectOutput(VeltraSound::OutputChoice::Manual);
    ASSERT_EQ(FMOD::Studio::System::create(&studio, FMOD_VERSION), FMOD_OK);
    ASSERT_EQ(studio->initialize(Voices(), FMOD_STUDIO_INIT_LIVEUPDATE, FMOD_INIT_PROFILE_ENABLE, nullptr), FMOD_OK);
    ASSERT_EQ(studio->getLowLevelSystem(&system), FMOD_OK);
    // All three factors at 1 give plain distances and an unscaled roll-off; a test may change them
    // afterwards.
    ASSERT_EQ(system->set3DSettings(1, 1, 1), FMOD_OK);
    ASSERT_EQ(VeltraSound::GetOutputKind(system), VeltraSound::OutputKind::NullManual);
}

void ManualSystemTest::TearDown() {
    if (studio) {
        EXPECT_EQ(studio->release(), FMOD_OK);
    }
}

// Creates the sound in the default mode and sets the wanted one afterwards, which is early enough
// because a channel takes its mode when it is played. Returns null if creation fails.
FMOD::Sound* ManualSystemTest::Load(const std::string& path, FMOD_MODE mode) {
    FMOD::Sound* sound = nullptr;
    EXPECT_EQ(system->createSound(path.c_str(), FMOD_DEFAULT, nullptr, &sound), FMOD_OK) << path;
    if (sound && mode != FMOD_DEFAULT) {
        EXPECT_EQ(sound->setMode(mode), FMOD_OK);
    }
    return sound;
}

FMOD::Channel* ManualSystemTest::Play(FMOD::Sound* sound, FMOD::ChannelGroup* group, bool paused) {
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(system->playSound(sound, group, paused, &channel), FMOD_OK);
    EXPECT_NE(channel, nullptr);
    return channel;
}

FMOD::ChannelGroup* ManualSystemTest::Group(const char* name) {
    FMOD::ChannelGroup* group = nullptr;
    EXPECT_EQ(system->createChannelGroup(name, &group), FMOD_OK);
    return group;
}

std::vector<float> ManualSystemTest::Mix(unsigned frames) {
    std::vector<float> mix;
    EXPECT_EQ(VeltraSound::AdvanceManualOutput(system, frames, &mix), FMOD_OK);
    return mix;
}

// Also checks that the control's own clock and its parent's agree, so either can stand for both.
unsigned long long ManualSystemTest::Clock(FMOD::ChannelControl* control) {
    unsigned long long own = 0, parent = 0;
    EXPECT_EQ(control->getDSPClock(&own, &parent), FMOD_OK);
    EXPECT_EQ(own, parent);
    return parent;
}

// Any error counts as ended, so a stolen channel and a released handle give true as well; a paused
// channel gives false.
bool ManualSystemTest::Ended(FMOD::Channel* channel) {
    FMOD::Sound* sound = nullptr;
    return channel->getCurrentSound(&sound) != FMOD_OK;
}

} // namespace SoundTest

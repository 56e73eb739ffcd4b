// Outputs: an SDL audio device whose callback mixes, or a null device (timed or driven by tests).
#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <thread>

#include "Platform/Sound/SoundCore.h"

namespace VeltraSound::Detail {

namespace {

constexpr int kPreferredRate = 48000;
constexpr int kBlockFrames = 1024;

std::atomic<OutputChoice> g_choice{OutputChoice::Automatic};

void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// On a machine without a sound card ALSA prints several lines of its own to stderr while SDL
// probes it; the fallback to the null device already covers that case. Loading the library
// first lets its error handler be replaced before SDL opens it (SDL then reuses this copy).
void QuietAlsa() {
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) set(&SilentAlsaError);
    // The library stays loaded for the life of the process, as SDL keeps it too.
}

class SdlOutput final : public Output {
public:
    static std::unique_ptr<Output> Open(SystemCore& core) {
        QuietAlsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
        SDL_AudioSpec want{};
        want.freq = kPreferredRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = kBlockFrames;
        want.callback = &SdlOutput::Callback;
        want.userdata = &core;
        SDL_AudioSpec have{};
        SDL_AudioDeviceID device = SDL_OpenAudioDevice(
            nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
        if (device == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return nullptr;
        }
        return std::unique_ptr<Output>(new SdlOutput(device, have.freq));
    }

    ~SdlOutput() override {
        // Waits for a running callback to return; the system's mutex must not be held here.
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    OutputKind Kind() const override { return OutputKind::Sdl; }
    int Rate() const override { return rate_; }
    void Start() override { SDL_PauseAudioDevice(device_, 0); }

private:
    SdlOutput(SDL_AudioDeviceID device, int rate) : device_(device), rate_(rate) {}

    static void Callback(void* user, Uint8* stream, int length) {
        auto* core = static_cast<SystemCore*>(user);
        auto* out = reinterpret_cast<float*>(stream);
        const uint32_t frames = static_cast<uint32_t>(length) / (2 * sizeof(float));
        std::lock_guard<std::mutex> lock(core->mutex);
        if (core->released) {
            std::memset(stream, 0, static_cast<size_t>(length));
            return;
        }
        core->Mix(out, frames);
    }

    SDL_AudioDeviceID device_;
    int rate_;
};

// No device: a thread mixes at the output rate into nothing, so channels end and fades run on time.
class TimedNullOutput final : public Output {
public:
    explicit TimedNullOutput(SystemCore& core) : core_(core) {}

    ~TimedNullOutput() override {
        {
            std::lock_guard<std::mutex> lock(stopMutex_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
    }

    OutputKind Kind() const override { return OutputKind::NullTimed; }
    int Rate() const override { return kPreferredRate; }
    void Start() override { thread_ = std::thread(&TimedNullOutput::Run, this); }

private:
    void Run() {
        using Clock = std::chrono::steady_clock;
        const Clock::time_point start = Clock::now();
        uint64_t mixed = 0;
        std::vector<float> scratch(2 * kBlockFrames);
        std::unique_lock<std::mutex> lock(stopMutex_);
        while (!stop_) {
            wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stop_; });
            if (stop_) break;
            lock.unlock();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            const uint64_t due = static_cast<uint64_t>(seconds * kPreferredRate);
            // After a long stall, skip what is more than a quarter second late.
            if (due > mixed + kPreferredRate / 4) mixed = due - kPreferredRate / 4;
            while (mixed < due) {
                const uint32_t frames = static_cast<uint32_t>(std::min<uint64_t>(kBlockFrames, due - mixed));
                {
                    std::lock_guard<std::mutex> coreLock(core_.mutex);
                    if (!core_.released) core_.Mix(scratch.data(), frames);
                }
                mixed += frames;
            }
            lock.lock();
        }
    }

    SystemCore& core_;
    std::mutex stopMutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

class ManualNullOutput final : public Output {
public:
    OutputKind Kind() const override { return OutputKind::NullManual; }
    int Rate() const override { return kPreferredRate; }
};

} // namespace

OutputChoice SelectedOutput() { return g_choice.load(); }

std::unique_ptr<Output> OpenOutput(SystemCore& core, OutputChoice choice) {
    if (choice == OutputChoice::Manual) return std::make_unique<ManualNullOutput>();
    if (std::unique_ptr<Output> sdl = SdlOutput::Open(core)) return sdl;
    return std::make_unique<TimedNullOutput>(core);
}

} // namespace VeltraSound::Detail

namespace VeltraSound {

void SelectOutput(OutputChoice choice) { Detail::g_choice.store(choice); }

} // namespace VeltraSound

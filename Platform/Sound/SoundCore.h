#pragma once
// Inside of the sound layer: handle encoding, the system's state, the mixer and the outputs.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Sound/Fmod.h"
#include "Platform/Sound/SoundOutput.h"

namespace VeltraSound::Detail {

// A handle is a 64-bit value: kind (3 bits), slot index (16), slot generation (24), system id (21).
enum class HandleKind : uint32_t { System = 1, Studio = 2, Channel = 3, Group = 4, Sound = 5 };

struct HandleId {
    HandleKind kind;
    uint32_t system;
    uint32_t index;
    uint32_t generation;
};

constexpr uint32_t kMaxSlots = 1u << 16;
constexpr uint32_t kGenerationMask = (1u << 24) - 1;
constexpr uint32_t kMaxSystemId = (1u << 21) - 1;
constexpr int kMaxVoices = 4095;

uint64_t Encode(const HandleId& id);
bool Decode(uint64_t value, HandleKind kind, HandleId* id);
// The next generation of a slot; never 0, so no live handle is ever the value 0.
uint32_t NextGeneration(uint32_t generation);

template <typename T>
T* ToHandle(const HandleId& id) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(Encode(id)));
}
inline uint64_t HandleValue(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

// A decoded sound: interleaved 16-bit samples, one or two channels.
struct SoundData {
    int channels = 1;
    int sampleRate = 48000;
    uint32_t frames = 0;
    std::vector<int16_t> samples;
};

// Decodes a whole file with libsndfile; more than two channels fold into stereo.
FMOD_RESULT DecodeFile(const char* path, std::unique_ptr<SoundData>* data);

// A volume envelope on the output clock, linear from point to point.
class Envelope {
public:
    static constexpr size_t kMaxPoints = 4096;

    bool Empty() const { return points_.empty(); }
    // A point at a clock that already has one replaces its volume.
    FMOD_RESULT Add(uint64_t clock, float volume);
    // 1 without points; the first volume before the first point, the last one after the last.
    double At(uint64_t clock) const;
    // The clock of the first point after `clock`, or UINT64_MAX.
    uint64_t NextPointAfter(uint64_t clock) const;
    // Drops the points that can no longer shape the envelope at or after `clock`.
    void Prune(uint64_t clock);

private:
    struct Point {
        uint64_t clock;
        float volume;
    };
    std::vector<Point> points_; // sorted by clock
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
};

struct Group {
    bool alive = false;
    uint32_t generation = 0;
    std::string name;
    float volume = 1.0f;
    bool paused = false;
    bool muted = false;
    Envelope fade;
};

struct SoundSlot {
    bool alive = false;
    uint32_t generation = 0;
    FMOD_MODE mode = FMOD_DEFAULT;
    std::unique_ptr<SoundData> data;
};

struct Voice {
    bool active = false;
    uint32_t generation = 0;
    uint32_t stolenGeneration = 0; // the generation whose play was taken by a newer one
    uint64_t serial = 0;           // play order, for stealing the oldest
    uint32_t group = 0;
    uint32_t sound = 0;
    uint32_t soundGeneration = 0;
    const SoundData* data = nullptr; // owned by the sound slot, which stops the voice before freeing
    bool loop = false;
    bool threeD = false;
    bool linearRolloff = false;
    bool paused = false;
    bool muted = false;
    float volume = 1.0f;
    Envelope fade;
    Vec3 position;
    Vec3 velocity;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    uint64_t cursor = 0; // source frame, 32.32 fixed point
    uint64_t step = 0;   // source frames per output frame, 32.32
};

struct Listener {
    Vec3 position;
    Vec3 velocity;
    Vec3 forward{0, 0, 1};
    Vec3 up{0, 1, 0};
    Vec3 right{1, 0, 0}; // up x forward, normalised: +x right, +y up, +z forward
};

class Output {
public:
    virtual ~Output() = default;
    virtual OutputKind Kind() const = 0;
    virtual int Rate() const = 0;
    // Starts the device's own mixing, if it has any. Called once, without the system's mutex.
    virtual void Start() {}
};

struct SystemCore {
    explicit SystemCore(uint32_t systemId) : id(systemId) {}
    ~SystemCore();

    const uint32_t id;
    // Guards everything below: API calls and the output's mixing thread both take it.
    std::mutex mutex;
    bool released = false;
    bool initializing = false;
    bool initialized = false;
    float dopplerScale = 1.0f;
    float distanceFactor = 1.0f;
    float rolloffScale = 1.0f;
    Listener listener;
    int outputRate = 48000;
    uint64_t clock = 0; // output frames mixed since initialisation
    uint64_t playSerial = 0;
    std::vector<Voice> voices;
    std::vector<Group> groups; // [0] is the master group
    std::vector<uint32_t> freeGroups;
    std::vector<SoundSlot> sounds;
    std::vector<uint32_t> freeSounds;
    std::unique_ptr<Output> output;

    // Mixes `frames` (at most 2^24) interleaved stereo frames into `out` and advances the clock.
    // Mutex held.
    void Mix(float* out, uint32_t frames);
    void StopVoice(Voice& voice) { voice.active = false; voice.data = nullptr; }

private:
    void MixVoice(Voice& voice, float* out, uint32_t frames);
};

// Registry of live systems, looked up by id; the shared pointer keeps a system alive while a call
// that found it runs, even when another thread releases it meanwhile.
std::shared_ptr<SystemCore> RegisterSystem();
std::shared_ptr<SystemCore> FindSystem(uint32_t id);
std::shared_ptr<SystemCore> UnregisterSystem(uint32_t id);

// Opens the chosen output for a system; never null (falls back to a null device).
std::unique_ptr<Output> OpenOutput(SystemCore& core, OutputChoice choice);
OutputChoice SelectedOutput();

} // namespace VeltraSound::Detail

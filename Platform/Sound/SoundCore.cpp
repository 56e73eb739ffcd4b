// Handles, the system registry, fade envelopes and the software mixer.
#include "Platform/Sound/SoundCore.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace VeltraSound::Detail {

// ---- Handles -------------------------------------------------------------------------------------

uint64_t Encode(const HandleId& id) {
    // Each field sits in its own bit range, so they can be joined with a plain or: kind in bits
    // 0-2, index in 3-18, generation in 19-42, system from 43 up. Only the generation is masked
    // here, so the caller must keep the index below 2^16 and the system id below 2^21. Kind 3,
    // index 2, generation 1, system 1 gives 3 + 16 + 2^19 + 2^43.
    return static_cast<uint64_t>(id.kind) | (static_cast<uint64_t>(id.index) << 3) |
           (static_cast<uint64_t>(id.generation & kGenerationMask) << 19) |
           (static_cast<uint64_t>(id.system) << 43);
}

bool Decode(uint64_t value, HandleKind kind, HandleId* id) {
    // No kind has the value 0, so a null handle fails here before anything is written to `id`.
    if ((value & 0x7) != static_cast<uint64_t>(kind)) return false;
    id->kind = kind;
    id->index = static_cast<uint32_t>((value >> 3) & 0xFFFF);
    id->generation = static_cast<uint32_t>((value >> 19) & kGenerationMask);
    id->system = static_cast<uint32_t>(value >> 43);
    // System ids start at 1, so 0 marks a value that Encode never made for a registered system.
    return id->system != 0;
}

uint32_t NextGeneration(uint32_t generation) {
    // After 0xFFFFFF the mask gives 0, which is skipped, so the count restarts at 1.
    uint32_t next = (generation + 1) & kGenerationMask;
    return next == 0 ? 1 : next;
}

// ---- Registry ------------------------------------------------------------------------------------

namespace {

// The mutex guards only the map and the id counter. The state inside a system has its own mutex.
struct Registry {
    std::mutex mutex;
    std::unordered_map<uint32_t, std::shared_ptr<SystemCore>> systems;
    // Ids only go up and are not reused, so a handle to a removed system can't reach a newer one.
    uint32_t nextId = 1;
};

// Never destroyed: handles may still be called while the program's statics are torn down.
Registry& TheRegistry() {
    static Registry* registry = new Registry;
    return *registry;
}

} // namespace

std::shared_ptr<SystemCore> RegisterSystem() {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // A larger id would not fit the 21 bits a handle has for it, so registration fails with null
    // once they are used up.
    if (registry.nextId > kMaxSystemId) return nullptr;
    auto core = std::make_shared<SystemCore>(registry.nextId++);
    registry.systems.emplace(core->id, core);
    return core;
}

std::shared_ptr<SystemCore> FindSystem(uint32_t id) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.systems.find(id);
    // The shared pointer is copied while the lock is held, so an unregister on another thread
    // can't free the system in between.
    return it == registry.systems.end() ? nullptr : it->second;
}

std::shared_ptr<SystemCore> UnregisterSystem(uint32_t id) {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.systems.find(id);
    if (it == registry.systems.end()) return nullptr;
    // The reference moves out before the erase and goes to the caller, so the destructor, which
    // waits for the output's thread, doesn't run under the registry's mutex.
    std::shared_ptr<SystemCore> core = std::move(it->second);
    registry.systems.erase(it);
    return core;
}

// Runs when the last shared pointer goes. That must not happen while this system's mutex is held,
// or the wait for the mixing thread would never end.
SystemCore::~SystemCore() {
    // The output's thread locks this object's mutex: stop it while the members still exist.
    output.reset();
}

// ---- Envelope ------------------------------------------------------------------------------------

FMOD_RESULT Envelope::Add(uint64_t clock, float volume) {
    // The first point at or after the clock is both the possible duplicate and the place to
    // insert, which keeps the points sorted with no clock twice.
    auto it = std::lower_bound(points_.begin(), points_.end(), clock,
                               [](const Point& p, uint64_t c) { return p.clock < c; });
    if (it != points_.end() && it->clock == clock) {
        it->volume = volume;
        return FMOD_OK;
    }
    // Checked after the duplicate case, so a full envelope still accepts a new volume for an
    // existing point.
    if (points_.size() >= kMaxPoints) return FMOD_ERR_MEMORY;
    points_.insert(it, Point{clock, volume});
    return FMOD_OK;
}

// With points (1000, 1.0) and (2000, 0.0), clock 1250 gives t = 0.25 and a volume of 0.75.
double Envelope::At(uint64_t clock) const {
    if (points_.empty()) return 1.0;
    // These two checks also cover a single point, and they ensure that the search below finds a
    // point on both sides of the clock.
    if (clock <= points_.front().clock) return points_.front().volume;
    if (clock >= points_.back().clock) return points_.back().volume;
    auto next = std::upper_bound(points_.begin(), points_.end(), clock,
                                 [](uint64_t c, const Point& p) { return c < p.clock; });
    auto prev = next - 1;
    // The clocks are unsigned, but prev <= clock < next holds here, so neither difference wraps
    // and the divisor is at least 1.
    double t = static_cast<double>(clock - prev->clock) / static_cast<double>(next->clock - prev->clock);
    return prev->volume + (static_cast<double>(next->volume) - prev->volume) * t;
}

uint64_t Envelope::NextPointAfter(uint64_t clock) const {
    auto next = std::upper_bound(points_.begin(), points_.end(), clock,
                                 [](uint64_t c, const Point& p) { return c < p.clock; });
    // The result is strictly later than `clock`. MixVoice relies on this to get segments of at
    // least one frame.
    return next == points_.end() ? std::numeric_limits<uint64_t>::max() : next->clock;
}

void Envelope::Prune(uint64_t clock) {
    // Keep the last point at or before the clock and everything after it.
    auto next = std::upper_bound(points_.begin(), points_.end(), clock,
                                 [](uint64_t c, const Point& p) { return c < p.clock; });
    // With points at 100, 200 and 300 and the clock at 250, only 100 goes: 200 is still needed as
    // the start of the line to 300. Once all points have passed, the last one stays and holds its
    // volume.
    if (next - points_.begin() > 1) points_.erase(points_.begin(), next - 1);
}

// ---- Mixer ---------------------------------------------------------------------------------------

namespace {

constexpr float kSampleScale = 1.0f / 32768.0f;
// The gain of frame i of a segment: (channel + channelStep * i) * (group + groupStep * i).
struct Ramp {
    float channel;
    float channelStep;
    float group;
    float groupStep;
};

float Distance(const Vec3& a, const Vec3& b, Vec3* direction) {
    Vec3 d{b.x - a.x, b.y - a.y, b.z - a.z};
    float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // Points that almost coincide have no usable direction. The zero vector then gives a pan of 0,
    // the centre, and avoids a division by zero.
    if (length > 1e-6f) *direction = Vec3{d.x / length, d.y / length, d.z / length};
    else *direction = Vec3{};
    return length;
}

float Attenuation(const Voice& voice, float distance, float rolloffScale) {
    const float minD = voice.minDistance;
    const float maxD = voice.maxDistance;
    if (distance <= minD) return 1.0f;
    if (voice.linearRolloff) {
        // Past this check minD < distance < maxD holds, so the divisor below is positive even if
        // the two limits were set equal.
        if (distance >= maxD) return 0.0f;
        return (maxD - distance) / (maxD - minD);
    }
    // Inverse roll-off, held at its value at the maximum distance.
    float d = std::min(distance, maxD);
    // With minD 1 and a scale of 1, distance 4 gives 1 / (1 + 3) = 0.25. A scale of 2 gives 1 / 7.
    float denominator = minD + rolloffScale * (d - minD);
    return denominator > 0.0f ? minD / denominator : 0.0f;
}

// Adds one frame: source frames `index` and `next` blended by `frac`, times `gain` (which carries the
// 16-bit scale).
template <int Channels, bool StereoOut, bool Blend = true>
inline void AddFrame(const int16_t* s, uint64_t index, uint64_t next, float frac, float gain, float panL,
                     float panR, float* out) {
    // Without Blend, `next` and `frac` are not used, so callers may pass 0 for both.
    if constexpr (Channels == 1) {
        const float a = s[index];
        const float x = (Blend ? a + (s[next] - a) * frac : a) * gain;
        out[0] += x * panL;
        out[1] += x * panR;
    } else {
        const float la = s[2 * index];
        const float ra = s[2 * index + 1];
        const float l = (Blend ? la + (s[2 * next] - la) * frac : la) * gain;
        const float r = (Blend ? ra + (s[2 * next + 1] - ra) * frac : ra) * gain;
        if constexpr (StereoOut) {
            out[0] += l * panL;
            out[1] += r * panR;
        } else {
            // A stereo source that is placed in space becomes one point: its sides are averaged
            // before panning.
            const float m = 0.5f * (l + r);
            out[0] += m * panL;
            out[1] += m * panR;
        }
    }
}

// The gain of frame i: constant unless a fade is moving.
template <bool Ramping>
inline float GainAt(float c0, float cs, float g0, float gs, float fi) {
    if constexpr (Ramping) {
        return (c0 + cs * fi) * (g0 + gs * fi);
    } else {
        return c0 * g0;
    }
}

// The cursor's fraction: its top 24 fractional bits, which a float holds exactly.
inline float Fraction(uint64_t cursor) {
    // A cursor of 1.5 frames has the low half 0x80000000, which shifts to 0x800000 and gives 0.5.
    return static_cast<float>(static_cast<int32_t>((cursor >> 8) & 0xFFFFFF)) * (1.0f / 16777216.0f);
}

// Renders up to `count` frames; returns fewer when a one-shot voice reaches its end.
template <int Channels, bool StereoOut, bool Ramping>
uint32_t Render(Voice& voice, float* out, uint32_t count, const Ramp& ramp, float panL, float panR) {
    const SoundData& data = *voice.data;
    const int16_t* s = data.samples.data();
    const uint64_t frames = data.frames;
    // The decoder allows at most 2^28 frames, so the shifted end stays within 64 bits.
    const uint64_t end = frames << 32;
    // Below this cursor the next source frame is index + 1 without wrapping.
    const uint64_t interior = frames > 0 ? (frames - 1) << 32 : 0;
    const uint64_t step = voice.step;
    const bool loop = voice.loop;
    // Locals: the output stores must not make the compiler reload these.
    const float c0 = ramp.channel * kSampleScale, cs = ramp.channelStep * kSampleScale;
    const float g0 = ramp.group, gs = ramp.groupStep;
    uint64_t cursor = voice.cursor;
    uint32_t i = 0;
    while (i < count) {
        if (cursor >= end) {
            // A finished one-shot or an empty sound stops here, which also ends the loop in
            // MixVoice. The empty case must not reach the modulo below, as `end` would be 0.
            if (!loop || frames == 0) {
                voice.cursor = cursor;
                voice.active = false;
                voice.data = nullptr;
                return i;
            }
            // The modulo keeps the fraction, so the loop stays in time: in a sound of 100 frames,
            // 100.25 becomes 0.25. It also copes with a step longer than the whole sound.
            cursor %= end;
        }
        if (cursor < interior) {
            // Rounded up: the number of output frames whose cursor is still below `interior`. From
            // 97.5 with a step of 0.5 and `interior` at 99 these are 97.5, 98 and 98.5, so 3. The
            // step must not be 0.
            const uint64_t run = (interior - cursor + step - 1) / step;
            // The minimum is taken in 64 bits, because a long sound with a small step can give a
            // run beyond 32 bits.
            const uint32_t stop = static_cast<uint32_t>(std::min<uint64_t>(count, i + run));
            if (step == (uint64_t{1} << 32) && (cursor & 0xFFFFFFFFu) == 0) {
                // Same rate as the output, on a whole frame: no blending.
                const uint32_t first = i;
                // `at` points to the source frame for output frame `first`, hence the index `i -
                // first` below.
                const int16_t* at = s + Channels * (cursor >> 32);
                float fi = static_cast<float>(i);
                for (; i < stop; ++i, fi += 1.0f) {
                    const float gain = GainAt<Ramping>(c0, cs, g0, gs, fi);
                    AddFrame<Channels, StereoOut, false>(at, i - first, 0, 0.0f, gain, panL, panR, out + 2 * i);
                }
                cursor += static_cast<uint64_t>(stop - first) << 32;
                continue;
            }
            // Frame numbers stay below 2^24, so counting them in a float is exact.
            float fi = static_cast<float>(i);
            for (; i < stop; ++i, fi += 1.0f) {
                const float gain = GainAt<Ramping>(c0, cs, g0, gs, fi);
                // The cursor is below `interior`, so index + 1 is at most the last frame and the
                // read stays inside the samples.
                const uint64_t index = cursor >> 32;
                AddFrame<Channels, StereoOut>(s, index, index + 1, Fraction(cursor), gain, panL, panR,
                                              out + 2 * i);
                cursor += step;
            }
            continue;
        }
        // The last source frame blends into the first when looping.
        const float gain = GainAt<Ramping>(c0, cs, g0, gs, static_cast<float>(i));
        const uint64_t index = cursor >> 32;
        // A one-shot has nothing after its last frame, so that frame blends with itself and holds
        // its value.
        AddFrame<Channels, StereoOut>(s, index, loop ? 0 : index, Fraction(cursor), gain, panL, panR,
                                      out + 2 * i);
        cursor += step;
        ++i;
    }
    // The output is full but the voice stays active, even if the cursor has just reached the end.
    // The next call notices that and returns 0.
    voice.cursor = cursor;
    return count;
}

template <bool Ramping>
uint32_t RenderAny(Voice& voice, float* out, uint32_t count, const Ramp& ramp, float panL, float panR,
                   bool stereoSource, bool stereoOut) {
    // A mono source ignores `stereoOut`, as it is written to both sides in any case.
    if (!stereoSource) return Render<1, false, Ramping>(voice, out, count, ramp, panL, panR);
    if (stereoOut) return Render<2, true, Ramping>(voice, out, count, ramp, panL, panR);
    return Render<2, false, Ramping>(voice, out, count, ramp, panL, panR);
}

} // namespace

void SystemCore::MixVoice(Voice& voice, float* out, uint32_t frames) {
    const Group& group = groups[voice.group];
    // The cursor stays put, so the voice resumes where it stopped. The output clock goes on, and
    // so do the fades tied to it.
    if (voice.paused || group.paused) return;

    // Muting only sets the gain to 0. The voice is still rendered, so its cursor moves and a
    // one-shot ends on time.
    const bool silent = voice.muted || group.muted;
    const float base = silent ? 0.0f : voice.volume * group.volume;
    float panL = 1.0f;
    float panR = 1.0f;
    if (voice.threeD) {
        Vec3 direction;
        float distance = Distance(listener.position, voice.position, &direction);
        float attenuation = Attenuation(voice, distance, rolloffScale);
        float pan = direction.x * listener.right.x + direction.y * listener.right.y +
                    direction.z * listener.right.z;
        // Rounding can push the dot product of two unit vectors just past 1, which would move the
        // angle outside its quarter circle.
        pan = std::clamp(pan, -1.0f, 1.0f);
        // Constant-power pan: -1 is left, +1 right.
        const float angle = (pan + 1.0f) * 0.785398163f;
        // A pan of 0 gives 45 degrees and about 0.707 on each side, so the squares of the two
        // gains add up to 1.
        panL = std::cos(angle) * attenuation;
        panR = std::sin(angle) * attenuation;
    }
    const bool stereoSource = voice.data->channels == 2;
    const bool stereoOut = stereoSource && !voice.threeD;

    uint32_t done = 0;
    uint64_t t = clock;
    while (done < frames && voice.active) {
        uint32_t length = frames - done;
        const uint64_t breakPoint = std::min(voice.fade.NextPointAfter(t), group.fade.NextPointAfter(t));
        // Ends the segment at the next fade point of the voice or its group. At clock 1000 with
        // 1024 frames and a point at 1500, the segments are 500 and 524 frames.
        if (breakPoint - t < length) length = static_cast<uint32_t>(breakPoint - t);
        // Between break points each envelope is linear, so the gain of every frame is exact: the
        // product of the channel's and the group's line.
        const double v0 = voice.fade.At(t);
        const double g0 = group.fade.At(t);
        const Ramp ramp{static_cast<float>(base * v0),
                        static_cast<float>(base * (voice.fade.At(t + length) - v0) / length),
                        static_cast<float>(g0), static_cast<float>((group.fade.At(t + length) - g0) / length)};
        float* target = out + 2 * done;
        uint32_t rendered;
        const bool ramping = ramp.channelStep != 0.0f || ramp.groupStep != 0.0f;
        if (ramping) rendered = RenderAny<true>(voice, target, length, ramp, panL, panR, stereoSource, stereoOut);
        else rendered = RenderAny<false>(voice, target, length, ramp, panL, panR, stereoSource, stereoOut);
        // Fewer frames than asked for means the voice has ended, and then the loop condition stops
        // too.
        done += rendered;
        t += rendered;
    }
}

// The caller must hold the mutex, since this changes voices, fades and the clock.
void SystemCore::Mix(float* out, uint32_t frames) {
    // Voices add to the buffer, so it must start at zero. This is also the silence that an
    // uninitialized system returns.
    std::fill(out, out + 2 * static_cast<size_t>(frames), 0.0f);
    if (!initialized) return;
    for (Voice& voice : voices)
        if (voice.active) MixVoice(voice, out, frames);
    // Moved only after all voices are mixed, so that each one starts the block at the same clock.
    // Pruning comes next because later blocks read the fades from the new clock on.
    clock += frames;
    for (Group& group : groups)
        if (group.alive) group.fade.Prune(clock);
    for (Voice& voice : voices)
        if (voice.active) voice.fade.Prune(clock);
    // Clipped once after the sum, so loud voices can still cancel each other out before the limit
    // applies.
    for (size_t i = 0; i < 2 * static_cast<size_t>(frames); ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

} // namespace VeltraSound::Detail

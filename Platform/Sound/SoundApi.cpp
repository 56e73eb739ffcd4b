// The FMOD-style calls: each decodes its handle, finds the live system and works under its mutex.
#include <algorithm>
#include <cmath>

#include "Platform/Sound/FmodStudio.h"
#include "Platform/Sound/SoundCore.h"

using namespace VeltraSound::Detail;

namespace {

// Carries out the public sound calls on pointers that are really encoded handles: `this` is taken
// as a value and never read through. A call usually goes through Open, which decodes the handle,
// finds the system core and locks its mutex, then through FindVoice, FindGroup or FindSound, which
// compare generations to refuse stale handles. Voices, groups and sounds live in vectors in the
// core, shared with the mixing thread under that mutex. Callers create, initialize, load and play,
// then release. Opening a device, decoding a file and joining the device's thread happen with the
// mutex free.
constexpr FMOD_MODE kKnownModeBits = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_2D | FMOD_3D | FMOD_CREATESTREAM |
                                     FMOD_CREATECOMPRESSEDSAMPLE | FMOD_3D_WORLDRELATIVE |
                                     FMOD_3D_LINEARROLLOFF;

// A live system, found from a handle, with its mutex held.
struct Locked {
    // Declared before the lock on purpose: members are destroyed in reverse order, so the mutex is
    // unlocked before this reference, possibly the last one, lets go of the core that contains it.
    std::shared_ptr<SystemCore> core;
    std::unique_lock<std::mutex> lock;
    SystemCore* operator->() const { return core.get(); }
};

// On success the caller holds the mutex until `locked` is destroyed; on failure `locked` is left
// untouched. Only the system part of the handle is checked here, so a channel, group or sound
// handle still needs its own Find call.
FMOD_RESULT Open(const void* handle, HandleKind kind, HandleId* id, Locked* locked) {
    if (!Decode(HandleValue(handle), kind, id)) return FMOD_ERR_INVALID_HANDLE;
    std::shared_ptr<SystemCore> core = FindSystem(id->system);
    if (!core) return FMOD_ERR_INVALID_HANDLE;
    std::unique_lock<std::mutex> lock(core->mutex);
    // The system can be released between the lookup and the moment the mutex is obtained, so the
    // flag is read again under the lock.
    if (core->released) return FMOD_ERR_INVALID_HANDLE;
    locked->core = std::move(core);
    locked->lock = std::move(lock);
    return FMOD_OK;
}

// The pointer it yields is good only while the mutex is held, because the same slot can be given
// to another play afterwards.
FMOD_RESULT FindVoice(SystemCore& core, const HandleId& id, Voice** voice) {
    if (id.index >= core.voices.size()) return FMOD_ERR_INVALID_HANDLE;
    Voice& v = core.voices[id.index];
    if (v.active && v.generation == id.generation) {
        *voice = &v;
        return FMOD_OK;
    }
    // The slot remembers one stolen generation. If a slot is stolen at generation 4 and again at
    // 5, the handle for 5 reports the theft, while the one for 4 is merely invalid.
    return v.stolenGeneration == id.generation ? FMOD_ERR_CHANNEL_STOLEN : FMOD_ERR_INVALID_HANDLE;
}

Group* FindGroup(SystemCore& core, const HandleId& id) {
    if (id.index == 0 || id.index >= core.groups.size()) return nullptr; // the master is not handed out
    Group& g = core.groups[id.index];
    // A reused slot is alive but has a newer generation, so a handle kept from before the release
    // does not reach the new group.
    return g.alive && g.generation == id.generation ? &g : nullptr;
}

SoundSlot* FindSound(SystemCore& core, const HandleId& id) {
    if (id.index >= core.sounds.size()) return nullptr;
    SoundSlot& s = core.sounds[id.index];
    return s.alive && s.generation == id.generation ? &s : nullptr;
}

// A channel or a group, from a ChannelControl handle.
struct Control {
    // After a successful OpenControl, exactly one of voice and group is set, and both point into
    // the core that this lock protects.
    Locked locked;
    Voice* voice = nullptr;
    Group* group = nullptr;
    uint32_t groupIndex = 0;
};

// The handle's own kind decides whether it is a channel or a group, so the shared ChannelControl
// methods need no type information from the caller.
FMOD_RESULT OpenControl(const FMOD::ChannelControl* handle, Control* control) {
    HandleId id{};
    const uint64_t value = HandleValue(handle);
    if (Decode(value, HandleKind::Channel, &id)) {
        FMOD_RESULT r = Open(handle, HandleKind::Channel, &id, &control->locked);
        if (r != FMOD_OK) return r;
        return FindVoice(*control->locked.core, id, &control->voice);
    }
    if (Decode(value, HandleKind::Group, &id)) {
        FMOD_RESULT r = Open(handle, HandleKind::Group, &id, &control->locked);
        if (r != FMOD_OK) return r;
        control->group = FindGroup(*control->locked.core, id);
        // Kept beside the pointer because voices refer to their group by index.
        control->groupIndex = id.index;
        return control->group ? FMOD_OK : FMOD_ERR_INVALID_HANDLE;
    }
    return FMOD_ERR_INVALID_HANDLE;
}

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const FMOD_VECTOR& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }
Vec3 ToVec(const FMOD_VECTOR& v) { return Vec3{v.x, v.y, v.z}; }

// A mode of 0 passes: playSound then sees neither the loop nor the 3D bit and plays once, in 2D.
// FMOD_LOOP_NORMAL | FMOD_3D also passes, but FMOD_LOOP_NORMAL | FMOD_LOOP_OFF is refused as
// contradictory.
FMOD_RESULT CheckMode(FMOD_MODE mode) {
    if (mode & ~kKnownModeBits) return FMOD_ERR_INVALID_PARAM;
    if ((mode & FMOD_LOOP_OFF) && (mode & FMOD_LOOP_NORMAL)) return FMOD_ERR_INVALID_PARAM;
    if ((mode & FMOD_2D) && (mode & FMOD_3D)) return FMOD_ERR_INVALID_PARAM;
    if ((mode & FMOD_CREATESTREAM) && (mode & FMOD_CREATECOMPRESSEDSAMPLE)) return FMOD_ERR_INVALID_PARAM;
    return FMOD_OK;
}

// The match is a plain function pointer, so the lambdas passed in cannot capture; the index they
// compare with travels as an argument. The caller must hold the mutex.
void StopVoicesWhere(SystemCore& core, bool (*match)(const Voice&, uint32_t), uint32_t index) {
    for (Voice& v : core.voices)
        if (v.active && match(v, index)) core.StopVoice(v);
}

} // namespace

// ---- Studio::System ------------------------------------------------------------------------------

namespace FMOD {
namespace Studio {

// Registers the core and gives it a master group, but opens no device; that waits for initialize.
// The output pointer is cleared first, so the caller holds null after any later failure.
FMOD_RESULT System::create(System** system, unsigned int headerversion) {
    if (!system) return FMOD_ERR_INVALID_PARAM;
    *system = nullptr;
    if (headerversion != FMOD_VERSION) return FMOD_ERR_HEADER_MISMATCH;
    std::shared_ptr<SystemCore> core = RegisterSystem();
    if (!core) return FMOD_ERR_MEMORY;
    {
        std::lock_guard<std::mutex> lock(core->mutex);
        // Slot 0 is the master group. It must exist before any other group, since playSound uses
        // index 0 when no group is given and FindGroup refuses that index.
        core->groups.resize(1);
        core->groups[0].alive = true;
        core->groups[0].generation = 1;
        core->groups[0].name = "Master";
    }
    *system = ToHandle<System>(HandleId{HandleKind::Studio, core->id, 0, 0});
    return FMOD_OK;
}

// Runs in three steps: claim the initialisation under the mutex, open the device without it, then
// lock again and publish the result.
FMOD_RESULT System::initialize(int maxchannels, FMOD_STUDIO_INITFLAGS studioflags, FMOD_INITFLAGS flags,
                               void* /*extradriverdata*/) {
    if (maxchannels < 1 || maxchannels > kMaxVoices) return FMOD_ERR_INVALID_PARAM;
    if ((studioflags & ~FMOD_STUDIO_INIT_LIVEUPDATE) || (flags & ~FMOD_INIT_PROFILE_ENABLE))
        return FMOD_ERR_INVALID_PARAM;
    HandleId id{};
    Locked locked;
    FMOD_RESULT r = Open(this, HandleKind::Studio, &id, &locked);
    if (r != FMOD_OK) return r;
    if (locked->initialized || locked->initializing) return FMOD_ERR_INITIALIZED;
    // Because the mutex is let go below, this flag is what makes a second concurrent initialize
    // fail instead of opening a second device.
    locked->initializing = true;
    // Opening a device can take a while and its thread takes the mutex: open and start it unlocked.
    // Until the state below is published, its mixing yields silence.
    locked.lock.unlock();
    std::unique_ptr<Output> output = OpenOutput(*locked.core, SelectedOutput());
    output->Start();
    locked.lock.lock();
    locked->initializing = false;
    // release may have run while the mutex was free. It found no output to close, so the new one
    // has to be closed here rather than stored in a dead core.
    if (locked->released) {
        locked.lock.unlock();
        return FMOD_ERR_INVALID_HANDLE; // released meanwhile; the output closes unlocked here
    }
    // The voice count is fixed here, and it is at least 1, so playSound always has a voice to use
    // or steal.
    locked->voices.assign(static_cast<size_t>(maxchannels), Voice{});
    locked->outputRate = output->Rate();
    locked->clock = 0;
    locked->output = std::move(output);
    locked->initialized = true;
    return FMOD_OK;
}

// Both handles name the same core and differ only in kind, so the low-level one dies with the
// Studio system. It can be fetched before initialize.
FMOD_RESULT System::getLowLevelSystem(FMOD::System** system) {
    if (!system) return FMOD_ERR_INVALID_PARAM;
    *system = nullptr;
    HandleId id{};
    Locked locked;
    FMOD_RESULT r = Open(this, HandleKind::Studio, &id, &locked);
    if (r != FMOD_OK) return r;
    *system = ToHandle<FMOD::System>(HandleId{HandleKind::System, id.system, 0, 0});
    return FMOD_OK;
}

// Does no mixing or other work; it only reports whether the system is alive and initialised.
FMOD_RESULT System::update() {
    HandleId id{};
    Locked locked;
    FMOD_RESULT r = Open(this, HandleKind::Studio, &id, &locked);
    if (r != FMOD_OK) return r;
    return locked->initialized ? FMOD_OK : FMOD_ERR_STUDIO_UNINITIALIZED;
}

FMOD_RESULT System::unloadAll() { return update(); }

FMOD_RESULT System::release() {
    HandleId id{};
    if (!Decode(HandleValue(this), HandleKind::Studio, &id)) return FMOD_ERR_INVALID_HANDLE;
    // Taking the core out of the registry comes first, and a null result means there was nothing
    // left to release. Calls that already hold a reference to the core are caught by the
    // `released` flag.
    std::shared_ptr<SystemCore> core = UnregisterSystem(id.system);
    if (!core) return FMOD_ERR_INVALID_HANDLE;
    std::unique_ptr<Output> output;
    {
        std::lock_guard<std::mutex> lock(core->mutex);
        core->released = true;
        core->initialized = false;
        // Moved out so that it can be destroyed after the mutex is free. The device's thread takes
        // this mutex, so joining it while holding the lock could deadlock.
        output = std::move(core->output);
        // Voices hold raw pointers into the sounds' data, so they are stopped before that data is
        // freed.
        for (Voice& v : core->voices) core->StopVoice(v);
        for (SoundSlot& s : core->sounds) s.data.reset();
    }
    output.reset(); // joins the device's thread, which sees `released` and mixes nothing
    return FMOD_OK;
}

} // namespace Studio

// ---- System --------------------------------------------------------------------------------------

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale) {
    if (!Finite(dopplerscale) || !Finite(distancefactor) || !Finite(rolloffscale)) return FMOD_ERR_INVALID_FLOAT;
    // Doppler and rolloff may be 0, but the distance factor must be above 0.
    if (dopplerscale < 0.0f || distancefactor <= 0.0f || rolloffscale < 0.0f) return FMOD_ERR_INVALID_PARAM;
    HandleId id{};
    Locked locked;
    FMOD_RESULT r = Open(this, HandleKind::System, &id, &locked);
    if (r != FMOD_OK) return r;
    locked->dopplerScale = dopplerscale;
    locked->distanceFactor = distancefactor;
    locked->rolloffScale = rolloffscale;
    return FMOD_OK;
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** channelgroup) {
    if (!channelgroup) return FMOD_ERR_INVALID_PARAM;
    *channelgroup = nullptr;
    HandleId id{};
    Locked locked;
    FMOD_RESULT r = Open(this, HandleKind::System, &id, &locked);
    if (r != FMOD_OK) return r;
    if (!locked->initialized) return FMOD_ERR_UNINITIALIZED;
    SystemCore& core = *locked.core;
    uint32_t index;
    if (!core.freeGroups.empty()) {
        index = core.freeGroups.back();
        core.freeGroups.pop_back();
    } else {
        if (core.groups.size() >= kMaxSlots) return FMOD_ERR_MEMORY;
        index = static_cast<uint32_t>(core.groups.size());
        core.groups.emplace_back();
    }
    Group& g = core.groups[index];
    // Read before the slot is overwritten: `Group{}` would reset the generation, and old handles
    // to this slot could match again.
    const uint32_t generation = NextGeneration(g.generation);
    g = Group{};
    g.alive = true;
    g.generation = generation;
    g.name = name ? name : "";
    *channelgroup = ToHandle<ChannelGroup>(HandleId{HandleKind::Group, id.system, index, generation});
    return FMOD_OK;
}

// Locks twice around the decoding. The first pass refuses a dead or uninitialised system before
// the file is read; the second repeats the checks, since the system may have been released
// meanwhile.
FMOD_RESULT System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                                Sound** sound) {
    if (!sound) return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (!name_or_data || exinfo) return FMOD_ERR_INVALID_PARAM;
    FMOD_RESULT r = CheckMode(mode);
    if (r != FMOD_OK) return r;
    HandleId id{};
    {
        Locked locked;
        r = Open(this, HandleKind::System, &id, &locked);
        if (r != FMOD_OK) return r;
        if (!locked->initialized) return FMOD_ERR_UNINITIALIZED;
    }
    // Decoding reads the file: keep the mixer running meanwhile.
    std::unique_ptr<SoundData> data;
    // The mode is not passed on, so stream and compressed-sample requests decode the same way as
    // others.
    r = DecodeFile(name_or_data, &data);
    if (r != FMOD_OK) return r;

    Locked locked;
    r = Open(this, HandleKind::System, &id, &locked);
    if (r != FMOD_OK) return r;
    if (!locked->initialized) return FMOD_ERR_UNINITIALIZED;
    SystemCore& core = *locked.core;
    uint32_t index;
    if (!core.freeSounds.empty()) {
        index = core.freeSounds.back();
        core.freeSounds.pop_back();
    } else {
        if (core.sounds.size() >= kMaxSlots) return FMOD_ERR_MEMORY;
        index = static_cast<uint32_t>(core.sounds.size());
        core.sounds.emplace_back();
    }
    // Taken only after any emplace_back, which may move the whole vector and invalidate earlier
    // references.
    SoundSlot& slot = core.sounds[index];
    slot.generation = NextGeneration(slot.generation);
    slot.alive = true;
    slot.mode = mode;
    slot.data = std::move(data);
    *sound = ToHandle<Sound>(HandleId{HandleKind::Sound, id.system, index, slot.generation});
    return FMOD_OK;
}

FMOD_RESULT System::playSound(Sound* sound, ChannelGroup* channelgroup, bool paused, Channel** channel) {
    if (channel) *channel = nullptr;
    if (!sound) return FMOD_ERR_INVALID_PARAM;
    HandleId id{};
    Locked locked;
    FMOD_RESULT r = Open(this, HandleKind::System, &id, &locked);
    if (r != FMOD_OK) return r;
    SystemCore& core = *locked.core;
    if (!core.initialized) return FMOD_ERR_UNINITIALIZED;

    HandleId soundId{};
    // A sound from another system is refused even if it is alive there, because its index would
    // point into the wrong core's slots.
    if (!Decode(HandleValue(sound), HandleKind::Sound, &soundId) || soundId.system != id.system)
        return FMOD_ERR_INVALID_HANDLE;
    SoundSlot* slot = FindSound(core, soundId);
    if (!slot) return FMOD_ERR_INVALID_HANDLE;

    uint32_t groupIndex = 0;
    if (channelgroup) {
        HandleId groupId{};
        if (!Decode(HandleValue(channelgroup), HandleKind::Group, &groupId) || groupId.system != id.system ||
            !FindGroup(core, groupId))
            return FMOD_ERR_INVALID_HANDLE;
        groupIndex = groupId.index;
    }

    // A free voice, or else the oldest one, which is stolen.
    Voice* target = nullptr;
    for (Voice& v : core.voices) {
        if (!v.active) {
            target = &v;
            break;
        }
        // Lower serials are older. With all voices active and serials 7, 5 and 9, the one with 5
        // is stolen; paused voices count as active too. A free voice found later in the scan still
        // wins.
        if (!target || v.serial < target->serial) target = &v;
    }
    if (target->active) {
        // Recorded so that FindVoice can tell the old handle's owner that the channel was stolen.
        target->stolenGeneration = target->generation;
        core.StopVoice(*target);
    }
    const uint32_t index = static_cast<uint32_t>(target - core.voices.data());
    const uint32_t generation = NextGeneration(target->generation);
    // Both numbers are saved before `Voice{}` wipes the slot, and then restored, so older handles
    // keep getting the right answer.
    const uint32_t stolen = target->stolenGeneration;
    Voice& v = *target;
    v = Voice{};
    v.generation = generation;
    v.stolenGeneration = stolen;
    v.active = true;
    v.serial = ++core.playSerial;
    v.group = groupIndex;
    v.sound = soundId.index;
    v.soundGeneration = soundId.generation;
    // A raw pointer, not shared ownership: Sound::release must stop the sound's voices before
    // freeing the data.
    v.data = slot->data.get();
    // The mode bits are copied here, so a later Sound::setMode affects only plays started after
    // it.
    v.loop = (slot->mode & FMOD_LOOP_NORMAL) != 0;
    v.threeD = (slot->mode & FMOD_3D) != 0;
    v.linearRolloff = (slot->mode & FMOD_3D_LINEARROLLOFF) != 0;
    v.paused = paused;
    // The factor is applied once, at the start: with a factor of 100 the defaults become 100 and
    // 1000000. A later set3DSettings does not rewrite them.
    v.minDistance = 1.0f * core.distanceFactor;
    v.maxDistance = 10000.0f * core.distanceFactor;
    // Source frames per output frame, scaled by 2^32 so that the low 32 bits hold the fraction. A
    // 22050 Hz sound on a 44100 Hz output gives 0.5, stored as 2147483648.
    v.step = static_cast<uint64_t>(
        std::llround(static_cast<double>(v.data->sampleRate) / core.outputRate * 4294967296.0));
    if (channel) *channel = ToHandle<Channel>(HandleId{HandleKind::Channel, id.system, index, generation});
    return FMOD_OK;
}

// Each output pointer may be null. Initialisation is not checked, and initialize is what stores
// the device's actual rate.
FMOD_RESULT System::getSoftwareFormat(int* samplerate, FMOD_SPEAKERMODE* speakermode, int* numrawspeakers) {
    HandleId id{};
    Locked locked;
    FMOD_RESULT r = Open(this, HandleKind::System, &id, &locked);
    if (r != FMOD_OK) return r;
    if (samplerate) *samplerate = locked->outputRate;
    if (speakermode) *speakermode = FMOD_SPEAKERMODE_STEREO;
    if (numrawspeakers) *numrawspeakers = 2;
    return FMOD_OK;
}

FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                            const FMOD_VECTOR* forward, const FMOD_VECTOR* up) {
    if (listener != 0) return FMOD_ERR_INVALID_PARAM;
    for (const FMOD_VECTOR* v : {pos, vel, forward, up})
        if (v && !Finite(*v)) return FMOD_ERR_INVALID_FLOAT;
    HandleId id{};
    Locked locked;
    FMOD_RESULT r = Open(this, HandleKind::System, &id, &locked);
    if (r != FMOD_OK) return r;
    Listener& l = locked->listener;
    // A null vector keeps the stored one, so the check below applies to the pair that will really
    // be in force, not just to the arguments.
    Vec3 f = forward ? ToVec(*forward) : l.forward;
    Vec3 u = up ? ToVec(*up) : l.up;
    // right = up x forward (left-handed: +x right, +y up, +z forward).
    Vec3 right{u.y * f.z - u.z * f.y, u.z * f.x - u.x * f.z, u.x * f.y - u.y * f.x};
    const float length = std::sqrt(right.x * right.x + right.y * right.y + right.z * right.z);
    // Parallel or zero vectors give a length near 0. Written as a negated comparison so that NaN
    // is refused as well. Nothing has been stored yet, so a refused call leaves the listener
    // unchanged.
    if (!(length > 1e-6f)) return FMOD_ERR_INVALID_VECTOR;
    if (pos) l.position = ToVec(*pos);
    if (vel) l.velocity = ToVec(*vel);
    l.forward = f;
    l.up = u;
    // Only the right vector is normalised; forward and up are stored as given. Up (0,1,0) with
    // forward (0,0,1) gives right (1,0,0).
    l.right = Vec3{right.x / length, right.y / length, right.z / length};
    return FMOD_OK;
}

// ---- ChannelControl ------------------------------------------------------------------------------

FMOD_RESULT ChannelControl::stop() {
    Control c;
    FMOD_RESULT r = OpenControl(this, &c);
    if (r != FMOD_OK) return r;
    SystemCore& core = *c.locked.core;
    if (c.voice) core.StopVoice(*c.voice);
    else StopVoicesWhere(core, [](const Voice& v, uint32_t group) { return v.group == group; }, c.groupIndex);
    return FMOD_OK;
}

FMOD_RESULT ChannelControl::setPaused(bool paused) {
    Control c;
    FMOD_RESULT r = OpenControl(this, &c);
    if (r != FMOD_OK) return r;
    // Voice and group each keep their own flag, so unpausing a group does not clear a pause set on
    // one of its channels.
    if (c.voice) c.voice->paused = paused;
    else c.group->paused = paused;
    return FMOD_OK;
}

FMOD_RESULT ChannelControl::setVolume(float volume) {
    // Only NaN and infinities are refused; other values are stored without clamping.
    if (!Finite(volume)) return FMOD_ERR_INVALID_FLOAT;
    Control c;
    FMOD_RESULT r = OpenControl(this, &c);
    if (r != FMOD_OK) return r;
    if (c.voice) c.voice->volume = volume;
    else c.group->volume = volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelControl::getVolume(float* volume) {
    if (!volume) return FMOD_ERR_INVALID_PARAM;
    *volume = 0.0f;
    Control c;
    FMOD_RESULT r = OpenControl(this, &c);
    if (r != FMOD_OK) return r;
    *volume = c.voice ? c.voice->volume : c.group->volume;
    return FMOD_OK;
}

FMOD_RESULT ChannelControl::setMute(bool mute) {
    Control c;
    FMOD_RESULT r = OpenControl(this, &c);
    if (r != FMOD_OK) return r;
    if (c.voice) c.voice->muted = mute;
    else c.group->muted = mute;
    return FMOD_OK;
}

FMOD_RESULT ChannelControl::getDSPClock(unsigned long long* dspclock, unsigned long long* parentclock) {
    if (dspclock) *dspclock = 0;
    if (parentclock) *parentclock = 0;
    Control c;
    FMOD_RESULT r = OpenControl(this, &c);
    if (r != FMOD_OK) return r;
    // One clock drives the whole mix: a channel's, its group's and the master's are the same.
    if (dspclock) *dspclock = c.locked->clock;
    if (parentclock) *parentclock = c.locked->clock;
    return FMOD_OK;
}

FMOD_RESULT ChannelControl::addFadePoint(unsigned long long dspclock, float volume) {
    if (!Finite(volume)) return FMOD_ERR_INVALID_FLOAT;
    Control c;
    FMOD_RESULT r = OpenControl(this, &c);
    if (r != FMOD_OK) return r;
    // The fade belongs to either the voice or the group, and Add decides whether the point is
    // accepted.
    return (c.voice ? c.voice->fade : c.group->fade).Add(dspclock, volume);
}

FMOD_RESULT ChannelControl::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                            const FMOD_VECTOR* alt_pan_pos) {
    if (alt_pan_pos) return FMOD_ERR_UNSUPPORTED;
    if ((pos && !Finite(*pos)) || (vel && !Finite(*vel))) return FMOD_ERR_INVALID_FLOAT;
    Control c;
    FMOD_RESULT r = OpenControl(this, &c);
    if (r != FMOD_OK) return r;
    // Groups have no position, so a group handle gets the same error as a 2D channel.
    if (!c.voice || !c.voice->threeD) return FMOD_ERR_NEEDS3D;
    // A null position or velocity leaves the stored value as it was.
    if (pos) c.voice->position = ToVec(*pos);
    if (vel) c.voice->velocity = ToVec(*vel);
    return FMOD_OK;
}

FMOD_RESULT ChannelControl::set3DMinMaxDistance(float mindistance, float maxdistance) {
    if (!Finite(mindistance) || !Finite(maxdistance)) return FMOD_ERR_INVALID_FLOAT;
    if (mindistance < 0.0f || maxdistance < mindistance) return FMOD_ERR_INVALID_PARAM;
    Control c;
    FMOD_RESULT r = OpenControl(this, &c);
    if (r != FMOD_OK) return r;
    if (!c.voice || !c.voice->threeD) return FMOD_ERR_NEEDS3D;
    c.voice->minDistance = mindistance;
    c.voice->maxDistance = maxdistance;
    return FMOD_OK;
}

// ---- Channel, ChannelGroup, Sound ----------------------------------------------------------------

FMOD_RESULT Channel::getCurrentSound(Sound** sound) {
    if (!sound) return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    HandleId id{};
    Locked locked;
    FMOD_RESULT r = Open(this, HandleKind::Channel, &id, &locked);
    if (r != FMOD_OK) return r;
    Voice* voice = nullptr;
    r = FindVoice(*locked.core, id, &voice);
    if (r != FMOD_OK) return r;
    *sound = ToHandle<Sound>(HandleId{HandleKind::Sound, id.system, voice->sound, voice->soundGeneration});
    return FMOD_OK;
}

FMOD_RESULT ChannelGroup::release() {
    HandleId id{};
    Locked locked;
    FMOD_RESULT r = Open(this, HandleKind::Group, &id, &locked);
    if (r != FMOD_OK) return r;
    SystemCore& core = *locked.core;
    Group* group = FindGroup(core, id);
    if (!group) return FMOD_ERR_INVALID_HANDLE;
    // Must come before the slot is freed; otherwise voices would keep the index and end up in
    // whichever group takes it next.
    StopVoicesWhere(core, [](const Voice& v, uint32_t index) { return v.group == index; }, id.index);
    // The generation survives the reset so that createChannelGroup can advance it for the next
    // owner.
    const uint32_t generation = group->generation;
    *group = Group{};
    group->generation = generation;
    core.freeGroups.push_back(id.index);
    return FMOD_OK;
}

FMOD_RESULT Sound::setMode(FMOD_MODE mode) {
    FMOD_RESULT r = CheckMode(mode);
    if (r != FMOD_OK) return r;
    HandleId id{};
    Locked locked;
    r = Open(this, HandleKind::Sound, &id, &locked);
    if (r != FMOD_OK) return r;
    SoundSlot* slot = FindSound(*locked.core, id);
    if (!slot) return FMOD_ERR_INVALID_HANDLE;
    slot->mode = mode;
    return FMOD_OK;
}

FMOD_RESULT Sound::release() {
    HandleId id{};
    Locked locked;
    FMOD_RESULT r = Open(this, HandleKind::Sound, &id, &locked);
    if (r != FMOD_OK) return r;
    SystemCore& core = *locked.core;
    SoundSlot* slot = FindSound(core, id);
    if (!slot) return FMOD_ERR_INVALID_HANDLE;
    // Matching by index alone is enough: a slot is freed only after its voices are stopped, so no
    // active voice can belong to an earlier sound in it.
    StopVoicesWhere(core, [](const Voice& v, uint32_t index) { return v.sound == index; }, id.index);
    slot->alive = false;
    slot->data.reset();
    core.freeSounds.push_back(id.index);
    return FMOD_OK;
}

} // namespace FMOD

// ---- Test seams ----------------------------------------------------------------------------------

namespace VeltraSound {

// Any failure to open the handle is reported as None, the same as a system without an output.
OutputKind GetOutputKind(FMOD::System* system) {
    HandleId id{};
    Locked locked;
    if (Open(system, HandleKind::System, &id, &locked) != FMOD_OK) return OutputKind::None;
    if (!locked->initialized || !locked->output) return OutputKind::None;
    return locked->output->Kind();
}

// Mixes on the calling thread with the mutex held, and only for the manual output; the other kinds
// get FMOD_ERR_BADCOMMAND.
FMOD_RESULT AdvanceManualOutput(FMOD::System* system, unsigned int frames, std::vector<float>* mixed) {
    HandleId id{};
    Locked locked;
    FMOD_RESULT r = Open(system, HandleKind::System, &id, &locked);
    if (r != FMOD_OK) return r;
    if (!locked->initialized) return FMOD_ERR_UNINITIALIZED;
    if (locked->output->Kind() != OutputKind::NullManual) return FMOD_ERR_BADCOMMAND;
    std::vector<float> scratch;
    std::vector<float>& out = mixed ? *mixed : scratch;
    // Two floats per frame, left and right interleaved. A caller's vector is resized to fit,
    // whatever it held.
    out.resize(2 * static_cast<size_t>(frames));
    // In device-sized blocks, as a device would ask for them.
    constexpr unsigned int kBlock = 4096;
    // For 10000 frames this mixes 4096, 4096 and 1808, starting at floats 0, 8192 and 16384. With
    // 0 frames it mixes nothing.
    for (unsigned int done = 0; done < frames; done += kBlock)
        locked->Mix(out.data() + 2 * static_cast<size_t>(done), std::min(kBlock, frames - done));
    return FMOD_OK;
}

} // namespace VeltraSound

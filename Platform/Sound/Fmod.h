#pragma once
// Our own sound layer with FMOD's low-level interface: the types, constants, result codes and the
// operations the audio code calls, so that code reads as it would against FMOD.
//
// Objects are handles, as in FMOD: an FMOD::Channel*, FMOD::ChannelGroup*, FMOD::Sound* or
// FMOD::System* is an encoded id (system, slot, generation), never a pointer to freed memory. A handle
// whose object has ended (a finished or stopped channel, a released group or sound, a released system)
// stays safe to call: every call on it fails with FMOD_ERR_INVALID_HANDLE (FMOD_ERR_CHANNEL_STOLEN
// for a channel whose voice was taken by a newer play). Never dereference or delete a handle.
//
// All calls are thread-safe; the mixer runs on the output device's own thread.

#include <cstdint>

// Result codes: 0 is success, every other value a failure.
enum FMOD_RESULT {
    FMOD_OK = 0,
    FMOD_ERR_BADCOMMAND,
    FMOD_ERR_CHANNEL_ALLOC,
    FMOD_ERR_CHANNEL_STOLEN,
    FMOD_ERR_DMA,
    FMOD_ERR_DSP_CONNECTION,
    FMOD_ERR_DSP_DONTPROCESS,
    FMOD_ERR_DSP_FORMAT,
    FMOD_ERR_DSP_INUSE,
    FMOD_ERR_DSP_NOTFOUND,
    FMOD_ERR_DSP_RESERVED,
    FMOD_ERR_DSP_SILENCE,
    FMOD_ERR_DSP_TYPE,
    FMOD_ERR_FILE_BAD, // 13: the file could not be loaded; no sound was created
    FMOD_ERR_FILE_COULDNOTSEEK,
    FMOD_ERR_FILE_DISKEJECTED,
    FMOD_ERR_FILE_EOF,
    FMOD_ERR_FILE_ENDOFDATA,
    FMOD_ERR_FILE_NOTFOUND,
    FMOD_ERR_FORMAT,
    FMOD_ERR_HEADER_MISMATCH,
    FMOD_ERR_HTTP,
    FMOD_ERR_HTTP_ACCESS,
    FMOD_ERR_HTTP_PROXY_AUTH,
    FMOD_ERR_HTTP_SERVER_ERROR,
    FMOD_ERR_HTTP_TIMEOUT,
    FMOD_ERR_INITIALIZATION,
    FMOD_ERR_INITIALIZED,
    FMOD_ERR_INTERNAL,
    FMOD_ERR_INVALID_FLOAT,
    FMOD_ERR_INVALID_HANDLE,
    FMOD_ERR_INVALID_PARAM,
    FMOD_ERR_INVALID_POSITION,
    FMOD_ERR_INVALID_SPEAKER,
    FMOD_ERR_INVALID_SYNCPOINT,
    FMOD_ERR_INVALID_THREAD,
    FMOD_ERR_INVALID_VECTOR,
    FMOD_ERR_MAXAUDIBLE,
    FMOD_ERR_MEMORY,
    FMOD_ERR_MEMORY_CANTPOINT,
    FMOD_ERR_NEEDS3D,
    FMOD_ERR_NEEDSHARDWARE,
    FMOD_ERR_NET_CONNECT,
    FMOD_ERR_NET_SOCKET_ERROR,
    FMOD_ERR_NET_URL,
    FMOD_ERR_NET_WOULD_BLOCK,
    FMOD_ERR_NOTREADY,
    FMOD_ERR_OUTPUT_ALLOCATED,
    FMOD_ERR_OUTPUT_CREATEBUFFER,
    FMOD_ERR_OUTPUT_DRIVERCALL,
    FMOD_ERR_OUTPUT_FORMAT,
    FMOD_ERR_OUTPUT_INIT,
    FMOD_ERR_OUTPUT_NODRIVERS,
    FMOD_ERR_PLUGIN,
    FMOD_ERR_PLUGIN_MISSING,
    FMOD_ERR_PLUGIN_RESOURCE,
    FMOD_ERR_PLUGIN_VERSION,
    FMOD_ERR_RECORD,
    FMOD_ERR_REVERB_CHANNELGROUP,
    FMOD_ERR_REVERB_INSTANCE,
    FMOD_ERR_SUBSOUNDS,
    FMOD_ERR_SUBSOUND_ALLOCATED,
    FMOD_ERR_SUBSOUND_CANTMOVE,
    FMOD_ERR_TAGNOTFOUND,
    FMOD_ERR_TOOMANYCHANNELS,
    FMOD_ERR_TRUNCATED,
    FMOD_ERR_UNIMPLEMENTED,
    FMOD_ERR_UNINITIALIZED,
    FMOD_ERR_UNSUPPORTED,
    FMOD_ERR_VERSION,
    FMOD_ERR_EVENT_ALREADY_LOADED,
    FMOD_ERR_EVENT_LIVEUPDATE_BUSY,
    FMOD_ERR_EVENT_LIVEUPDATE_MISMATCH,
    FMOD_ERR_EVENT_LIVEUPDATE_TIMEOUT,
    FMOD_ERR_EVENT_NOTFOUND,
    FMOD_ERR_STUDIO_UNINITIALIZED,
    FMOD_ERR_STUDIO_NOT_LOADED,
    FMOD_ERR_INVALID_STRING,
    FMOD_ERR_ALREADY_LOCKED,
    FMOD_ERR_NOT_LOCKED,
    FMOD_ERR_RECORD_DISCONNECTED,
    FMOD_ERR_TOOMANYSAMPLES, // 81
};

// A short description of a result code ("Unknown result code." outside 0 to 81).
const char* FMOD_ErrorString(FMOD_RESULT result);

// The header version the engine is built against (1.09.08).
constexpr unsigned int FMOD_VERSION = 0x00010908;

// Sound modes, combined bitwise.
typedef unsigned int FMOD_MODE;
constexpr FMOD_MODE FMOD_DEFAULT = 0x0; // same as FMOD_LOOP_OFF | FMOD_2D
constexpr FMOD_MODE FMOD_LOOP_OFF = 0x1;
constexpr FMOD_MODE FMOD_LOOP_NORMAL = 0x2;
constexpr FMOD_MODE FMOD_2D = 0x8;
constexpr FMOD_MODE FMOD_3D = 0x10;
constexpr FMOD_MODE FMOD_CREATESTREAM = 0x80;
constexpr FMOD_MODE FMOD_CREATECOMPRESSEDSAMPLE = 0x200;
constexpr FMOD_MODE FMOD_3D_WORLDRELATIVE = 0x80000;
constexpr FMOD_MODE FMOD_3D_LINEARROLLOFF = 0x200000;

// Initialisation flags.
typedef unsigned int FMOD_INITFLAGS;
constexpr FMOD_INITFLAGS FMOD_INIT_PROFILE_ENABLE = 0x10000;
typedef unsigned int FMOD_STUDIO_INITFLAGS;
constexpr FMOD_STUDIO_INITFLAGS FMOD_STUDIO_INIT_LIVEUPDATE = 0x1;

// The mixer's output layout, as getSoftwareFormat reports it; the mixer always mixes stereo.
enum FMOD_SPEAKERMODE {
    FMOD_SPEAKERMODE_DEFAULT,
    FMOD_SPEAKERMODE_RAW,
    FMOD_SPEAKERMODE_MONO,
    FMOD_SPEAKERMODE_STEREO,
};

struct FMOD_VECTOR {
    float x;
    float y;
    float z;
};

// Extra creation info is not supported: createSound takes null.
struct FMOD_CREATESOUNDEXINFO;

namespace FMOD {

class Sound;
class Channel;
class ChannelGroup;

// The low-level system, reached through Studio::System::getLowLevelSystem.
class System {
public:
    // (dopplerscale, distancefactor, rolloffscale); rolloffscale scales the inverse roll-off.
    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    // A group under the master group; on failure *channelgroup is null.
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
    // Decodes the whole file (wav, ogg, mp3 and anything else libsndfile reads); exinfo must be null.
    // On failure *sound is null: FMOD_ERR_FILE_NOTFOUND, FMOD_ERR_FORMAT or FMOD_ERR_FILE_BAD.
    FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo,
                            Sound** sound);
    // Starts a channel; a null group means the master group. When every voice is busy the oldest
    // channel is stolen. The channel takes the sound's mode as it is at this call.
    FMOD_RESULT playSound(Sound* sound, ChannelGroup* channelgroup, bool paused, Channel** channel);
    FMOD_RESULT getSoftwareFormat(int* samplerate, FMOD_SPEAKERMODE* speakermode, int* numrawspeakers);
    // Listener 0 only. Null arguments keep their current value; forward and up must be non-zero and
    // not parallel (FMOD_ERR_INVALID_VECTOR otherwise, nothing changes).
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                        const FMOD_VECTOR* forward, const FMOD_VECTOR* up);

    System() = delete;
    System(const System&) = delete;
    System& operator=(const System&) = delete;
};

// What channels and channel groups share.
class ChannelControl {
public:
    FMOD_RESULT stop();
    FMOD_RESULT setPaused(bool paused);
    // The volume that fade points multiply; getVolume reports it without the fade.
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setMute(bool mute);
    // Both clocks count output samples since the system was initialised.
    FMOD_RESULT getDSPClock(unsigned long long* dspclock, unsigned long long* parentclock);
    // Fade points form a volume envelope on the parent clock, linear between points. Before the first
    // point it holds the first volume, after the last point the last volume.
    FMOD_RESULT addFadePoint(unsigned long long dspclock, float volume);
    // Channels only, and only 3D ones (FMOD_ERR_NEEDS3D otherwise). Velocity is stored, not used.
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel,
                                const FMOD_VECTOR* alt_pan_pos = nullptr);
    FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);

    ChannelControl() = delete;
    ChannelControl(const ChannelControl&) = delete;
    ChannelControl& operator=(const ChannelControl&) = delete;
};

class Channel : public ChannelControl {
public:
    // Fails once the channel has ended (finished, stopped, stolen or its sound released).
    FMOD_RESULT getCurrentSound(Sound** sound);
};

class ChannelGroup : public ChannelControl {
public:
    // Stops every channel in the group; the handle is dead afterwards.
    FMOD_RESULT release();
};

class Sound {
public:
    // The mode the next plays use: loop, 2D/3D, roll-off. Stream and compressed-sample bits are
    // accepted; every sound is decoded into memory when it is created.
    FMOD_RESULT setMode(FMOD_MODE mode);
    // Stops every channel playing the sound and frees it.
    FMOD_RESULT release();

    Sound() = delete;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;
};

} // namespace FMOD

// Names and short descriptions of the result codes.
#include "Platform/Sound/Fmod.h"
#include "Platform/Sound/SoundOutput.h"

namespace {

// Turns a result code into text by using the code as an index into one constant table. Find does
// the range check and hands back a row or null; the two public functions differ only in the column
// they return and in their fallback text for a null row. Nothing here changes at run time, so
// calls from several threads need no lock. The table depends on the numbering of the result codes,
// and compile-time checks guard part of that dependency.
struct ResultText {
    // Both members point to string literals, which live as long as the program, so a caller may
    // keep a returned pointer and must not free it.
    const char* name;
    const char* description;
};

// The position of a row is its code: no row stores its number. Row 0 is FMOD_OK and row 3 is
// FMOD_ERR_CHANNEL_STOLEN, so a row added, removed or moved here must follow the same change in
// the FMOD_RESULT values.
constexpr ResultText kResults[] = {
    {"FMOD_OK", "No errors."},
    {"FMOD_ERR_BADCOMMAND", "The call is not allowed on this object."},
    {"FMOD_ERR_CHANNEL_ALLOC", "No channel could be allocated."},
    {"FMOD_ERR_CHANNEL_STOLEN", "The channel was stolen by a newer play."},
    {"FMOD_ERR_DMA", "A DMA failure occurred."},
    {"FMOD_ERR_DSP_CONNECTION", "A DSP connection failed."},
    {"FMOD_ERR_DSP_DONTPROCESS", "The DSP asked not to be processed."},
    {"FMOD_ERR_DSP_FORMAT", "A DSP format is not supported."},
    {"FMOD_ERR_DSP_INUSE", "The DSP is already in use."},
    {"FMOD_ERR_DSP_NOTFOUND", "The DSP was not found."},
    {"FMOD_ERR_DSP_RESERVED", "The DSP is reserved."},
    {"FMOD_ERR_DSP_SILENCE", "The DSP produced silence."},
    {"FMOD_ERR_DSP_TYPE", "The DSP type is not valid here."},
    {"FMOD_ERR_FILE_BAD", "Error loading file; no sound was created."},
    {"FMOD_ERR_FILE_COULDNOTSEEK", "The file could not be seeked."},
    {"FMOD_ERR_FILE_DISKEJECTED", "The disk holding the file was removed."},
    {"FMOD_ERR_FILE_EOF", "The end of the file was reached unexpectedly."},
    {"FMOD_ERR_FILE_ENDOFDATA", "The end of the data was reached."},
    {"FMOD_ERR_FILE_NOTFOUND", "The file was not found."},
    {"FMOD_ERR_FORMAT", "The file is not in a format that can be decoded."},
    {"FMOD_ERR_HEADER_MISMATCH", "The header version does not match the library."},
    {"FMOD_ERR_HTTP", "An HTTP error occurred."},
    {"FMOD_ERR_HTTP_ACCESS", "HTTP access was denied."},
    {"FMOD_ERR_HTTP_PROXY_AUTH", "The HTTP proxy needs authentication."},
    {"FMOD_ERR_HTTP_SERVER_ERROR", "The HTTP server reported an error."},
    {"FMOD_ERR_HTTP_TIMEOUT", "An HTTP request timed out."},
    {"FMOD_ERR_INITIALIZATION", "The system is not initialised for this call."},
    {"FMOD_ERR_INITIALIZED", "The system is already initialised."},
    {"FMOD_ERR_INTERNAL", "An internal error occurred."},
    {"FMOD_ERR_INVALID_FLOAT", "A float argument is not a finite number."},
    {"FMOD_ERR_INVALID_HANDLE", "The handle is not valid (its object has ended)."},
    {"FMOD_ERR_INVALID_PARAM", "An argument is not valid."},
    {"FMOD_ERR_INVALID_POSITION", "The position is not valid."},
    {"FMOD_ERR_INVALID_SPEAKER", "The speaker is not valid."},
    {"FMOD_ERR_INVALID_SYNCPOINT", "The sync point is not valid."},
    {"FMOD_ERR_INVALID_THREAD", "The call came from a thread it may not come from."},
    {"FMOD_ERR_INVALID_VECTOR", "A vector is zero or the orientation vectors are parallel."},
    {"FMOD_ERR_MAXAUDIBLE", "Too many sounds of this kind are audible."},
    {"FMOD_ERR_MEMORY", "Out of memory or out of slots."},
    {"FMOD_ERR_MEMORY_CANTPOINT", "Memory cannot be pointed to."},
    {"FMOD_ERR_NEEDS3D", "The call needs a 3D channel."},
    {"FMOD_ERR_NEEDSHARDWARE", "The call needs hardware support."},
    {"FMOD_ERR_NET_CONNECT", "A network connection failed."},
    {"FMOD_ERR_NET_SOCKET_ERROR", "A socket error occurred."},
    {"FMOD_ERR_NET_URL", "The URL is not valid."},
    {"FMOD_ERR_NET_WOULD_BLOCK", "The network operation would block."},
    {"FMOD_ERR_NOTREADY", "The object is not ready yet."},
    {"FMOD_ERR_OUTPUT_ALLOCATED", "The output device is already in use."},
    {"FMOD_ERR_OUTPUT_CREATEBUFFER", "The output buffer could not be created."},
    {"FMOD_ERR_OUTPUT_DRIVERCALL", "A call to the output driver failed."},
    {"FMOD_ERR_OUTPUT_FORMAT", "The output format is not supported."},
    {"FMOD_ERR_OUTPUT_INIT", "The output could not be initialised."},
    {"FMOD_ERR_OUTPUT_NODRIVERS", "There is no output driver."},
    {"FMOD_ERR_PLUGIN", "A plug-in failed."},
    {"FMOD_ERR_PLUGIN_MISSING", "A plug-in is missing."},
    {"FMOD_ERR_PLUGIN_RESOURCE", "A plug-in resource is missing."},
    {"FMOD_ERR_PLUGIN_VERSION", "A plug-in has the wrong version."},
    {"FMOD_ERR_RECORD", "Recording failed."},
    {"FMOD_ERR_REVERB_CHANNELGROUP", "Reverb is not available on this group."},
    {"FMOD_ERR_REVERB_INSTANCE", "The reverb instance is not valid."},
    {"FMOD_ERR_SUBSOUNDS", "The call does not apply to sub-sounds."},
    {"FMOD_ERR_SUBSOUND_ALLOCATED", "The sub-sound is already in use."},
    {"FMOD_ERR_SUBSOUND_CANTMOVE", "The sub-sound cannot be moved."},
    {"FMOD_ERR_TAGNOTFOUND", "The tag was not found."},
    {"FMOD_ERR_TOOMANYCHANNELS", "Too many channels were asked for."},
    {"FMOD_ERR_TRUNCATED", "The text was truncated."},
    {"FMOD_ERR_UNIMPLEMENTED", "The call is not implemented."},
    {"FMOD_ERR_UNINITIALIZED", "The system is not initialised."},
    {"FMOD_ERR_UNSUPPORTED", "The call is not supported."},
    {"FMOD_ERR_VERSION", "The version does not match."},
    {"FMOD_ERR_EVENT_ALREADY_LOADED", "The bank is already loaded."},
    {"FMOD_ERR_EVENT_LIVEUPDATE_BUSY", "Live update is busy."},
    {"FMOD_ERR_EVENT_LIVEUPDATE_MISMATCH", "Live update versions do not match."},
    {"FMOD_ERR_EVENT_LIVEUPDATE_TIMEOUT", "Live update timed out."},
    {"FMOD_ERR_EVENT_NOTFOUND", "The event was not found."},
    {"FMOD_ERR_STUDIO_UNINITIALIZED", "The Studio system is not initialised."},
    {"FMOD_ERR_STUDIO_NOT_LOADED", "The Studio object is not loaded."},
    {"FMOD_ERR_INVALID_STRING", "The string is not valid."},
    {"FMOD_ERR_ALREADY_LOCKED", "The object is already locked."},
    {"FMOD_ERR_NOT_LOCKED", "The object is not locked."},
    {"FMOD_ERR_RECORD_DISCONNECTED", "The recording device was disconnected."},
    {"FMOD_ERR_TOOMANYSAMPLES", "Too many samples were asked for."},
};

// Codes start at 0, so the count must be the last code plus one: 81 + 1 = 82 rows. A forgotten or
// surplus row stops the build, but two rows swapped with each other would still pass.
static_assert(sizeof(kResults) / sizeof(kResults[0]) == FMOD_ERR_TOOMANYSAMPLES + 1,
              "one text per result code");
// Pins the numbers of an early, a middle and the last code. If a code were inserted into the
// enumeration before one of them, its value would shift and the build would stop, even if the row
// count had been adjusted to match.
static_assert(FMOD_ERR_FILE_BAD == 13 && FMOD_ERR_INVALID_HANDLE == 30 && FMOD_ERR_TOOMANYSAMPLES == 81);

// Returns null for a code outside the table, and both callers replace that null with a fixed text.
const ResultText* Find(FMOD_RESULT result) {
    int code = static_cast<int>(result);
    // The value may have been cast from any integer, so both ends are checked before it is used as
    // an index: -1 and 82 give null, while 81 still gives the last row.
    if (code < 0 || code > FMOD_ERR_TOOMANYSAMPLES) return nullptr;
    return &kResults[code];
}

} // namespace

// Never returns null, so the result can go straight into a log format.
const char* FMOD_ErrorString(FMOD_RESULT result) {
    const ResultText* text = Find(result);
    return text ? text->description : "Unknown result code.";
}

namespace VeltraSound {

// Gives the identifier rather than the sentence: code 30 yields "FMOD_ERR_INVALID_HANDLE". An
// unknown code yields a name that matches no row in the table.
const char* ResultName(FMOD_RESULT result) {
    const ResultText* text = Find(result);
    return text ? text->name : "FMOD_RESULT_UNKNOWN";
}

} // namespace VeltraSound

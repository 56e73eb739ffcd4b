// Decodes sound files into memory with libsndfile (wav, ogg, mp3 and the other formats it reads).
#include <sndfile.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "Platform/Sound/SoundCore.h"

namespace VeltraSound::Detail {

namespace {

// About 100 minutes at 44.1 kHz; keeps the 32.32 cursor and the memory in bounds.
constexpr sf_count_t kMaxFrames = sf_count_t(1) << 28;
// Samples are converted chunk by chunk, so the whole file never sits in memory as floats.
constexpr sf_count_t kChunkFrames = 4096;

int16_t ToSample(float x) {
    if (!(x == x)) return 0; // NaN from a broken decoder
    // Full scale is 32768, so 0.5 becomes 16384, -1.0 becomes -32768 and 1.0 is cut to 32767. The
    // clamp must come before the cast, as converting an out-of-range float to an integer is
    // undefined.
    float scaled = std::nearbyint(x * 32768.0f);
    return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

struct FileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

} // namespace

// `out` is set only on success. On every error it keeps its old value.
FMOD_RESULT DecodeFile(const char* path, std::unique_ptr<SoundData>* out) {
    struct stat st {};
    if (stat(path, &st) != 0) return FMOD_ERR_FILE_NOTFOUND;
    if (!S_ISREG(st.st_mode)) return FMOD_ERR_FILE_BAD;

    SF_INFO info{};
    std::unique_ptr<SNDFILE, FileCloser> file(sf_open(path, SFM_READ, &info));
    if (!file) {
        // There is no file object after a failed open, so the reason is read from the library's
        // global error.
        switch (sf_error(nullptr)) {
        case SF_ERR_UNRECOGNISED_FORMAT:
        case SF_ERR_MALFORMED_FILE:
        case SF_ERR_UNSUPPORTED_ENCODING: return FMOD_ERR_FORMAT;
        default: return FMOD_ERR_FILE_BAD;
        }
    }
    // The channel limit also bounds the chunk buffer: 256 channels times 4096 frames is about a
    // million floats.
    if (info.channels < 1 || info.channels > 256 || info.samplerate < 1000 || info.samplerate > 384000)
        return FMOD_ERR_FORMAT;

    auto data = std::make_unique<SoundData>();
    const int inChannels = info.channels;
    data->channels = inChannels == 1 ? 1 : 2;
    data->sampleRate = info.samplerate;
    // The header's frame count only sizes the reservation. The real length is what the reads
    // deliver.
    if (info.frames > 0 && info.frames <= kMaxFrames)
        data->samples.reserve(static_cast<size_t>(info.frames) * data->channels);

    std::vector<float> chunk(static_cast<size_t>(kChunkFrames) * inChannels);
    sf_count_t total = 0;
    for (;;) {
        sf_count_t got = sf_readf_float(file.get(), chunk.data(), kChunkFrames);
        if (got <= 0) break;
        total += got;
        // Checked before the chunk is appended, so the samples never grow past the limit.
        if (total > kMaxFrames) return FMOD_ERR_MEMORY;
        for (sf_count_t f = 0; f < got; ++f) {
            const float* frame = &chunk[static_cast<size_t>(f) * inChannels];
            if (inChannels <= 2) {
                for (int c = 0; c < inChannels; ++c) data->samples.push_back(ToSample(frame[c]));
                continue;
            }
            // Fold into stereo: even channels to the left, odd ones to the right.
            float left = 0.0f, right = 0.0f;
            int leftCount = 0, rightCount = 0;
            for (int c = 0; c < inChannels; ++c) {
                if (c % 2 == 0) left += frame[c], ++leftCount;
                else right += frame[c], ++rightCount;
            }
            // Averaging keeps the sum in range. With five channels, left is the mean of 0, 2 and
            // 4, and right of 1 and 3.
            data->samples.push_back(ToSample(left / leftCount));
            data->samples.push_back(ToSample(right / rightCount));
        }
    }
    // The read loop ends the same way at the end of the file and on an error, so the two are told
    // apart here.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR) return FMOD_ERR_FILE_BAD;
    data->frames = static_cast<uint32_t>(total);
    *out = std::move(data);
    return FMOD_OK;
}

} // namespace VeltraSound::Detail

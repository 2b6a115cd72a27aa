/*
 * Turns WAV or AIFF sound and MIDI files into media streams. Sound runs through a fixed chain:
 * header, mono 16-bit samples, one of three rates, then a PCM session fed piece by piece and
 * drained as it goes; the coded sound is finally mixed by itself. MIDI needs a single coder call.
 * Failures leave as exceptions, CompressorError for refused input and bad_alloc for lack of
 * memory.
 */
#include "compressor.h"

#include "pcm_encoder_session.h"
#include "sound_headers.h"
#include "vqae400_exports.h"

#include <cstring>

namespace vqkez {

namespace {

using mediatools::PcmEncoderOptions;
using mediatools::SoundFormatInfo;

// Mono 16-bit samples of the source: stereo (or more) channels averaged.
CountedVector<int16_t> ReadSamples(const uint8_t* data, size_t length, bool aiff,
                                   uint32_t dataOffset, const SoundFormatInfo& info) {
    size_t bytes = length > dataOffset ? length - dataOffset : 0;
    // The declared data size caps the bytes, so chunks behind the sound are not read as samples; a
    // file shorter than declared gives what it has.
    if (info.dataSize < bytes)
        bytes = info.dataSize;
    size_t width = info.bitsPerSample / 8, channels = info.channels;
    size_t frameBytes = width * channels;
    // The division drops a trailing part of a frame. frameBytes cannot be zero, since
    // CompressAudio refuses zero channels and widths other than 8 and 16 bits first.
    CountedVector<int16_t> out(bytes / frameBytes);
    const uint8_t* at = data + dataOffset;
    for (size_t i = 0; i < out.size(); ++i, at += frameBytes) {
        int64_t sum = 0;
        for (size_t c = 0; c < channels; ++c) {
            const uint8_t* s = at + c * width;
            // 8-bit WAV is unsigned around 128 and 8-bit AIFF signed, so a WAV byte of 255 gives
            // 127 * 256 = 32512. 16-bit samples are big-endian in AIFF, little-endian in WAV.
            int v;
            if (width == 1)
                v = aiff ? int(int8_t(s[0])) * 256 : (int(s[0]) - 128) * 256;
            else
                v = aiff ? int16_t(s[0] << 8 | s[1]) : int16_t(s[0] | s[1] << 8);
            sum += v;
        }
        out[i] = int16_t(sum / int64_t(channels));
    }
    return out;
}

// Linear resampling from one rate to another.
CountedVector<int16_t> Resample(const CountedVector<int16_t>& in, uint32_t from, uint32_t to) {
    if (from == to || in.empty())
        return in;
    size_t count = size_t(uint64_t(in.size()) * to / from);
    CountedVector<int16_t> out(count);
    for (size_t i = 0; i < count; ++i) {
        // From 48000 to 22050, output 1 sits at about 2.18: in[2] plus 0.18 of the step to in[3].
        // The last input sample has no right neighbour and is held.
        double pos = double(i) * from / to;
        size_t a = size_t(pos);
        size_t b = a + 1 < in.size() ? a + 1 : a;
        double f = pos - double(a);
        out[i] = int16_t(in[a] + (in[b] - in[a]) * f);
    }
    return out;
}

void Drain(void* session, Bytes& out) {
    uint8_t buffer[16384];
    for (;;) {
        uint32_t copied = 0;
        VqAEPCMGetXrt(session, buffer, sizeof buffer, &copied);
        if (copied == 0)
            return;
        out.insert(out.end(), buffer, buffer + copied);
    }
}

// Frees the PCM session on every way out of CompressAudio, the throws included.
struct Session {
    void* handle = nullptr;
    ~Session() { VqAEPCMFree(handle); }
};

} // namespace

Bytes CompressAudio(const uint8_t* data, size_t length, const VqmAudioParams& p) {
    if (length > UINT32_MAX)
        throw CompressorError{VQM_ERR_SOUND};
    SoundFormatInfo info;
    uint32_t dataOffset = 0;
    bool aiff = length >= 4 && std::memcmp(data, "FORM", 4) == 0;
    int rc = aiff ? VqAEReadAIFFHeader(data, uint32_t(length), &dataOffset, &info, sizeof info)
                  : VqAEReadWAVHeader(data, uint32_t(length), &dataOffset, &info, sizeof info);
    if (rc != 0 || info.compressionCode != 0 || info.channels == 0 ||
        (info.bitsPerSample != 8 && info.bitsPerSample != 16) || info.sampleRate == 0)
        throw CompressorError{VQM_ERR_SOUND};
    CountedVector<int16_t> samples = ReadSamples(data, length, aiff, dataOffset, info);
    // The highest of the three rates not above the source's: 44100 gives 22050 and 16000 gives
    // 11025. Sources below 11025 all go to 8000, so 6000 is raised.
    uint32_t rate = info.sampleRate >= 22050 ? 22050 : info.sampleRate >= 11025 ? 11025 : 8000;
    samples = Resample(samples, info.sampleRate, rate);

    SoundFormatInfo mono;
    mono.formatTag = 1;
    mono.channels = 1;
    mono.sampleRate = rate;
    mono.bytesPerSecond = rate * 2;
    mono.blockAlign = 2;
    mono.bitsPerSample = 16;
    mono.dataSize = uint32_t(samples.size() * 2);
    PcmEncoderOptions options;
    options.quality = p.valueA;
    options.mode = p.option;
    options.secondQuality = p.valueB;
    options.headerKind = 2;
    options.convert = 1;
    Session session;
    rc = VqAEPCMInitCompress(&session.handle, &mono, sizeof mono, &options, sizeof options);
    if (rc == 9693)
        throw std::bad_alloc();
    if (rc != 0)
        throw CompressorError{VQM_ERR_SOUND};
    Bytes sound;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(samples.data());
    size_t left = samples.size() * 2;
    while (left > 0) {
        uint32_t consumed = 0, ready = 0;
        // The session may take less than the 65536 bytes offered; in and left move by what it
        // consumed, so the rest is offered again after the drain.
        rc = VqAEPCMInput(session.handle, in, uint32_t(left > 65536 ? 65536 : left), &consumed,
                          &ready);
        if (rc != 0)
            throw CompressorError{VQM_ERR_SOUND};
        in += consumed;
        left -= consumed;
        Drain(session.handle, sound);
    }
    // A flush that fails is tried up to four times, with the output drained in between; only the
    // last status decides.
    for (int tries = 0; tries < 4; ++tries) {
        uint32_t ready = 0;
        rc = VqAEPCMFlush(session.handle, &ready);
        Drain(session.handle, sound);
        if (rc == 0)
            break;
    }
    if (rc != 0)
        throw CompressorError{VQM_ERR_SOUND};
    // Mixed alone, so that the information block carries the durations.
    Bytes out(sound.size() + sound.size() / 2 + 4096);
    // The buffer has one and a half times the sound plus 4096 bytes, 19096 for 10000; the resize
    // below cuts it to what was written.
    uint32_t outLength = 0;
    rc = VqAEMix(nullptr, 0, sound.data(), uint32_t(sound.size()), nullptr, 0, nullptr, 0,
                 out.data(), uint32_t(out.size()), &outLength);
    if (rc == 9693)
        throw std::bad_alloc();
    if (rc != 0)
        throw CompressorError{VQM_ERR_SOUND};
    out.resize(outLength);
    return out;
}

Bytes CompressMidi(const uint8_t* data, size_t length) {
    // Keeps the buffer size of 2 * length + 300 within the 32 bits the coder call takes; 1000
    // bytes of MIDI get 2300 bytes of room.
    if (length > (UINT32_MAX - 300) / 2)
        throw CompressorError{VQM_ERR_MIDI};
    Bytes out(2 * length + 300);
    uint32_t outLength = 0;
    int rc = VqAEMIDICompress(data, uint32_t(length), out.data(), uint32_t(out.size()), &outLength);
    if (rc == 9693)
        throw std::bad_alloc();
    if (rc != 0)
        throw CompressorError{VQM_ERR_MIDI};
    out.resize(outLength);
    return out;
}

} // namespace vqkez

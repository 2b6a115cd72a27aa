// The smallest files of each media kind that the probes and players recognise, built from
// their documented header bytes: a media stream, a BMP, a GIF, a JPEG, a Standard MIDI File and
// a WAV. Shared by the media libraries' tests and the engine's tests that read media files.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace media_file_bytes {

using Bytes = std::vector<uint8_t>;

inline Bytes Xrt() {
    Bytes b = {'V', 'Q', 4, 14, 0, 0, 0, 0};
    b.push_back(0xC0 | 22);                    // short picture start
    b.insert(b.end(), {4, 0, 56, 2, 0x0E, 0}); // information block: own picture, sound, MIDI
    b.insert(b.end(), {0x83, 0x07, 1, 2, 3});  // medium block, type 7, 3 bytes
    b.insert(b.end(), {5, 0, 55, 9, 9, 9, 9}); // long sound block, 4 bytes
    b.insert(b.end(), {2, 0, 62, 1});          // long MIDI block, 1 byte
    b.push_back(0xCB);                         // end block
    return b;
}

inline Bytes XrtSoundOnly() {
    Bytes b = {'V', 'Q', 3, 14, 0, 0, 0, 0, 1, 0, 58, 0xC0 | 11};
    return b;
}

inline Bytes Bmp() {
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    b[14] = 40;
    b[18] = 33;      // width
    int32_t h = -20; // top-down
    std::memcpy(&b[22], &h, 4);
    return b;
}

inline Bytes Gif() {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', 17, 0, 9, 0, 0, 0, 0};
    return b;
}

inline Bytes Jpeg(bool withSof) {
    Bytes b = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I', 'F'};
    if (withSof)
        b.insert(b.end(), {0xFF, 0xC0, 0x00, 0x11, 8, 0x00, 100, 0x00, 200, 3});
    b.insert(b.end(), {0xFF, 0xDA, 0x00, 0x02});
    return b;
}

inline Bytes Midi() {
    Bytes b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96};
    return b;
}

inline Bytes Wav() {
    Bytes b = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    return b;
}

// A mono 8-bit PCM WAV of `samples` samples of a 440 Hz tone at `rate`.
inline Bytes ToneWav(uint32_t rate, uint32_t samples) {
    Bytes wav(44 + samples);
    auto put = [&wav](size_t at, uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wav[at + i] = uint8_t(v >> (8 * i));
    };
    std::memcpy(&wav[0], "RIFF", 4);
    put(4, uint32_t(wav.size() - 8), 4);
    std::memcpy(&wav[8], "WAVEfmt ", 8);
    put(16, 16, 4);
    put(20, 1, 2); // PCM
    put(22, 1, 2); // mono
    put(24, rate, 4);
    put(28, rate, 4);
    put(32, 1, 2);
    put(34, 8, 2);
    std::memcpy(&wav[36], "data", 4);
    put(40, samples, 4);
    for (uint32_t i = 0; i < samples; ++i)
        wav[44 + i] = uint8_t(128 + 100 * std::sin(2 * 3.14159265358979 * 440 * i / rate));
    return wav;
}

// A format-0 Standard MIDI File of one middle C held for a quarter note (96 ticks).
inline Bytes OneNoteMidi() {
    Bytes b = {'M',  'T',  'h',  'd',  0,    0,    0,    6,    0,    0,   0,    1,
               0,    96,   'M',  'T',  'r',  'k',  0,    0,    0,    12,  0x00, 0x90,
               0x3C, 0x64, 0x60, 0x80, 0x3C, 0x40, 0x00, 0xFF, 0x2F, 0x00};
    return b;
}

} // namespace media_file_bytes

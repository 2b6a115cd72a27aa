// Small hand-built streams shared by the test files.
#pragma once

#include "block_cursor.h"
#include "codec_formats.h"
#include "info_record.h"
#include "sound_codec.h"

#include <vector>

namespace testing_streams {

inline void Block(std::vector<uint8_t>& s, int type, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> buf(payload.size() + 3);
    uint8_t* cursor = buf.data();
    mediatools::WriteBlock(&cursor, buf.data() + buf.size(), payload.data(), type,
                           uint32_t(payload.size()));
    s.insert(s.end(), buf.data(), cursor);
}

// A type-55 payload: header sub-block and `frames` full 8000 Hz frames (50 ms each).
inline std::vector<uint8_t> SoundPayload(int frames, bool header) {
    mediacodec::SoundEncoderSettings settings;
    mediacodec::SoundEncoder enc(settings);
    std::vector<uint8_t> p;
    uint8_t sub[mediacodec::kMaxSoundSubBlock];
    if (header) {
        size_t n = enc.WriteHeader(sub, sizeof sub);
        p.push_back(uint8_t(n));
        p.insert(p.end(), sub, sub + n);
    }
    std::vector<uint8_t> pcm(enc.InputBytesPerFrame(), 0x10);
    for (int i = 0; i < frames; ++i) {
        size_t n = enc.EncodeFrame(pcm.data(), pcm.size(), sub, sizeof sub);
        p.push_back(uint8_t(n));
        p.insert(p.end(), sub, sub + n);
    }
    return p;
}

// Record data of one MIDI settings record (division 96) and events worth 500 ms.
inline std::vector<uint8_t> MidiRecords500() {
    return {0x06, 0x01, 0x01, 0x02, 0x00, 0x02, 0x60, 0x00, 0x08, 0x02,
            0x80, 0x90, 0x3C, 0x64, 0xE0, 0x80, 0x3C, 0x40, 0x00, 0x03};
}

inline std::vector<uint8_t> InfoPayload(const mediatools::XrtInfoRecord& r) {
    uint8_t out[mediatools::kMaxInfoPayload];
    size_t n = 0;
    mediatools::EncodeInfoRecord(r, out, sizeof out, &n);
    return std::vector<uint8_t>(out, out + n);
}

// Picture start, two 8000 Hz frames, an event block, a MIDI block, an information block.
inline std::vector<uint8_t> MixedStream(const std::vector<uint8_t>& midiPayload) {
    std::vector<uint8_t> s = {'V', 'Q', 4, 14, 0, 0, 0, 0};
    Block(s, 22, {0x00, 0x00, 0x29, 0x00, 0x25, 0x00, 0x23, 0x05, 0xA0, 0x88, 0x10, 0x27});
    Block(s, 55, SoundPayload(2, false));
    Block(s, 57, {0x01, 0x10, 0x00, 0x00, 0x00, 0x01, 0x02});
    Block(s, 62, midiPayload);
    mediatools::XrtInfoRecord info;
    info.soundPresent = info.midiPresent = 1;
    info.soundDuration = 100;
    info.midiDuration = 500;
    info.syncPresent = 1;
    info.syncMode = 3;
    info.syncOffset = 20;
    info.syncEnabled = 1;
    Block(s, 56, InfoPayload(info));
    s.push_back(0xCB);
    return s;
}

} // namespace testing_streams

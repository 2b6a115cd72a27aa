// Result codes of the media stream audio tools: 0 on success, else one of these.
#pragma once

#include <cstdint>

namespace mediatools {

enum MediaResult : int32_t {
    kMediaOk = 0,
    kMediaNoMemory = 9693,
    kMediaMidiCut = 9893, // MIDI data cut off, or a work or output buffer too small
    kMediaBadArgument = 17888,
    kMediaOutputTooSmall = 17889,
    kMediaSetupFailed = 17892, // context or encoder set-up failed
    kMediaNotWave = 17893,
    kMediaEncoderError = 17902,
    kMediaSoundTooShort = 17903,
    kMediaBadData = 26079,
    kMediaBadVersion = 26096,
    kMediaBadInfoNumber = 26179,
    kMediaBadMidi = 26279,
    kMediaUnsupportedMidi = 26280,
    kMediaMidiFormat2OrLongEvent = 26281,
    kMediaUnknownMidiCompression = 26287,
    kMediaEncoderFailure = 30174,
    kMediaCannotPlace = 30186,
    kMediaStreamTooShort = 30187,
    kMediaDelayTooLong = 30188,
    kMediaEncoderFailure2 = 30189,
};

} // namespace mediatools

// MediaConversionSettings, the record of host event 200 (ENGINE_EVENT_CONVERT_MEDIA), and the
// maps between what the host chooses there, what the compressors take and the statuses they
// report.
//
// The record is host-visible: twelve bytes of 16-bit unsigned fields at fixed offsets. The
// factory fills the fields of the kind it asks about and leaves the others 0; the host may
// change any of them before it answers. Plain C++: no Windows header.
#pragma once

#include <cstddef>
#include <cstdint>

// The host event that asks whether (and how) a picture, sound or MIDI file is converted.
constexpr uint16_t ENGINE_EVENT_CONVERT_MEDIA = 200;

struct MediaConversionSettings {
    enum Kind : uint16_t { kPicture = 1, kSound = 4, kMidi = 6 };

    uint16_t kind = 0;           // 1 picture, 4 sound, 6 MIDI
    uint16_t pictureMethod = 0;  // 1 (default) to 4
    uint16_t pictureQuality = 0; // 5 (default)
    uint16_t soundMethod = 0;    // 1, 2 (default) or 3
    uint16_t soundValueA = 0;    // 5 (default)
    uint16_t soundValueB = 0;    // 6 (default)
};
static_assert(sizeof(MediaConversionSettings) == 12, "the conversion settings are 12 bytes");
static_assert(offsetof(MediaConversionSettings, kind) == 0 &&
                  offsetof(MediaConversionSettings, pictureMethod) == 2 &&
                  offsetof(MediaConversionSettings, pictureQuality) == 4 &&
                  offsetof(MediaConversionSettings, soundMethod) == 6 &&
                  offsetof(MediaConversionSettings, soundValueA) == 8 &&
                  offsetof(MediaConversionSettings, soundValueB) == 10,
              "the conversion settings' fields sit at their host offsets");

// The settings the factory proposes for each kind.
MediaConversionSettings DefaultPictureSettings();
MediaConversionSettings DefaultSoundSettings();
MediaConversionSettings DefaultMidiSettings();

// Compressor statuses the factory tells apart (0 is success).
enum CompressorStatus : int32_t {
    kCompressorNoMemory = 11001,
    kCompressorBadKind = 27378,
    kCompressorTooLarge = 27381,
    kCompressorBadArgument = 27382,
    kCompressorBadStream = 27403,
    kCompressorBadExport = 31482,
    kCompressorBadSound = 31494,
    kCompressorBadPicture = 31495,
    kCompressorBadMidi = 31496,
};

// The image compressor's method for the host's picture method: 1 -> 2, 2 -> 0, 3 -> 1,
// 4 -> 3. Any other value compresses as the default method 1 does (2).
uint16_t CompressorPictureMethod(uint16_t pictureMethod);
// The audio compressor's method for the host's sound method: 1 -> 0, 2 -> 1, 3 -> 2. Any
// other value compresses as the default method 2 does (1).
uint16_t CompressorSoundMethod(uint16_t soundMethod);

// The factory's error code for a failed picture run of the engine's factory: 11001 -> 5;
// 27378, 27381, 27382, 27403, 31482 -> 6; 31495 -> 2; any other -> 3.
int32_t PictureStatusError(int32_t status);
// The same for a failed sound run: 31494 -> 2, 11001 -> 5, any other -> 3.
int32_t SoundStatusError(int32_t status);

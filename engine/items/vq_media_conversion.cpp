/*
 * Proposes starting settings for each media kind and translates host choices into compressor
 * methods and compressor statuses into factory errors. The functions keep no state, so they may
 * run in any order. Values outside the known ones take a default branch instead of failing.
 */
#include "vq_media_conversion.h"

MediaConversionSettings DefaultPictureSettings() {
    MediaConversionSettings settings;
    settings.kind = MediaConversionSettings::kPicture;
    settings.pictureMethod = 1;
    settings.pictureQuality = 5;
    return settings;
}

MediaConversionSettings DefaultSoundSettings() {
    MediaConversionSettings settings;
    settings.kind = MediaConversionSettings::kSound;
    settings.soundMethod = 2;
    settings.soundValueA = 5;
    settings.soundValueB = 6;
    return settings;
}

MediaConversionSettings DefaultMidiSettings() {
    MediaConversionSettings settings;
    settings.kind = MediaConversionSettings::kMidi;
    return settings;
}

uint16_t CompressorPictureMethod(uint16_t pictureMethod) {
    switch (pictureMethod) {
    case 2:
        return 0;
    case 3:
        return 1;
    case 4:
        return 3;
    default: // 1, and values no host should send
        return 2;
    }
}

uint16_t CompressorSoundMethod(uint16_t soundMethod) {
    switch (soundMethod) {
    case 1:
        return 0;
    case 3:
        return 2;
    default: // 2, and values no host should send
        return 1;
    }
}

// A status of 0 also falls to the default and gives 3, so callers must rule out success before
// asking.
int32_t PictureStatusError(int32_t status) {
    switch (status) {
    case kCompressorNoMemory:
        return 5;
    case kCompressorBadKind:
    case kCompressorTooLarge:
    case kCompressorBadArgument:
    case kCompressorBadStream:
    case kCompressorBadExport:
        return 6;
    case kCompressorBadPicture:
        return 2;
    default:
        return 3;
    }
}

// Fewer statuses are told apart than for pictures: 27382 gives 6 there but 3 here.
int32_t SoundStatusError(int32_t status) {
    switch (status) {
    case kCompressorBadSound:
        return 2;
    case kCompressorNoMemory:
        return 5;
    default:
        return 3;
    }
}

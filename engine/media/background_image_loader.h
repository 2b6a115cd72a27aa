// Loading a background picture from a file: a BMP, JPEG or GIF as it is or compressed into a
// media stream (the host chooses through event 200), or a media stream file with a picture.
// Threads: the user-interface thread.
#pragma once

#include "vq_media_conversion.h"

#include <cstdint>

class VqFileSpec;
class VqMemoryStream;
class foDocument;

// The settings event 200 proposes for a background picture: kind 3, option 1, level 5; the
// record is the host's whole 12 bytes, the rest 0.
MediaConversionSettings DefaultBackgroundSettings();
// The compressor's option for the host's: 1 -> 2, 2 -> 0, 3 -> 1, 4 -> 3, any other -> 0.
uint16_t BackgroundCompressorOption(uint16_t option);

// A new stream (the caller owns it) with the picture of file for document, or null when the
// file holds no picture the tiler can show (another format, a media stream without a picture or
// with the further component). A compressor that gives nothing raises VqAllocationException
// (11001) for memory, else VqStreamPlayerException 3. A file that cannot be read raises
// VqFileException. A host that deletes document while it answers event 200 makes it raise
// VqNullObject.
VqMemoryStream* LoadBackgroundImage(const VqFileSpec& file, foDocument* document);

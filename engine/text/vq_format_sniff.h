// Format detection: which format code a stream or file carries. A media stream or picture
// the media libraries know, plain text (8), RTF (28), or nothing known (0).
//
// Detection never changes the stream: its position is restored on every path, also when an
// exception leaves. Stream failures of the text scan pass to the caller.
#pragma once

#include <cstdint>

class VqFileSpec;
class VqStream;

// The format code of the whole stream, whatever its position.
uint16_t SniffFormat(VqStream& stream);
uint16_t SniffStreamFormat(VqStream& stream);
// Opens the file for reading (VqFileException when it cannot be) and sniffs it.
uint16_t SniffFileFormat(const VqFileSpec& spec);

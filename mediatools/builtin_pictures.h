// Built-in pictures in the picture coder's blocks.
//   kBuiltinPictureStream: a whole 308-byte stream of version 4: blocks 22, 23, 28, 29, 30, 31,
//     24, 25, 25, 25, 15, 7 and the end byte 0xCB (48 x 40 pixels).
//   kMidiPictureTail: the blocks after the MIDI stream's picture start (41 x 37): 23, 28, 29,
//     30, 31, 24, 25, 25, 25, 15, 7.
//   kPcmPictureTail26 and kPcmPictureTail204: the blocks after the PCM headers' picture starts
//     (1 x 8: 23, 24, 25, 15, 7; 32 x 37: 23, 24, 25, 25, 15, 7).
#pragma once

#include <cstdint>

namespace mediatools {

extern const uint8_t kBuiltinPictureStream[308];
extern const uint8_t kMidiPictureTail[242];
extern const uint8_t kPcmPictureTail26[26];
extern const uint8_t kPcmPictureTail204[204];

} // namespace mediatools

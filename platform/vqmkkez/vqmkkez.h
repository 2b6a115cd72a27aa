/* The media compressor library stand-in: the type probe. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Stores the compressor's type of data[0, length) in *type and answers 0: 32 media stream,
 * 33 BMP, 35 GIF, 36 JPEG, 37 MIDI, 38 WAV. Anything else, null data, length 0 or a null
 * type: a nonzero status and *type unchanged. Reads at most length bytes. */
int32_t VqmGetType(const void* data, int32_t length, int32_t* type);

#ifdef __cplusplus
}
#endif

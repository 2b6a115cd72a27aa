/* The media stream player library stand-in: the stream query (ordinal 25). */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills a query record of at least 64 bytes whose first 32-bit word is its size: +12 = 1,
 * +16 the four-character type (first character most significant), +20 the block flags,
 * +36 and +40 the picture width and height (0 when unknown). Answers 0 for a media stream,
 * BMP, GIF or JPEG; a nonzero status for anything else, null data, length 0, a null record
 * or a record size below 64 (the record is then left unchanged). Reads at most length bytes. */
int32_t VqpQueryStream(const void* data, int32_t length, void* record);

#ifdef __cplusplus
}
#endif

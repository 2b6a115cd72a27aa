// Bitmaps stored in client database 1 as BMP files, handed to tools as bitmap records:
//   (1, 1, 309)  32, record id: a BitmapRecord made from the record's BMP file, 0 when the
//                record is missing or is no sound uncompressed BMP
//   (1, 1, 310)  32, record: frees a record of 309 with its bitmap; others are refused
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

namespace kezcore {

#pragma pack(push, 2)
struct BitmapRecord {
    uint8_t reserved[6];
    uint32_t width; // pixels
    uint32_t height;
    uint8_t reserved2[6];
    HBITMAP bitmap;
};
#pragma pack(pop)
static_assert(offsetof(BitmapRecord, width) == 6);
static_assert(offsetof(BitmapRecord, height) == 10);
static_assert(offsetof(BitmapRecord, bitmap) == 20);

// The bitmap of a BMP file's bytes, null when they are not a sound uncompressed BMP.
HBITMAP BitmapFromBmp(const uint8_t* bytes, size_t length);

void RegisterBitmapRecords();
void UnregisterBitmapRecords();

} // namespace kezcore

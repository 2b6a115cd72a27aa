/*
 * Serves two tool messages, one turning a BMP file from the database into a BitmapRecord and one
 * freeing it again. MakeRecord loads the block, has BitmapFromBmp check and convert it, and enters
 * the new record in a shared set; FreeRecord accepts only pointers found in that set. The set has
 * no lock, so all calls must come from one thread.
 */
#include "bitmap_records.h"

#include "kezcore.h"
#include "kezcore_contract.h"
#include "tool_router.h"

#include <cstring>
#include <new>
#include <set>
#include <vector>

namespace kezcore {
namespace {

constexpr char kTag[] = "bitmaprec";
constexpr int32_t kMaxSide = 16384;

std::set<BitmapRecord*>& Records() {
    static auto* records = new std::set<BitmapRecord*>; // lives until the process ends
    return *records;
}

// Built from bytes because fields in a BMP file are not aligned: the info header starts at offset
// 14.
uint32_t ReadU32(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
           static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

intptr_t MakeRecord(uint32_t id) {
    uint16_t length = 0;
    void* block = IDB_Get(1, id, nullptr, &length, kTag);
    if (block == nullptr)
        return 0;
    HBITMAP bitmap = BitmapFromBmp(static_cast<const uint8_t*>(block), length);
    // The block can go at once, even on failure, since CreateDIBitmap has copied the pixels.
    TagFree(kTag, block);
    if (bitmap == nullptr)
        return 0;
    // The size is asked of the bitmap, not the file, whose height is negative when rows run top
    // down.
    BITMAP info = {};
    GetObjectA(bitmap, sizeof info, &info);
    auto* record = new (std::nothrow) BitmapRecord{};
    if (record == nullptr) {
        DeleteObject(bitmap);
        return 0;
    }
    record->width = static_cast<uint32_t>(info.bmWidth);
    record->height = static_cast<uint32_t>(info.bmHeight);
    record->bitmap = bitmap;
    Records().insert(record);
    return reinterpret_cast<intptr_t>(record);
}

intptr_t FreeRecord(BitmapRecord* record) {
    // The pointer is looked up by value before it is touched, so null, an unknown pointer or one
    // already freed gives 0.
    if (Records().erase(record) == 0)
        return 0;
    DeleteObject(record->bitmap);
    delete record;
    return 1;
}

// Only the low 16 bits select the message. Status is set to 1 for the two known ones and left
// untouched for others.
intptr_t BitmapService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    switch (message & 0xFFFF) {
    case 309:
        *status = 1;
        return MakeRecord(static_cast<uint32_t>(args[1]));
    case 310:
        *status = 1;
        return FreeRecord(reinterpret_cast<BitmapRecord*>(args[1]));
    default:
        return 0;
    }
}

} // namespace

HBITMAP BitmapFromBmp(const uint8_t* bytes, size_t length) {
    constexpr size_t kFileHeader = 14;
    constexpr size_t kInfoHeader = 40;
    if (bytes == nullptr || length < kFileHeader + kInfoHeader || bytes[0] != 'B' ||
        bytes[1] != 'M')
        return nullptr;
    const uint32_t offBits = ReadU32(bytes + 10);
    const uint8_t* info = bytes + kFileHeader;
    const uint32_t infoSize = ReadU32(info);
    const auto width = static_cast<int32_t>(ReadU32(info + 4));
    const auto height = static_cast<int32_t>(ReadU32(info + 8));
    const uint16_t bitCount = static_cast<uint16_t>(info[14] | info[15] << 8);
    const uint32_t compression = ReadU32(info + 16);
    uint32_t colors = ReadU32(info + 32);
    // The side limit applies to both signs of the height, which also keeps the size arithmetic
    // below small.
    if (infoSize < kInfoHeader || infoSize > length - kFileHeader || compression != BI_RGB ||
        width <= 0 || width > kMaxSide || height == 0 || height < -kMaxSide || height > kMaxSide)
        return nullptr;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return nullptr;
    // A count of 0 means the full table, 256 colours at 8 bits; a count too large is brought down
    // to the same.
    if (bitCount <= 8 && (colors == 0 || colors > (1u << bitCount)))
        colors = 1u << bitCount;
    if (bitCount > 8)
        colors = 0;
    // With a 40-byte header and 256 colours the table ends at 14 + 40 + 1024 = 1078, the lowest
    // offset the pixels may have.
    const uint64_t tableEnd = kFileHeader + uint64_t{infoSize} + uint64_t{colors} * 4;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits and take 16 bytes.
    const uint64_t stride = ((uint64_t{static_cast<uint32_t>(width)} * bitCount + 31) / 32) * 4;
    const uint64_t rows = static_cast<uint64_t>(height < 0 ? -int64_t{height} : height);
    if (tableEnd > length || offBits < tableEnd || offBits > length ||
        stride * rows > length - offBits)
        return nullptr;
    // The header with its colour table, copied so that GDI reads only what was checked.
    std::vector<uint8_t> header(info, info + (tableEnd - kFileHeader));
    auto* bitmapInfo = reinterpret_cast<BITMAPINFO*>(header.data());
    // Must match the table copied above, or GDI could read past the end of the copy.
    bitmapInfo->bmiHeader.biClrUsed = colors;
    HDC screen = GetDC(nullptr);
    // The screen's context makes the bitmap match the display format. The caller owns the result,
    // which is null if creation fails.
    HBITMAP bitmap = CreateDIBitmap(screen, &bitmapInfo->bmiHeader, CBM_INIT, bytes + offBits,
                                    bitmapInfo, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

void RegisterBitmapRecords() {
    Router().Register(TOOL_KIND_MESSAGE, 1, BitmapService, nullptr, 0, false);
}

// Names the same kind, number and function as the registration. Records already handed out stay in
// the set.
void UnregisterBitmapRecords() {
    Router().Unregister(TOOL_KIND_MESSAGE, 1, BitmapService);
}

} // namespace kezcore

/*
 * Builds the shared palette twice over: as a GDI object and as a LOGPALETTE copy of its entries in
 * tagged memory.
 */
#include "palette.h"

#include "client_state.h"
#include "kezcore.h"
#include "report_message.h"

void MakeDefaultPalette(HDC dc) {
    SharedInfoBlock* block = Block();
    constexpr size_t kBlockSize = 1032;
    // A 4-byte header and 256 entries of 4 bytes need 1028 bytes.
    static_assert(sizeof(LOGPALETTE) + 255 * sizeof(PALETTEENTRY) <= kBlockSize);
    auto* palette = static_cast<LOGPALETTE*>(TagAlloc("wkezpal", kBlockSize, 1));
    if (palette == nullptr)
        return;
    // Reached only once the new allocation has succeeded, so a failed one leaves the earlier
    // palette in use.
    if (block->paletteBlock != nullptr) {
        ReportMessage("MakeDefaultPalette called twice.");
        TagFree("wkezpal", block->paletteBlock);
        if (block->palette != nullptr)
            DeleteObject(block->palette);
        block->palette = nullptr;
    }
    palette->palVersion = 0x300;
    palette->palNumEntries = 256;
    block->paletteBlock = palette;
    block->palette = CreateHalftonePalette(dc);
    if (block->palette != nullptr)
        GetPaletteEntries(block->palette, 0, 256, palette->palPalEntry);
}

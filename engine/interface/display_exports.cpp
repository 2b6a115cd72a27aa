// Display exports: the engine palette.
#include "folioeng.h"

#include "engine_frame.h"
#include "offscreen_buffer.h"
#include "vq_palette.h"

#include <windows.h>

extern "C" {

uint16_t foSetPalette(HPALETTE__* palette) {
    return CodeExport([&] {
        SetEnginePalette(palette);
        // The buffer keeps the old palette selected: the next paint builds it with the new one.
        FreeOffscreenBuffer();
        return ENGINE_OK;
    });
}

HPALETTE__* foGetPalette() {
    return PointerExport<HPALETTE__>(
        [] { return VqPalette::CopyHandle(GetEnginePalette()->GetHandle()); });
}

} // extern "C"

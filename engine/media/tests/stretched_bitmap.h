// Checks a rescaled picture against GDI's stretch of the source, pixel for pixel: the player
// library scales as StretchDIBits does in COLORONCOLOR mode.
#pragma once

class VqBitmap;

void ExpectGdiStretch(const VqBitmap& source, const VqBitmap& scaled);

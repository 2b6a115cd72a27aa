// The default halftone palette every tool shares through the block.
#pragma once

#include <windows.h>

// Builds the palette of dc into the block's palette and its 1032-byte block (tag "wkezpal").
// A second call reports "MakeDefaultPalette called twice." and replaces the block.
void MakeDefaultPalette(HDC dc);

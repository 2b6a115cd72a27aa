// System colours and the engine's small colour helpers: the selection feedback, the creation
// defaults and the draw tools read them, and the colour-scheme guess derives 3-D colours.
#pragma once

#include <cstdint>

// GetSysColor of COLOR_ACTIVECAPTION and COLOR_INACTIVECAPTION.
uint32_t GetActiveCaptionColor();
uint32_t GetInactiveCaptionColor();
// GetSysColor of COLOR_BTNHIGHLIGHT, COLOR_BTNSHADOW and COLOR_BTNFACE.
uint32_t GetButtonHighlightColor();
uint32_t GetButtonShadowColor();
uint32_t GetButtonFaceColor();

// The highlight, shadow and face colours of a 3-D look on base (a COLORREF): white gives the
// system's button colours; any other base a lighter and a darker shade of each channel on a
// grid of 16, and the face is base itself.
void Derive3DColors(uint32_t base, uint32_t* highlight, uint32_t* shadow, uint32_t* face);
// 1 when the colours are equal, else 0.
int ColorsEqual(uint32_t a, uint32_t b);
// Whether the colour is NO_COLOR (0x010101), the value that means no colour.
int IsNoColor(uint32_t color);

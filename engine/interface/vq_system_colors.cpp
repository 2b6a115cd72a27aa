/*
 * Reads the system's colours afresh at every call and derives the highlight, shadow and face of a
 * raised look by shading red, green and blue separately.
 */
#include "vq_system_colors.h"

#include "vq_container_style.h"

#include <windows.h>

namespace {
// Halfway to white, lifted by 16 when there is room, on a grid of 16.
uint32_t Lighter(uint32_t channel) {
    uint32_t light = channel + (255 - channel) / 2;
    // A channel of 0 goes to 127, is lifted to 143 and masked to 128; 240 goes to 247, has no room
    // for 16 and ends at 240.
    if (light + 16 <= 255)
        light += 16;
    return light & 0xF0;
}

// Half, lifted by 16, on a grid of 16.
uint32_t Darker(uint32_t channel) {
    // The sum stays between 16 and 143, so it fits a byte: 255 gives 128, and 0 gives 16.
    return (channel / 2 + 16) & 0xF0;
}

uint32_t EachChannel(uint32_t color, uint32_t (*shade)(uint32_t)) {
    return RGB(shade(GetRValue(color)), shade(GetGValue(color)), shade(GetBValue(color)));
}
} // namespace

uint32_t GetActiveCaptionColor() {
    return GetSysColor(COLOR_ACTIVECAPTION);
}

uint32_t GetInactiveCaptionColor() {
    return GetSysColor(COLOR_INACTIVECAPTION);
}

uint32_t GetButtonHighlightColor() {
    return GetSysColor(COLOR_BTNHIGHLIGHT);
}

uint32_t GetButtonShadowColor() {
    return GetSysColor(COLOR_BTNSHADOW);
}

uint32_t GetButtonFaceColor() {
    return GetSysColor(COLOR_BTNFACE);
}

void Derive3DColors(uint32_t base, uint32_t* highlight, uint32_t* shadow, uint32_t* face) {
    // White needs its own case: Lighter(255) is 240, a highlight darker than its base.
    const bool white = GetRValue(base) == 255 && GetGValue(base) == 255 && GetBValue(base) == 255;
    if (highlight)
        *highlight = white ? GetButtonHighlightColor() : EachChannel(base, Lighter);
    if (shadow)
        *shadow = white ? GetButtonShadowColor() : EachChannel(base, Darker);
    if (face)
        *face = white ? GetButtonFaceColor() : base;
}

int ColorsEqual(uint32_t a, uint32_t b) {
    return a == b ? 1 : 0;
}

int IsNoColor(uint32_t color) {
    return color == NO_COLOR ? 1 : 0;
}

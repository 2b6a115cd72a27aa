// ContainerStyle: the 124-byte style record of frames and separators. It is the data block of
// property request class 103, the payload of the style-change commands and the layout of the
// frame, text-frame and separator blocks of the creation information, so its bytes are fixed:
// little-endian fields in the order below, reserved words always 0.
//
// requestMask names the fields to apply (set) or report (get); uniformMask and answeredMask
// carry the agreement of reports over several items. Frames and separators use different
// fields; one mask space covers both.
#pragma once

#include <cstddef>
#include <cstdint>

// The colour value that stands for no colour.
constexpr uint32_t NO_COLOR = 0x010101;

struct ContainerStyle {
    // Mask bits, one per field.
    enum Field : uint32_t {
        kBorderSides = 0x1,
        kBorderKind = 0x2,
        kLineKind = 0x4,
        kLineValueA = 0x8,
        kLineValueB = 0x10,
        kBorderVariant = 0x20,
        kThickness = 0x40,
        kLineCount = 0x80,
        kForeColor = 0x100,
        kBackColor = 0x200,
        kShadowColor = 0x400,
        kHighlightColor = 0x800,
        kFaceColor = 0x1000,
        kContentStretches = 0x2000,
        kKeepAspectRatio = 0x4000,
        kAlignH = 0x10000,
        kAlignV = 0x20000,
        kInnerMargins = 0x40000,
        kLineStandoff = 0x80000,
        kTextStandoff = 0x100000,
        kTextWrap = 0x200000,
        kCaptionPosition = 0x400000,
        kExclusionRule = 0x800000,
    };
    // The border bits whose presence makes a frame create its border style attribute.
    static constexpr uint32_t kBorderFields = 0xE3;
    // The line bits whose presence makes a separator create its line style attribute.
    static constexpr uint32_t kLineFields = 0xFC;
    // Largest line count a style may set.
    static constexpr uint32_t kMaxLineCount = 1000;

    uint32_t requestMask = 0;
    uint32_t uniformMask = 0;
    uint32_t answeredMask = 0;
    uint16_t borderSides = 0; // one nibble per side: 0x0001 left, 0x0010 top, 0x0100 bottom,
                              // 0x1000 right
    uint16_t reserved1 = 0;
    uint16_t sideUniformity = 0;
    int16_t borderKind = 0;
    uint32_t backColor = 0;
    int16_t contentStretches = 0;
    int16_t captionPosition = 0; // 1 below, 2 above, 3 none
    int16_t keepAspectRatio = 0;
    uint16_t reserved2 = 0;
    int32_t innerMargins[4] = {}; // left, top, right, bottom; pixels
    int32_t textWrap = 0;
    int32_t textStandoff[4] = {};
    int16_t exclusionRule = 0;
    int16_t alignH = 0; // 1 left, 2 centre, 3 right
    int16_t alignV = 0; // 1 top, 2 centre, 3 bottom
    int16_t lineKind = 0;
    int32_t lineStandoff[4] = {};
    int16_t lineValueA = 0;
    int16_t lineValueB = 0;
    int32_t lineCount = 0;
    int32_t borderVariant = 0; // the low 16 bits are applied
    int32_t thickness = 0;     // points
    uint32_t foreColor = 0;
    uint32_t shadowColor = 0;
    uint32_t highlightColor = 0;
    uint32_t faceColor = 0;
};

static_assert(sizeof(ContainerStyle) == 124, "a container style is 124 bytes");
static_assert(offsetof(ContainerStyle, requestMask) == 0);
static_assert(offsetof(ContainerStyle, uniformMask) == 4);
static_assert(offsetof(ContainerStyle, answeredMask) == 8);
static_assert(offsetof(ContainerStyle, borderSides) == 12);
static_assert(offsetof(ContainerStyle, reserved1) == 14);
static_assert(offsetof(ContainerStyle, sideUniformity) == 16);
static_assert(offsetof(ContainerStyle, borderKind) == 18);
static_assert(offsetof(ContainerStyle, backColor) == 20);
static_assert(offsetof(ContainerStyle, contentStretches) == 24);
static_assert(offsetof(ContainerStyle, captionPosition) == 26);
static_assert(offsetof(ContainerStyle, keepAspectRatio) == 28);
static_assert(offsetof(ContainerStyle, reserved2) == 30);
static_assert(offsetof(ContainerStyle, innerMargins) == 32);
static_assert(offsetof(ContainerStyle, textWrap) == 48);
static_assert(offsetof(ContainerStyle, textStandoff) == 52);
static_assert(offsetof(ContainerStyle, exclusionRule) == 68);
static_assert(offsetof(ContainerStyle, alignH) == 70);
static_assert(offsetof(ContainerStyle, alignV) == 72);
static_assert(offsetof(ContainerStyle, lineKind) == 74);
static_assert(offsetof(ContainerStyle, lineStandoff) == 76);
static_assert(offsetof(ContainerStyle, lineValueA) == 92);
static_assert(offsetof(ContainerStyle, lineValueB) == 94);
static_assert(offsetof(ContainerStyle, lineCount) == 96);
static_assert(offsetof(ContainerStyle, borderVariant) == 100);
static_assert(offsetof(ContainerStyle, thickness) == 104);
static_assert(offsetof(ContainerStyle, foreColor) == 108);
static_assert(offsetof(ContainerStyle, shadowColor) == 112);
static_assert(offsetof(ContainerStyle, highlightColor) == 116);
static_assert(offsetof(ContainerStyle, faceColor) == 120);

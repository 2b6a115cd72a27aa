// The colour attributes: three 8-bit fields red, green, blue (a Windows colour value
// red | green << 8 | blue << 16). None is persistent; the payload is three numbers.
//
// Defaults are taken at creation: 11 white, 10, 12 and 40 black, 41 and 42 the system button
// shadow and highlight colours, 54 and 55 the engine-wide link and visited colours of the
// moment (which needs the engine services: VqNullObject without them).
#pragma once

#include "vq_attribute.h"

#include <cstdint>

struct HBRUSH__;

class VqColorAttribute : public VqDisplayAttribute {
public:
    static constexpr int16_t kId = 10;
    VqColorAttribute() = default;
    VqColorAttribute(uint8_t red, uint8_t green, uint8_t blue)
        : red_(red), green_(green), blue_(blue) {}

    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqColorAttribute(*this); }
    int IsPersistent() const override { return 0; }
    // Three numbers; each read back truncated to 8 bits.
    void Serialize(VqArchive& archive) override;

    void SetColor(uint8_t red, uint8_t green, uint8_t blue) {
        red_ = red;
        green_ = green;
        blue_ = blue;
    }
    // A Windows colour value 0x00BBGGRR.
    void SetColorRef(uint32_t color);
    uint32_t GetColorRef() const { return red_ | green_ << 8 | blue_ << 16; }
    uint8_t Red() const { return red_; }
    uint8_t Green() const { return green_; }
    uint8_t Blue() const { return blue_; }
    // A new solid brush of the colour; the caller deletes it. VqException when refused.
    HBRUSH__* CreateBrush() const;

private:
    uint8_t red_ = 0;
    uint8_t green_ = 0;
    uint8_t blue_ = 0;
};

// Subclasses differ in identifier and default only.
#define VQ_COLOR_ATTRIBUTE(Class, Id)                                                              \
    class Class : public VqColorAttribute {                                                        \
    public:                                                                                        \
        static constexpr int16_t kId = Id;                                                         \
        Class();                                                                                   \
        Class(uint8_t red, uint8_t green, uint8_t blue) : VqColorAttribute(red, green, blue) {}    \
        int16_t GetId() const override { return kId; }                                             \
        VqAttribute* Clone() const override { return new Class(*this); }                           \
    }

VQ_COLOR_ATTRIBUTE(VqForeColorAttribute, 11);
VQ_COLOR_ATTRIBUTE(VqBackColorAttribute, 12);
VQ_COLOR_ATTRIBUTE(VqFaceColorAttribute, 40);
VQ_COLOR_ATTRIBUTE(VqShadowColorAttribute, 41);
VQ_COLOR_ATTRIBUTE(VqHighlightColorAttribute, 42);
VQ_COLOR_ATTRIBUTE(VqHyperlinkColorAttribute, 54);
VQ_COLOR_ATTRIBUTE(VqHyperLinkVisitedColorAttribute, 55);

#undef VQ_COLOR_ATTRIBUTE

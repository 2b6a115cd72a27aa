// Container attributes: alignment of contents (43), border style (45), line style (46),
// caption position (47), exclusion rule (48), typing font token (53), hyperlink style (57),
// grow mode (59) and text wrap (60). Only 46, 53 and 57 are persistent; the others travel in
// their containers' own fields as the two-bit codes below.
#pragma once

#include "vq_attribute.h"

#include <cstdint>

class VqAlignContentsAttribute : public foContainerAttribute {
public:
    static constexpr int16_t kId = 43;
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqAlignContentsAttribute(*this); }
    int IsPersistent() const override { return 0; }
    void Serialize(VqArchive&) override {}
    int32_t first = 2;
    int32_t second = 2;
};

// The border of a frame. Its word writes a kind outside 1 to 8 as 8 and a variant outside 1 to
// 8 as 1, so the excess never spills into the neighbouring bits.
class VqBorderStyleAttribute : public foContainerAttribute {
public:
    static constexpr int16_t kId = 45;
    VqBorderStyleAttribute() = default;
    // Note the argument order, which differs from the field order.
    VqBorderStyleAttribute(int32_t variant, int32_t thickness, int32_t kind, int32_t lineCount,
                           int32_t sides)
        : variant(variant), kind(kind), thickness(thickness), lineCount(lineCount), sides(sides) {}
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqBorderStyleAttribute(*this); }
    int IsPersistent() const override { return 0; }
    // The border word and its extras.
    void Serialize(VqArchive& archive) override;

    int32_t variant = 1;
    int32_t kind = 1;
    int32_t thickness = 1; // points
    int32_t lineCount = 1;
    int32_t sides = 0x1111; // one nibble per side
};

// The line of a separator; persistent. Same clamping of kind and variant as the border.
class VqLineStyleAttribute : public foContainerAttribute {
public:
    static constexpr int16_t kId = 46;
    VqLineStyleAttribute() = default;
    // Note the argument order, which differs from the field order.
    VqLineStyleAttribute(int32_t kind, int32_t variant, int32_t thickness, int32_t lineCount,
                         int32_t valueA, int32_t valueB, int32_t extent)
        : variant(variant), kind(kind), valueA(valueA), valueB(valueB), thickness(thickness),
          lineCount(lineCount), extent(extent) {}
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqLineStyleAttribute(*this); }
    // The line word and its extras.
    void Serialize(VqArchive& archive) override;

    int32_t variant = 1;
    int32_t kind = 2;
    int32_t valueA = 1;
    int32_t valueB = 1;
    int32_t thickness = 2; // points
    int32_t lineCount = 1;
    int32_t extent = 100;
};

// A value 1 to 4 kept in its container's flags word as value - 1; no payload.
template <class Base> class VqTwoBitCodeAttribute : public Base {
public:
    int IsPersistent() const override { return 0; }
    void Serialize(VqArchive&) override {}
    // value - 1.
    int32_t GetCode() const { return value - 1; }
    // value = ((flags >> shift) & 3) + 1.
    void SetFromFlags(uint32_t flags, int32_t shift) {
        value = static_cast<int32_t>((flags >> shift) & 3) + 1;
    }
    int32_t value = 1;

protected:
    explicit VqTwoBitCodeAttribute(int32_t value) : value(value) {}
};

#define VQ_CODE_ATTRIBUTE(Class, Base, Id)                                                         \
    class Class : public VqTwoBitCodeAttribute<Base> {                                             \
    public:                                                                                        \
        static constexpr int16_t kId = Id;                                                         \
        explicit Class(int32_t value = 1) : VqTwoBitCodeAttribute<Base>(value) {}                  \
        int16_t GetId() const override { return kId; }                                             \
        VqAttribute* Clone() const override { return new Class(*this); }                           \
    }

VQ_CODE_ATTRIBUTE(VqCaptionPositionAttribute, foContainerAttribute, 47);
VQ_CODE_ATTRIBUTE(VqExclusionRuleAttribute, VqAttribute, 48);
VQ_CODE_ATTRIBUTE(VqTextWrapAttribute, foContainerAttribute, 60);
#undef VQ_CODE_ATTRIBUTE

// The grow mode 0 to 3 of a text box, kept in a flags word unchanged.
class VqGrowTextAttribute : public foContainerAttribute {
public:
    static constexpr int16_t kId = 59;
    explicit VqGrowTextAttribute(int32_t mode = 2) : mode(mode) {}
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqGrowTextAttribute(*this); }
    int IsPersistent() const override { return 0; }
    void Serialize(VqArchive&) override {}
    int32_t GetMode() const { return mode; }
    void SetModeFromFlags(uint32_t flags, int32_t shift) {
        mode = static_cast<int32_t>((flags >> shift) & 3);
    }
    int32_t mode;
};

// One persistent number.
class foIPFontTokenAttribute : public foIPAttribute {
public:
    static constexpr int16_t kId = 53;
    explicit foIPFontTokenAttribute(int32_t token = 0) : token(token) {}
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new foIPFontTokenAttribute(*this); }
    void Serialize(VqArchive& archive) override;
    int32_t token;
};

class VqHyperLinkStyleAttribute : public VqAttribute {
public:
    static constexpr int16_t kId = 57;
    explicit VqHyperLinkStyleAttribute(int32_t style = 0) : style(style) {}
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqHyperLinkStyleAttribute(*this); }
    void Serialize(VqArchive& archive) override;
    int32_t style;
};

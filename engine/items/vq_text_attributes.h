// The text attributes of the plain GDI text item: font (30: face and size in points) and
// alignment (31: horizontal and vertical). Both persistent.
#pragma once

#include "vq_attribute.h"
#include "vq_string.h"

#include <cstdint>

class VqFontAttribute : public VqTextAttribute {
public:
    static constexpr int16_t kId = 30;
    VqFontAttribute() = default;
    VqFontAttribute(const char* face, uint32_t size) : face(face), size(size) {}
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqFontAttribute(*this); }
    // The face as an archive string, then the size as a number.
    void Serialize(VqArchive& archive) override;
    VqString face;
    uint32_t size = 0;
};

class VqTextAlignAttribute : public VqTextAttribute {
public:
    static constexpr int16_t kId = 31;
    VqTextAlignAttribute() = default;
    VqTextAlignAttribute(int32_t horizontal, int32_t vertical)
        : horizontal(horizontal), vertical(vertical) {}
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqTextAlignAttribute(*this); }
    // Horizontal, then vertical, as numbers.
    void Serialize(VqArchive& archive) override;
    int32_t horizontal = 0;
    int32_t vertical = 0;
};

// The screen resolution (17) and screen size (18) attributes: three values, the first two
// compared by IsSame and IsDifferent. A value of 0 in the resolution means the engine default.
#pragma once

#include "vq_attribute.h"

class VqScreenResolutionAttribute : public VqAttribute {
public:
    static constexpr int16_t kId = 17;
    VqScreenResolutionAttribute() = default;
    VqScreenResolutionAttribute(int32_t first, int32_t second, int32_t third)
        : first_(first), second_(second), third_(third) {}

    int IsSame(const VqAttribute& other) const override;
    int IsDifferent(const VqAttribute& other) const override;
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqScreenResolutionAttribute(*this); }
    void Serialize(VqArchive& archive) override;
    // Slots 7 to 9.
    virtual void SetFirst(int32_t value) { first_ = value; }
    virtual void SetSecond(int32_t value) { second_ = value; }
    virtual void SetThird(int32_t value) { third_ = value; }

    int32_t GetFirst() const { return first_; }
    int32_t GetSecond() const { return second_; }
    int32_t GetThird() const { return third_; }

private:
    int32_t first_ = 0;
    int32_t second_ = 0;
    int32_t third_ = 0;
};

class VqScreenSizeAttribute : public VqScreenResolutionAttribute {
public:
    static constexpr int16_t kId = 18;
    using VqScreenResolutionAttribute::VqScreenResolutionAttribute;
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqScreenSizeAttribute(*this); }
};

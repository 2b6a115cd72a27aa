// The geometry locks: 50 (base), 51 location lock, 52 size lock. A lock flag and a second flag,
// both 1 by default; not persistent (their item stores them in its flags word).
#pragma once

#include "vq_attribute.h"

class VqGeometryLockAttribute : public VqAttribute {
public:
    static constexpr int16_t kId = 50;
    VqGeometryLockAttribute() = default;
    VqGeometryLockAttribute(int32_t locked, int32_t second) : locked_(locked), second_(second) {}

    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqGeometryLockAttribute(*this); }
    int IsPersistent() const override { return 0; }
    // Nothing is stored by the list.
    void Serialize(VqArchive&) override {}
    // Slots 7 to 9.
    virtual int32_t IsLocked() const { return locked_; }
    virtual void SetLocked(int32_t locked) { locked_ = locked; }
    virtual int32_t GetSecondFlag() const { return second_; }

private:
    int32_t locked_ = 1;
    int32_t second_ = 1;
};

class VqLockLocationAttribute : public VqGeometryLockAttribute {
public:
    static constexpr int16_t kId = 51;
    using VqGeometryLockAttribute::VqGeometryLockAttribute;
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqLockLocationAttribute(*this); }
};

class VqLockSizeAttribute : public VqGeometryLockAttribute {
public:
    static constexpr int16_t kId = 52;
    using VqGeometryLockAttribute::VqGeometryLockAttribute;
    int16_t GetId() const override { return kId; }
    VqAttribute* Clone() const override { return new VqLockSizeAttribute(*this); }
};

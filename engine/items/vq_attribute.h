// VqAttribute: a small typed property an item may carry, known by a 16-bit identifier.
//
// Every class compares by identifier alone unless it says otherwise (IsSame, IsDifferent).
// Persistent attributes go into the attribute list's archive form as identifier and payload;
// the others are stored, where at all, by their item's own fields. Attributes are owned by
// the VqAttributeList that holds them.
#pragma once

#include "vq_exception_aware.h"

#include <cstdint>
#include <new>

class VqArchive;

class VqAttribute : public VqExceptionAware {
public:
    VqAttribute() = default;
    VqAttribute(const VqAttribute&) = default;
    VqAttribute& operator=(const VqAttribute&) = delete;

    // Slot 0.
    ~VqAttribute() override = default;
    // Slot 1: 1 when both identifiers are equal (16-bit comparison).
    virtual int IsSame(const VqAttribute& other) const;
    // Slot 2: 1 when the identifiers differ.
    virtual int IsDifferent(const VqAttribute& other) const;
    // Slot 3.
    virtual int16_t GetId() const = 0;
    // Slot 4: a new attribute of the same class and value, owned by the caller.
    virtual VqAttribute* Clone() const = 0;
    // Slot 5: whether the attribute list stores it; 1 here.
    virtual int IsPersistent() const;
    // Slot 6: writes or reads the payload, as the archive's loading flag says.
    virtual void Serialize(VqArchive& archive) = 0;
};

// Abstract intermediate classes: no slot and no field of their own.
class VqDisplayAttribute : public VqAttribute {};
class VqTextAttribute : public VqDisplayAttribute {};
class foContainerAttribute : public VqAttribute {};
class foIPAttribute : public VqAttribute {};

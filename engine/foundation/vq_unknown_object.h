// The placeholder object (class 0x1040): stands for an object whose class the process does not
// know. Its body is empty.
#pragma once

#include "vq_object.h"

class VqUnknownObject : public VqObject {
public:
    static constexpr int32_t kClassId = 0x1040;

    VqUnknownObject() = default;
    VqUnknownObject(const VqUnknownObject&) = default;
    VqUnknownObject& operator=(const VqUnknownObject&) = default;

    // A copy with the same persist mode; null when out of memory.
    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;
    void SerializeBody(VqArchive& archive, uint32_t version) override;
};

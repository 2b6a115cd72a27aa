// VqUnknownItem (class 0x1081): the placeholder of an item record whose class is not registered.
//
// The record reader makes it for the unknown class (its stored key's id is the class
// identifier shifted right by 6: the class number without the item and version bits) and reads
// the record's common item part into it; the unknown class's own member data is skipped, and
// its body is not read, so the rest of the document still loads and shows. It is stored as a
// record of its own class with the common item part: what the unknown class stored is lost.
#pragma once

#include "vq_item.h"
#include "vq_unknown_placeholder.h"

class VqUnknownItem : public VqItem, public VqUnknownPlaceholder {
public:
    static constexpr int32_t kClassId = kUnknownItemClassId;

    // Stored class number 0.
    VqUnknownItem() = default;
    // The item copy; stored class number 0.
    VqUnknownItem(const VqUnknownItem& other);

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;
    ClassKey GetStoredClassKey() const override { return storedKey_; }
    // Nothing: neither attributes nor stream indexes.
    void SerializeBody(VqArchive& archive, uint32_t version) override;
    // The item's members; reading then skips numbers up to (not including) the first 0, which
    // the record's terminator test then reads.
    void SerializeMembers(VqArchive& archive, uint32_t version) override;

    void SetStoredClass(const ClassKey& key) override;

private:
    ClassKey storedKey_;
};

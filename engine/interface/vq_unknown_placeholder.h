// VqUnknownPlaceholder: what the record reader needs of a placeholder for an unregistered class.
// The placeholder classes live with the item model and are made through the class registry;
// the reader tells the new placeholder which class it stands for.
#pragma once

#include <cstdint>

struct ClassKey;

class VqUnknownPlaceholder {
public:
    // The class identifier of the unknown-item placeholder (item class number 0x42).
    static constexpr int32_t kUnknownItemClassId = 0x1081;
    // The class identifier of the unknown-document placeholder.
    static constexpr int32_t kUnknownDocumentClassId = 0x10C1;

    virtual ~VqUnknownPlaceholder() = default;
    // key: the unregistered class the placeholder stands for.
    virtual void SetStoredClass(const ClassKey& key) = 0;

protected:
    VqUnknownPlaceholder() = default;
    VqUnknownPlaceholder(const VqUnknownPlaceholder&) = default;
    VqUnknownPlaceholder& operator=(const VqUnknownPlaceholder&) = default;
};

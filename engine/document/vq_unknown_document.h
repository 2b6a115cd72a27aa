// VqUnknownDocument (class 0x10C1): stands in for a document whose class the engine does not
// know when one is read. The record reader makes it for the unknown class and reads the common
// item part into it; the member data the unknown class added is skipped up to the record's
// terminator, which is left for the reader. The class-key query answers the key it stands for.
// It is written as a document of its own class: what the unknown class stored is lost.
#pragma once

#include "vq_class_key.h"
#include "vq_document.h"
#include "vq_unknown_placeholder.h"

#include <vector>

class VqUnknownDocument : public VqDocument, public VqUnknownPlaceholder {
public:
    static constexpr int32_t kClassId = kUnknownDocumentClassId;

    VqUnknownDocument();
    // The document copy, with the same stored key.
    VqUnknownDocument(const VqUnknownDocument& other);

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;
    ClassKey GetStoredClassKey() const override { return storedKey_; }
    // Nothing: neither attributes nor stream indexes.
    void SerializeBody(VqArchive& archive, uint32_t version) override;
    // The item's members; reading then skips numbers up to (not including) the first 0.
    void SerializeMembers(VqArchive& archive, uint32_t version) override;
    void SetStoredClass(const ClassKey& key) override { storedKey_ = key; }
    // A read also frees the objects it made that are neither items nor streams: the unknown
    // class would have owned them, and nothing else does.
    void EndArchive(VqArchive& archive) override;
    void ReadFailed(VqArchive& archive) override;

private:
    // The objects of the read that are neither items, streams nor this document.
    std::vector<VqObject*> LooseOthers();

    ClassKey storedKey_; // id 0 until a reader sets it
};

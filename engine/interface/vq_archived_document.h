// What the document record code needs of a document: its stored version, its write lock and
// whether it writes its own stream. A class "is a document" for the record code exactly when
// it implements this interface beside VqObject.
#pragma once

#include <cstdint>

class VqArchive;
class VqObject;
class VqSemaphore;
class VqStream;

class VqArchivedDocument {
public:
    virtual ~VqArchivedDocument() = default;

    // The document as a persistent object (the same object).
    virtual VqObject& AsObject() = 0;
    // The version of the document header it was read under.
    virtual uint16_t GetStoredVersion() const = 0;
    virtual void SetStoredVersion(uint16_t version) = 0;
    // The semaphore held (for writing) while the document is written.
    virtual VqSemaphore& GetWriteLock() = 0;
    // Nonzero when the document writes its body itself (kind 3); no document class does.
    virtual int WritesItself() const { return 0; }
    // Writes the body of a kind-3 document; only called when WritesItself answers nonzero.
    virtual void WriteSelf(VqStream& stream);
    // A read of this document failed (it is deleted next): it frees what the read made that it
    // does not own. Nothing here; must not throw.
    virtual void ReadFailed(VqArchive& archive);

protected:
    VqArchivedDocument() = default;
    VqArchivedDocument(const VqArchivedDocument&) = default;
    VqArchivedDocument& operator=(const VqArchivedDocument&) = default;
};

// The document interface of object, or null when it is not a document.
VqArchivedDocument* AsArchivedDocument(VqObject* object);

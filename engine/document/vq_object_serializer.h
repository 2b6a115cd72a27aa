// VqObjectSerializer (class 0xEC1): turns a set of loose objects into a document stream and back
// by posing as a document whose only content is a list of references to them, so the document
// machinery writes every object once with what it refers to, and resolves the references when
// reading.
//
// SerializeObjects answers a new memory stream (the caller owns it) or throws. DeserializeObjects
// reads from the stream's start and never throws: it answers a new list (the caller owns the list
// and its objects) in stored order, an empty list for a stream that holds another document (which
// is deleted), or null for anything that failed (nothing read is kept).
#pragma once

#include "vq_document.h"
#include "vq_t_list.h"

class VqMemoryStream;

class VqObjectSerializer : public VqDocument {
public:
    static constexpr int32_t kClassId = 0xEC1;

    VqObjectSerializer();
    // A serializer with no reference list.
    VqObjectSerializer(const VqObjectSerializer& other);
    // The references (never the objects) and the list.
    ~VqObjectSerializer() override;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;
    // Each passes the hook on to every referenced object (must resolve) after the document's;
    // a read's EndArchive passes it on first, so the objects hold their streams before the
    // document frees what nothing owns. A read whose list names the serializer itself raises
    // VqCorruptArchive.
    void BeginArchive(VqArchive& archive) override;
    void EndArchive(VqArchive& archive) override;
    // The document's members, then the references up to the terminator -2.
    void SerializeMembers(VqArchive& archive, uint32_t version) override;
    // Writing: the document's, then every referenced object with a record of its own.
    void WriteReferencedObjects(VqArchive& archive) override;

    // A failed read also frees the objects it made that are neither items nor streams.
    void ReadFailed(VqArchive& archive) override;

    // Appends a reference to the object.
    void AddObject(VqObject* object);
    VqTList<VqObjRef>* GetReferences() const { return references_; }

protected:
    // The referenced objects survive the read's sweep of loose objects.
    bool KeepsLooseObject(VqObject* object) override;

private:
    // After a read: references to what another object owns are dropped, as the owner is
    // handed out (or freed) with it; an item owned by the serializer or by a tree that no
    // reference names raises VqCorruptArchive.
    void DropOwnedReferences();

    VqTList<VqObjRef>* references_ = nullptr; // owned with its references; made on first use
};

VqMemoryStream* SerializeObjects(VqTList<VqObject>& objects);
VqTList<VqObject>* DeserializeObjects(VqMemoryStream& stream);

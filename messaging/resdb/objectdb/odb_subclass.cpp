/*
 * Stores the subclass IDs of a class in small leaves and lets callers append to them and visit
 * them in order. New IDs go to the end of the last leaf, and a visit copies the IDs out of the
 * leaves before it calls back. Both set the current index class for their duration.
 */
#include "odb_subclass.h"

#include "odb_database.h"
#include "odb_format.h"
#include "odb_typed_stream.h"

#include <vector>

COdbPersist* OdbMakeSubclassList() {
    return new COdbSubclass();
}

uint32_t COdbSubclass::recordLength(const COdbFormat* format) const {
    // Space is counted for a full leaf whatever fCount is, so appending within a leaf does not
    // change its record length.
    return COdbIndex::recordLength(format) + kOdbSubclassCapacity * OdbIDSize(format);
}

void COdbSubclass::readRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbIndex::readRecord(stream, tag);
    for (int32_t i = 0; i < fCount; ++i)
        fIDs[i] = stream.readID(OdbFourCC("ID  "));
}

void COdbSubclass::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbIndex::writeRecord(stream, tag);
    for (int32_t i = 0; i < fCount; ++i)
        stream.writeID(fIDs[i], OdbFourCC("ID  "));
}

COdbSubclass* newSubclassList(int32_t count, bool allocate, COdbPersist* parent, uint32_t id) {
    auto* node = new COdbSubclass();
    // Only the count is set; the IDs stay zero until the caller fills them.
    node->fCount = uint8_t(count);
    node->fParent = parent;
    node->fID = id;
    if (allocate) {
        try {
            node->allocateRecord();
        } catch (...) {
            node->fParent = nullptr;
            node->release();
            throw;
        }
    }
    return node;
}

COdbNode* appendSubclass(COdbNode* root, uint32_t classID) {
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbSubclassClass);
    COdbNode* leaf = root->lastLeaf();
    OdbHold hold(leaf);
    return leaf->insertEntry(leaf->entryCount(), &classID, 0);
}

intptr_t forEachSubclassID(COdbNode* root, bool forward, uint32_t startAfter,
                           intptr_t (*fn)(uint32_t classID, void* context), void* context) {
    if (root == nullptr)
        return 0;
    // The guard lasts through the callbacks too, so fn runs with this index class current.
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbSubclassClass);
    // The IDs are taken first: a visit may load, purge or change other parts of the class index.
    std::vector<uint32_t> ids;
    COdbNode* leaf = forward ? root->firstLeaf() : root->lastLeaf();
    // The limit of 4096 leaves ends the walk if the leaf links form a loop.
    for (int32_t guard = 0; leaf != nullptr && guard < 4096; ++guard) {
        OdbHold hold(leaf);
        auto* list = static_cast<COdbSubclass*>(leaf);
        if (forward)
            for (int32_t i = 0; i < list->fCount; ++i)
                ids.push_back(list->fIDs[i]);
        else
            for (int32_t i = list->fCount - 1; i >= 0; --i)
                ids.push_back(list->fIDs[i]);
        leaf = forward ? leaf->nextLeaf() : leaf->previousLeaf();
    }
    size_t from = 0;
    if (startAfter != 0) {
        // An ID that is not in the list leaves from at the end, so nothing is visited. With 5, 9,
        // 12 and startAfter 9, only 12 is visited forward and only 5 in reverse.
        from = ids.size();
        for (size_t n = 0; n < ids.size(); ++n)
            if (ids[n] == startAfter) {
                from = n + 1;
                break;
            }
    }
    for (size_t n = from; n < ids.size(); ++n)
        if (intptr_t r = fn(ids[n], context))
            return r;
    return 0;
}

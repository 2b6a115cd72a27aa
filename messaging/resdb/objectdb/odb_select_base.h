// COdbSelectBase: a predicate over the entries of an index node or over a persistent object.
// Besides "match" it tells on which side of the wanted range an entry lies, so one select both
// filters a walk and steers a search. The select kinds live in odb_select.h, the registry of
// stored select types in odb_select_registry.h.
//
// Relation codes answered by match: 1 the entry lies below the wanted range, 2 it matches,
// 4 it lies above, 0 no relation (class selects, and selects whose target has no value).
#pragma once

#include "odb_error.h"

#include <cstddef>
#include <cstdint>

class COdbPersist;
class COdbTypedStream;

constexpr uint32_t kOdbSelectMatchAll = 1u << 0; // fFlags: accepts every entry
constexpr uint32_t kOdbSelectReorder = 1u << 3;  // fFlags: a list may reorder its members

class COdbSelectBase {
public:
    // Selects are made and dropped for every search: their blocks are kept for reuse
    // (odb_memory.h), outside the object memory budget.
    static void* operator new(size_t size);
    static void operator delete(void* pointer, size_t size);

    // 0: deletes what the select owns (members, inner select).
    virtual ~COdbSelectBase() = default;
    COdbSelectBase(const COdbSelectBase&) = delete;
    COdbSelectBase& operator=(const COdbSelectBase&) = delete;

    // 1: the bytes writeTo writes. Raises "notf" for a select that has no stored form.
    virtual uint32_t storedSize() const { return 9; }
    // 2: reads the select's own fields after the header (tag and mask come from the header).
    virtual void readFrom(COdbTypedStream&, OdbTag tag, uint32_t mask, OdbTag) {
        fTag = tag;
        fMask = mask;
    }
    // 3: writes the select (header and own fields). Raises "notf" for a select with no stored
    // form.
    virtual void writeTo(COdbTypedStream& stream, OdbTag fieldTag) const;
    // 4: index >= 0: target is an index node and entry index is tested; index < 0: target is
    // the object tested. Answers the result code and stores a code through out.
    virtual int32_t match(COdbPersist* target, int32_t index, int32_t& out) = 0;
    // 5
    virtual COdbSelectBase* leadSelect() { return this; }
    // 6
    virtual OdbTag keyTag() const { return fTag; }
    // 7
    virtual bool isReversed() const { return false; }
    // 8: an empty hook.
    virtual void hook(intptr_t, intptr_t) {}

    bool matchAll() const { return fFlags & kOdbSelectMatchAll; }
    void setMatchAll(bool on) {
        fFlags = on ? (fFlags | kOdbSelectMatchAll) : (fFlags & ~kOdbSelectMatchAll);
    }

    OdbTag fTag = kOdbTagNull; // the key field the select tests (its type tag for lists)
    uint32_t fMask = 2;        // relations accepted: 1 below, 2 match, 4 above
    uint32_t fFlags = 0;       // kOdbSelectMatchAll, kOdbSelectReorder

protected:
    COdbSelectBase() = default;
};

// The result of a relation r under a mask: 2 when they share a bit; else r when the mask
// accepts equality; else 4 when the mask accepts "below", 1 when it does not.
int32_t OdbApplySelectMask(uint32_t mask, int32_t relation);

// Makes an empty select of a stored type tag, or null when the type is not registered or has no
// factory. The select registry installs it.
using OdbSelectFactoryLookup = COdbSelectBase* (*)(OdbTag typeTag);
extern OdbSelectFactoryLookup gOdbSelectFactoryLookup;

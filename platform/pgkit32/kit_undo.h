// Undo records of the kit. A text record holds the replacements of one edit (or of a typing
// run) as before/after snapshots of the regions they touched; a format record (verb 6) holds
// every run and the insertion style. Applying a record turns it into its own reverse in place.
//
// Invariants: ops are in the order they were made; each op's region lies inside the text as
// it was when the op was made. A format record's snapshot covers snapSize bytes.
#pragma once

#include "kit_object.h"

namespace pgkit {

struct UndoRecord final : KitHeld {
    UndoRecord(KitMemGlobals* m, KitRef obj, int32_t v)
        : mem(m), object(obj), verb(v), ops(KitAlloc<EditOp>(m)), styleSnap(KitAlloc<RunEntry>(m)),
          parSnap(KitAlloc<RunEntry>(m)) {}
    void DestroySelf() noexcept override { Destroy(mem, this); }

    EditOp& Begin(int32_t at);
    void End();     // merges the last op into the one before when they continue each other
    void Abandon(); // drops the last op after a failed edit
    size_t Bytes() const;

    KitMemGlobals* mem;
    KitRef object;
    int32_t verb;
    bool applied = false; // undone or redone since it captured
    bool broken = false;  // an edit it captured could not be recorded
    bool hasSelection = false;
    KVec<EditOp> ops;
    int32_t selBefore[2] = {0, 0};
    int32_t selAfter[2] = {0, 0};
    uint32_t insBefore = 0;
    uint32_t insAfter = 0;
    bool hasSnapshot = false;
    KVec<RunEntry> styleSnap;
    KVec<RunEntry> parSnap;
    int32_t snapSize = 0;
};

KitRef PrepareUndo(KitObject& o, int32_t verb, void* data);
KitRef ApplyUndo(KitObject& o, KitRef record, bool redoWanted, int16_t drawMode);
void DisposeUndo(KitRef record);

// While alive, the object's armed record (if any) captures the edits made.
class CaptureScope {
public:
    explicit CaptureScope(KitObject& o);
    ~CaptureScope();
    CaptureScope(const CaptureScope&) = delete;
    CaptureScope& operator=(const CaptureScope&) = delete;

private:
    KitObject& o_;
};

} // namespace pgkit

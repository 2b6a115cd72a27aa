/*
 * Turns requests on a document's undo history into 16-bit result codes that a host can read. Each
 * call that takes a document first checks that it exists, may be edited and is at the right group
 * level, then hands the work to the document or its command stack. The capacity call goes to the
 * shared stack pool instead and needs no document. Exceptions are caught at this boundary and come
 * back as a code, or as 0 from the name queries.
 */
#include "undo_exports.h"

#include "vq_command_stack.h"
#include "vq_document.h"

namespace {
// The null test comes first, so the later calls, including the group level check in Ready, are not
// made on a null document.
bool EditingAllowed(VqDocument* document, bool editState) {
    return document && editState && !document->IsReadOnly();
}

// Editing allowed and no open group.
bool Ready(VqDocument* document, bool editState) {
    return EditingAllowed(document, editState) && document->GetCommandGroupLevel() == 0;
}

// Answers 0 for a refusal, a missing stack, an empty history and an exception alike, so callers
// cannot tell these apart. A negative id wraps in the cast: -1 becomes 65535.
uint16_t TopCode(VqDocument* document, bool editState, int32_t kind) {
    try {
        if (!Ready(document, editState))
            return 0;
        VqCommandStack* stack = document->FindCommandStack();
        VqCommand* top = stack ? stack->GetTopCommand(kind) : nullptr;
        return top ? static_cast<uint16_t>(MapUndoNameId(top->GetUndoNameId())) : 0;
    } catch (...) {
        return 0;
    }
}
} // namespace

// Ids without a case, 2012 among them, are returned as they are, so a command may also carry a
// final code such as 16 directly.
int16_t MapUndoNameId(int16_t id) {
    switch (id) {
    case 2001:
        return 21;
    case 2002:
        return 25;
    case 2003:
        return 24;
    case 2004:
        return 22;
    case 2005:
        return 23;
    case 2006:
        return 35;
    case 2007:
        return 0;
    case 2008:
        return 0;
    case 2009:
        return 19;
    case 2010:
        return 43;
    case 2011:
        return 44;
    case 2013:
        return 48;
    default:
        return id;
    }
}

uint16_t SetUndoCapacityBody(uint32_t sizeLimit, uint32_t countLimit) {
    try {
        VqCommandStackPool& pool = GetCommandStackPool();
        // The count limit is applied first, so the size limit works on what is left. Redo
        // histories are not limited here.
        pool.SetCountLimit(countLimit, VqCommandStack::kUndo);
        pool.SetSizeLimit(sizeLimit, VqCommandStack::kUndo);
        return kUndoResultOk;
    } catch (...) {
        return kUndoResultException;
    }
}

uint16_t EmptyUndoBufferBody(VqDocument* document, bool editState) {
    try {
        if (!Ready(document, editState))
            return kUndoResultNotApplicable;
        // 3 selects both the undo and the redo history.
        document->GetCommandStack().Clear(3);
        return kUndoResultOk;
    } catch (...) {
        return kUndoResultException;
    }
}

uint16_t GetUndoCommandBody(VqDocument* document, bool editState) {
    return TopCode(document, editState, VqCommandStack::kUndo);
}

uint16_t GetRedoCommandBody(VqDocument* document, bool editState) {
    return TopCode(document, editState, VqCommandStack::kRedo);
}

// The code query doubles as the test for something to undo. A top command whose id maps to 0, such
// as 2007, is therefore answered like an empty history.
uint16_t UndoBody(VqDocument* document, bool editState) {
    try {
        if (!Ready(document, editState) || GetUndoCommandBody(document, editState) == 0)
            return kUndoResultNotApplicable;
        document->StepHistory(false);
        return kUndoResultOk;
    } catch (...) {
        return kUndoResultException;
    }
}

uint16_t RedoBody(VqDocument* document, bool editState) {
    try {
        if (!Ready(document, editState) || GetRedoCommandBody(document, editState) == 0)
            return kUndoResultNotApplicable;
        document->StepHistory(true);
        return kUndoResultOk;
    } catch (...) {
        return kUndoResultException;
    }
}

// Ready demands group level 0, so blocks opened through this call do not nest.
uint16_t BeginUndoBlockBody(VqDocument* document, bool editState, int16_t undoNameId) {
    try {
        if (!Ready(document, editState))
            return kUndoResultNotApplicable;
        document->BeginCommandGroup(undoNameId);
        return kUndoResultOk;
    } catch (...) {
        return kUndoResultException;
    }
}

// Ready does not fit here, because it demands that no group is open. The level must be exactly 1:
// at 0 there is nothing to end, and at 2 the call would close an inner group that the document
// opened itself.
uint16_t EndUndoBlockBody(VqDocument* document, bool editState, int16_t abandon) {
    try {
        if (!EditingAllowed(document, editState) || document->GetCommandGroupLevel() != 1)
            return kUndoResultNotApplicable;
        document->EndCommandGroup(abandon != 0);
        return kUndoResultOk;
    } catch (...) {
        return kUndoResultException;
    }
}

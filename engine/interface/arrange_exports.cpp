// Arrange, align, same-size and lock exports: re-stacking, aligning, centring and sizing the
// selected items, locking their position or size, and asking beforehand whether each is
// possible. All of them need editing rights.
#include "folioeng.h"

#include "engine_frame.h"
#include "fo_document.h"
#include "property_exports.h"
#include "vq_item_edit_commands.h"
#include "vq_item_iterator.h"
#include "vq_property_blocks.h"
#include "vq_selection.h"

namespace {
using Misc = VqMiscProp;
// Every row below carries this gate. The exports that skip the property calls and act on the
// document themselves get the same test from EditableDocument, so a new export needs one of the
// two.
constexpr auto kEditing = EditingGate::kRequired;
// Only the z-order command takes this number. The two lock setters carry 26 and 27 in their rows,
// and the rows that merely ask carry -1.
constexpr int16_t kUndoArrange = 17;

// export, kind mask, class, asked, undo name, editing, answer
constexpr PropertyExport kCanArrange{
    "foCanArrange", kKindAll, kRequestMisc, Misc::kCanArrange, -1, kEditing, AnswerRule::kAlways};
constexpr PropertyExport kLockPosition{"foLockPosition",      kKindAll, kRequestMisc,
                                       Misc::kLocationLocked, 26,       kEditing,
                                       AnswerRule::kAlways};
constexpr PropertyExport kLockSize{"foLockSize", kKindAll, kRequestMisc,       Misc::kSizeLocked,
                                   27,           kEditing, AnswerRule::kAlways};
// One row serves both the lock and the unlock question, since they read the same property and
// differ only in the value LockTest is told to want.
constexpr PropertyExport kPositionLockTest{"foCan(Un)LockPosition", kKindAll, kRequestMisc,
                                           Misc::kLocationLocked,   -1,       kEditing,
                                           AnswerRule::kSeenAsked};
constexpr PropertyExport kSizeLockTest{"foCan(Un)LockSize",   kKindAll, kRequestMisc,
                                       Misc::kSizeLocked,     -1,       kEditing,
                                       AnswerRule::kSeenAsked};

// The document of an editing export: null when there is none or editing is not allowed.
foDocument* EditableDocument(foDocumentDefaults* handle) {
    // The document is looked up first, so the editing right is only asked for a handle that has
    // one. Both refusals come back as null, and callers cannot tell them apart.
    foDocument* document = DocumentFromHandle(handle);
    return document && IsEditingAllowed(handle) ? document : nullptr;
}

// The row and the member pointer must name the same property: the row's asked bit says which one
// is meant, the pointer says where its value is put.
uint16_t Lock(foDocumentDefaults* handle, const PropertyExport& row, int32_t Misc::*field,
              uint16_t locked) {
    if (!EditableDocument(handle))
        return ENGINE_ERR_NOT_APPLICABLE;
    VqMiscProp block;
    block.*field = locked;
    return SetProperties(handle, row, block).code;
}

// The four lock tests: can is whether the collected lock value is wanted (0 to lock, 1 to
// unlock), same its same bit. Nothing reported: 0x8480 and nothing written.
uint16_t LockTest(foDocumentDefaults* handle, const PropertyExport& row, int32_t Misc::*field,
                  int32_t wanted, int16_t* can, int16_t* same) {
    if (!EditableDocument(handle))
        return ENGINE_ERR_NOT_APPLICABLE;
    VqMiscProp block;
    // The code is tested before either output is touched, so a failed request leaves the caller's
    // variables as they were.
    const PropertyAnswer answer = GetProperties(handle, row, block);
    if (answer.code != ENGINE_OK)
        return answer.code;
    // A null can is skipped. With a collected value of 1, the unlock test (wanted 1) gives 1 and
    // the lock test (wanted 0) gives 0. The block holds one value for the whole selection, so for
    // mixed items can means little unless same is read with it.
    if (can)
        *can = block.*field == wanted ? 1 : 0;
    WriteSameBit(same, block.same, row.asked);
    return ENGINE_OK;
}

// Whether a selected item other than the first one has its location locked.
bool AnyFollowerLocationLocked(VqSelection& selection) {
    // The iterator is given this list's address, so the list has to stay a named local that
    // outlives the loop.
    const VqItemList items = selection.GetItems();
    VqItemListIterator it(&items);
    VqItem* first = it.First();
    // First() only positions the iterator and the loop starts at the second item. With an empty
    // selection Next() is not called and the answer is false.
    for (VqItem* item = first ? it.Next() : nullptr; item; item = it.Next())
        if (item->IsLocationLocked())
            return true;
    return false;
}
} // namespace

extern "C" {

uint16_t foArrange(foDocumentDefaults* handle, int16_t kind) {
    return CodeExport([&] {
        foDocument* document = EditableDocument(handle);
        if (!document)
            return ENGINE_ERR_NOT_APPLICABLE;
        // The document is tested before the argument, so a bad kind on a document that may not be
        // edited answers not applicable, not bad argument. foAlign and foMakeSameSize keep this
        // order.
        if (kind < 1 || kind > 4)
            return ENGINE_ERR_BAD_ARGUMENT;
        const VqItemList items = document->GetSelection().GetItems();
        VqItem* first = items.GetHead();
        // The first item's parent stands for the whole list. An empty selection and a first item
        // without a parent both end as not applicable.
        VqItem* parent = first ? first->GetParent(0) : nullptr;
        if (!parent)
            return ENGINE_ERR_NOT_APPLICABLE;
        document->ExecuteCommand(new VqZOrderCommand(parent, &items, kind, kUndoArrange));
        return ENGINE_OK;
    });
}

uint16_t foCanArrange(foDocumentDefaults* handle) {
    return BooleanExport([&] {
        VqMiscProp block;
        const PropertyAnswer answer = GetProperties(handle, kCanArrange, block);
        // A mixed selection counts as possible. By the agreement rule in basicCommand, reports of
        // 0 then 1 keep the 0 but clear the same bit, which gives true; reports of 0 throughout
        // leave the bit set and give false.
        return answer.dispatched &&
               (block.canArrange != 0 || !(block.same & VqMiscProp::kCanArrange));
    });
}

uint16_t foAlign(foDocumentDefaults* handle, int16_t type) {
    return CodeExport([&] {
        foDocument* document = EditableDocument(handle);
        if (!document)
            return ENGINE_ERR_NOT_APPLICABLE;
        // Types 1 to 10 and 11 to 13 go to different document methods, and 0 or 14 is a bad
        // argument. foCanAlign splits the types at the same limits, so change both together.
        if (type >= 1 && type <= 10)
            document->AlignSelection(type);
        else if (type >= 11 && type <= 13)
            document->CenterSelectionInView(type);
        else
            return ENGINE_ERR_BAD_ARGUMENT;
        return ENGINE_OK;
    });
}

uint16_t foCanAlign(foDocumentDefaults* handle, int16_t type) {
    return BooleanExport([&] {
        foDocument* document = EditableDocument(handle);
        if (!document)
            return false;
        if (type >= 1 && type <= 10) {
            VqSelection& selection = document->GetSelection();
            // Aligning takes at least two items. A lock on the first item does not prevent it, but
            // a lock on a later one does.
            return selection.GetCount() >= 2 && !AnyFollowerLocationLocked(selection);
        }
        if (type >= 11 && type <= 13) {
            int16_t can = 0, same = 0;
            // Centring needs a collected lock value of 0 on which all reporting items agree. One
            // locked and one free item give same 0, hence false; if nothing is reported the call
            // does not return ENGINE_OK, which is false as well.
            return foCanUnlockPosition(handle, &can, &same) == ENGINE_OK && can == 0 && same == 1;
        }
        return false;
    });
}

uint16_t foMakeSameSize(foDocumentDefaults* handle, int16_t type) {
    return CodeExport([&] {
        foDocument* document = EditableDocument(handle);
        if (!document)
            return ENGINE_ERR_NOT_APPLICABLE;
        if (type < 1 || type > 3)
            return ENGINE_ERR_BAD_ARGUMENT;
        document->MakeSelectionSameSize(type);
        return ENGINE_OK;
    });
}

uint16_t foLockPosition(foDocumentDefaults* handle, uint16_t locked) {
    return CodeExport(
        [&] { return Lock(handle, kLockPosition, &VqMiscProp::locationLocked, locked); });
}

uint16_t foLockSize(foDocumentDefaults* handle, uint16_t locked) {
    return CodeExport([&] { return Lock(handle, kLockSize, &VqMiscProp::sizeLocked, locked); });
}

uint16_t foCanLockPosition(foDocumentDefaults* handle, int16_t* can, int16_t* same) {
    return CodeExport([&] {
        return LockTest(handle, kPositionLockTest, &VqMiscProp::locationLocked, 0, can, same);
    });
}

uint16_t foCanUnlockPosition(foDocumentDefaults* handle, int16_t* can, int16_t* same) {
    return CodeExport([&] {
        return LockTest(handle, kPositionLockTest, &VqMiscProp::locationLocked, 1, can, same);
    });
}

uint16_t foCanLockSize(foDocumentDefaults* handle, int16_t* can, int16_t* same) {
    return CodeExport(
        [&] { return LockTest(handle, kSizeLockTest, &VqMiscProp::sizeLocked, 0, can, same); });
}

uint16_t foCanUnlockSize(foDocumentDefaults* handle, int16_t* can, int16_t* same) {
    return CodeExport(
        [&] { return LockTest(handle, kSizeLockTest, &VqMiscProp::sizeLocked, 1, can, same); });
}

} // extern "C"

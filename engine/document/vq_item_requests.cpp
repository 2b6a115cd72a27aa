// Property requests over the item tree: the walks, the item hooks' base answers, the plain
// handler, the document's dispatchers and the commands the handler makes.
#include "vq_document.h"

#include "vq_command_list.h"
#include "vq_exception.h"
#include "vq_item_edit_commands.h"
#include "vq_item_iterators.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"
#include "vq_request_commands.h"
#include "vq_selection.h"

namespace {
// Both tables run left, top, right, bottom, the order Edges uses, so one index names the same edge
// in all three. Edge i has its kind bit at 1 << 2i and its value bit just above: the top edge (i =
// 1) has 0x04 and 0x08.
constexpr int32_t kEdgeKindBits[4] = {0x01, 0x04, 0x10, 0x40};
constexpr int32_t kEdgeValueBits[4] = {0x02, 0x08, 0x20, 0x80};

// The index must be 0 to 3 and is not checked. The result points into the caller's block, so
// writing through it changes the request itself.
VqGeometryHint* Edges(VqGeometryProp& block, int i) {
    VqGeometryHint* edges[4] = {&block.left, &block.top, &block.right, &block.bottom};
    return edges[i];
}

// A reported value in the unit the block asks for: whole percent for percent hints with 0x1000.
int32_t Reported(const VqGeometryHint& hint, bool wholePercent) {
    // Converting a copy leaves the caller's hint in its stored unit.
    VqGeometryHint copy(hint);
    if (wholePercent)
        copy.HundredthsToPercent();
    return copy.value;
}

// A set turns the whole block into one command and counts as answered whatever edges it names. A
// get either resolves the edges or reports the item's own hints.
bool HandleGeometry(VqItem& item, PropertyRequest& request) {
    auto& block = *static_cast<VqGeometryProp*>(request.data);
    if (!request.get) {
        VqDocument* document = item.GetDocument(1);
        document->ExecuteCommand(new VqSetItemGeometryCommand(
            document, &item, block, static_cast<int16_t>(request.undoName)));
        return true;
    }
    const bool wholePercent = (block.asked & VqGeometryProp::kWholePercent) != 0;
    VqGeometryHint hints[4];
    // A resolved get reports all four values, whichever value bits were asked. The false argument
    // keeps ResolveGeometryProp from writing to the block, so the results enter it only through
    // Collect.
    if (block.asked & VqGeometryProp::kResolved) {
        ResolveGeometryProp(&item, block, hints[0], hints[1], hints[2], hints[3], false);
        for (int i = 0; i < 4; ++i)
            block.Collect(kEdgeValueBits[i], Edges(block, i)->value,
                          Reported(hints[i], wholePercent));
        return true;
    }
    item.GetGeometryHints(hints[0], hints[1], hints[2], hints[3]);
    // A get that names no edge returns false, so OfferPropertyRequest does not count the item as
    // having answered.
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        if (block.asked & kEdgeKindBits[i]) {
            block.Collect(kEdgeKindBits[i], Edges(block, i)->kind, hints[i].kind);
            any = true;
        }
        if (block.asked & kEdgeValueBits[i]) {
            block.Collect(kEdgeValueBits[i], Edges(block, i)->value,
                          Reported(hints[i], wholePercent));
            any = true;
        }
    }
    return any;
}

// The playing controls of a choreography block: a get reports whether the step can be taken now,
// a set takes it when it can. Plain items carry neither sound nor MIDI, so playing one takes
// neither device.
struct PlayStep {
    int32_t bit;
    int32_t VqChoreoProp::*field;
    // This test serves both directions: a get reports its result, and a set calls take only when
    // it is non-zero.
    int (*possible)(VqItem&);
    void (VqItem::*take)();
};
// The rows run in this order, and a set tests each one after the earlier ones have acted, so a
// block asking for pause and resume pauses first and then checks CanResume on the paused item. In
// the last row a get reports whether the item plays, while a set stops it if it does.
constexpr PlayStep kPlaySteps[] = {
    {VqChoreoProp::kCanPlay, &VqChoreoProp::canPlay,
     [](VqItem& item) { return item.CanStartPlaying(); }, &VqItem::Play},
    {VqChoreoProp::kCanPause, &VqChoreoProp::canPause, [](VqItem& item) { return item.CanPause(); },
     &VqItem::PausePlaying},
    {VqChoreoProp::kCanResume, &VqChoreoProp::canResume,
     [](VqItem& item) { return item.CanResume(); }, &VqItem::ResumePlaying},
    {VqChoreoProp::kPlaying, &VqChoreoProp::playing, [](VqItem& item) { return item.IsPlaying(); },
     &VqItem::StopPlaying},
};

// Each asked part is handled on its own, and the result is true when at least one was answered. A
// set of an item that cannot play on download, or cannot take the asked step, leaves that part
// unanswered.
bool HandleChoreo(VqItem& item, PropertyRequest& request) {
    auto& block = *static_cast<VqChoreoProp*>(request.data);
    const int32_t asked = block.asked;
    bool answered = false;
    const auto undoName = static_cast<int16_t>(request.undoName);
    if (asked & VqChoreoProp::kPlayOnDownload) {
        if (!request.get) {
            if (item.CanPlayOnDownload()) {
                item.GetDocument(1)->ExecuteCommand(
                    new playOnDownloadCommand(&item, block.playOnDownload));
                answered = true;
            }
        } else {
            block.Collect(VqChoreoProp::kPlayOnDownload, block.playOnDownload,
                          item.GetPlayOnDownload());
            answered = true;
        }
    }
    // This is a fact about the item and not a setting, so a set carrying only this bit goes
    // unanswered.
    if ((asked & VqChoreoProp::kCanPlayOnDownload) && request.get) {
        block.Collect(VqChoreoProp::kCanPlayOnDownload, block.canPlayOnDownload,
                      item.CanPlayOnDownload());
        answered = true;
    }
    for (const PlayStep& step : kPlaySteps) {
        if (!(asked & step.bit))
            continue;
        if (request.get) {
            block.Collect(step.bit, block.*step.field, step.possible(item));
            // The step is taken directly on the item and not through ExecuteCommand, so this
            // handler records nothing to undo for it.
            answered = true;
        } else if (step.possible(item)) {
            (item.*step.take)();
            answered = true;
        }
    }
    if (asked & VqChoreoProp::kStratum) {
        if (!request.get) {
            item.GetDocument(1)->ExecuteCommand(
                new VqItemStrataCommand(&item, block.stratum, undoName));
        } else {
            block.Collect(VqChoreoProp::kStratum, block.stratum, item.GetStratum());
        }
        answered = true;
    }
    return answered;
}

bool HandleMisc(VqItem& item, PropertyRequest& request) {
    auto& block = *static_cast<VqMiscProp*>(request.data);
    bool answered = false;
    if (block.asked & VqMiscProp::kVisibility) {
        if (!request.get) {
            // Only the addressed items act, not those below them or above.
            if (request.context && request.context->Contains(&item)) {
                VqDocument* document = item.GetDocument(1);
                // Any hideKind other than kHide shows items: kShowDescendants passes 1 to the
                // command, and all remaining values pass 0 and show the children.
                if (block.hideKind == VqMiscProp::kHide)
                    document->ExecuteCommand(new hideCommand(&item, 1));
                else
                    document->ExecuteCommand(new unhideChildrenCommand(
                        &item, block.hideKind == VqMiscProp::kShowDescendants ? 1 : 0));
                answered = true;
            }
        } else {
            // Unlike a set, a get does not look at the context, so an item reached by the walk
            // reports its state even when it was not addressed itself.
            block.Collect(VqMiscProp::kVisibility, block.hideKind,
                          item.IsHidden() ? VqMiscProp::kIsHidden : VqMiscProp::kIsShown);
            answered = true;
        }
    }
    if (block.asked & VqMiscProp::kBounds) {
        if (request.get) {
            VqRect b;
            item.GetBounds(b);
            // The four values share one bit: any difference clears it.
            const bool first = !(block.seen & VqMiscProp::kBounds);
            // The first item fills in the values and sets both seen and same. A later item that
            // differs only clears same: after widths of 20 and 25 the block still says 20. Since
            // seen stays set, same is not set again during the request.
            if (first) {
                block.left = b.left;
                block.top = b.top;
                block.width = b.right - b.left;
                block.height = b.bottom - b.top;
                block.seen |= VqMiscProp::kBounds;
                block.same |= VqMiscProp::kBounds;
            } else if (block.left != b.left || block.top != b.top ||
                       block.width != b.right - b.left || block.height != b.bottom - b.top) {
                block.same &= ~VqMiscProp::kBounds;
            }
        } else {
            // The block holds a size, while VqRect takes edges: left 10 and width 20 give a right
            // edge of 30.
            const VqRect bounds(block.left, block.top, block.left + block.width,
                                block.top + block.height);
            item.GetDocument(1)->ExecuteCommand(new VqSetItemBoundsCommand(
                &item, bounds, static_cast<int16_t>(request.undoName), 0));
        }
        answered = true;
    }
    return answered;
}
} // namespace

// ---- Geometry resolution ----

void ResolveGeometryProp(VqItem* item, VqGeometryProp& block, VqGeometryHint& left,
                         VqGeometryHint& top, VqGeometryHint& right, VqGeometryHint& bottom,
                         bool writeBack) {
    // The item's own hints are the starting point, the asked kinds and values replace parts of
    // them, and the item then resolves the mixture. An edge the block does not name therefore
    // keeps its current hint.
    item->GetGeometryHints(left, top, right, bottom);
    VqGeometryHint* hints[4] = {&left, &top, &right, &bottom};
    const bool wholePercent = (block.asked & VqGeometryProp::kWholePercent) != 0;
    for (int i = 0; i < 4; ++i) {
        const VqGeometryHint& asked = *Edges(block, i);
        // The kind must be handled before the value. A new kind drops the value that belonged to
        // the old one, leaving -1, and the value bit below can then supply the new one; in the
        // other order the asked value would be lost.
        if (block.asked & kEdgeKindBits[i]) {
            hints[i]->kind = asked.kind;
            hints[i]->value = -1;
        }
        if (block.asked & kEdgeValueBits[i]) {
            hints[i]->value = asked.value;
            if (wholePercent)
                hints[i]->PercentToHundredths();
        }
    }
    item->ResolveGeometryHints(left, top, right, bottom);
    if (!writeBack)
        return;
    // Only edges whose kind was asked get their resolved value back. An edge asked by value alone
    // keeps the number the caller put in the block.
    for (int i = 0; i < 4; ++i) {
        VqGeometryHint resolved(*hints[i]);
        if (wholePercent)
            resolved.HundredthsToPercent();
        if (block.asked & kEdgeKindBits[i])
            Edges(block, i)->value = resolved.value;
    }
}

// ---- Item hooks and walks ----

void VqItem::BeginRequest(PropertyRequest&) {}

// An empty mask shares no bit with any fieldMask, even -1, so an offer does not reach
// HandleRequest on an item that keeps this answer.
int32_t VqItem::GetRequestMask(int32_t) {
    return 0;
}

void VqItem::EndRequest(PropertyRequest&) {}

bool VqItem::HandleRequest(PropertyRequest& request) {
    // The handlers cast data by requestClass alone, so it must point to the block of that class.
    // Only kRequestCount may come without data.
    if (!request.data && request.requestClass != kRequestCount)
        return false;
    switch (request.requestClass) {
    case kRequestGeometry:
        return HandleGeometry(*this, request);
    case kRequestChoreo:
        return HandleChoreo(*this, request);
    case kRequestMisc:
        return HandleMisc(*this, request);
    // Nothing is read or changed; returning true makes the offer add one to answered, which is how
    // the items are counted.
    case kRequestCount:
        return true;
    default:
        return false;
    }
}

void VqItem::OfferPropertyRequest(PropertyRequest& request, int32_t flag) {
    const int32_t kinds = GetRequestMask(flag);
    if (kinds & request.fieldMask) {
        // A fieldMask of 0 asks which kinds the items support. Each offered item then counts as
        // answered and adds its mask to the int at data: masks 0x1 and 0x4 give 0x5. The caller
        // must initialise that int, since the bits are only ORed in.
        if (HandleRequest(request))
            ++request.answered;
    } else if (request.fieldMask == 0) {
        ++request.answered;
        if (request.data)
            *static_cast<int32_t*>(request.data) |= kinds;
    }
}

void VqItem::ApplyPropertyRequestToSubtree(PropertyRequest& request) {
    OfferPropertyRequest(request, 0);
    BeginRequest(request);
    // BeginRequest can set extra to keep the walk out of this item's children. It is cleared at
    // once so that the stop does not carry over to the item's siblings.
    const int32_t stop = request.extra;
    request.extra = 0;
    if (stop)
        return;
    ChildIterator it(this);
    for (VqItem* child = it.First(); child; child = it.Next())
        child->ApplyPropertyRequestToSubtree(request);
}

void VqItem::ApplyPropertyRequestToAncestors(PropertyRequest& request) {
    // Recursing before the offer makes the request run from the topmost ancestor down to this
    // item.
    if (VqItem* parent = GetParent(0))
        parent->ApplyPropertyRequestToAncestors(request);
    // The flag seen here was left by the level above. When it is set, this item gets neither the
    // offer nor BeginRequest.
    const int32_t stop = request.extra;
    request.extra = 0;
    if (stop)
        return;
    OfferPropertyRequest(request, 0);
    BeginRequest(request);
}

// BeginRequest is not called and extra is not read, so a handler cannot cut this walk short.
// EndRequest runs after the item's children are done, the deepest items first.
void VqItem::BroadcastPropertyRequest(PropertyRequest& request) {
    OfferPropertyRequest(request, 1);
    ChildIterator it(this);
    for (VqItem* child = it.First(); child; child = it.Next())
        child->BroadcastPropertyRequest(request);
    EndRequest(request);
}

// This serves one item without walking. A stop that BeginRequest leaves in extra is not consumed
// here.
void VqItem::ApplyPropertyRequest(PropertyRequest& request, int32_t flag) {
    OfferPropertyRequest(request, flag);
    if (flag == 0)
        BeginRequest(request);
}

// ---- The document's dispatchers ----

int32_t VqDocument::GetRequestMask(int32_t) {
    return 0;
}

// ImportItem's result replaces the base answer, but only for a set with data that asks for an
// import.
bool VqDocument::HandleRequest(PropertyRequest& request) {
    bool answered = VqItem::HandleRequest(request);
    if (request.requestClass == kRequestImportExport && !request.get && request.data) {
        auto& block = *static_cast<VqImportExportProp*>(request.data);
        if (block.asked & VqImportExportProp::kImport)
            answered = ImportItem(block);
    }
    return answered;
}

void VqDocument::DispatchPropertyRequest(PropertyRequest& request) {
    VqSelection& selection = GetSelection();
    if (selection.GetCount() == 0)
        return;
    // A set puts the commands its handlers execute into one group under the request's undo name. A
    // get opens no group, and an empty selection has already returned, so it leaves no empty one.
    const bool set = request.get == 0;
    if (set)
        BeginCommandGroup(static_cast<int16_t>(request.undoName));
    try {
        // Handlers may change the selection; the walk goes on over this copy.
        VqItemList addressed = selection.GetItems();
        // The context points to a local list, so both ways out clear it before the caller gets the
        // request back. HandleMisc uses it to tell addressed items from the rest of the walk.
        request.context = &addressed;
        // Only the head's ancestors are offered the request, even when the selection spans several
        // parents. The parent is read before the handlers run, as they may change the tree.
        VqItem* parent = addressed.GetHead()->GetParent(0);
        VqItemListIterator it(&addressed);
        for (VqItem* item = it.First(); item; item = it.Next())
            item->ApplyPropertyRequestToSubtree(request);
        if (parent)
            parent->ApplyPropertyRequestToAncestors(request);
        request.context = nullptr;
    } catch (...) {
        request.context = nullptr;
        // An open stale group would swallow every later edit.
        if (set)
            EndCommandGroup(false);
        throw;
    }
    if (set)
        EndCommandGroup(false);
}

// The walk starts at the document and ignores the selection. No context is set here, so a
// visibility set does nothing unless the caller supplied one.
void VqDocument::DispatchPropertyRequestToAll(PropertyRequest& request) {
    const bool set = request.get == 0;
    if (set)
        BeginCommandGroup(static_cast<int16_t>(request.undoName));
    try {
        BroadcastPropertyRequest(request);
    } catch (...) {
        request.context = nullptr;
        if (set)
            EndCommandGroup(false);
        throw;
    }
    request.context = nullptr;
    if (set)
        EndCommandGroup(false);
}

void VqDocument::HideSelection() {
    VqMiscProp block;
    block.asked = VqMiscProp::kVisibility;
    block.hideKind = VqMiscProp::kHide;
    PropertyRequest request;
    // All bits set matches any item with a non-empty mask. The walk also reaches descendants and
    // ancestors, and the context check in HandleMisc keeps the hiding to the selected items.
    request.fieldMask = -1;
    request.requestClass = kRequestMisc;
    request.data = &block;
    request.get = 0;
    request.undoName = 0xFFFF;
    DispatchPropertyRequest(request);
}

void VqDocument::ShowSelectionChildren(bool descendants) {
    VqMiscProp block;
    block.asked = VqMiscProp::kVisibility;
    block.hideKind = descendants ? VqMiscProp::kShowDescendants : VqMiscProp::kShowChildren;
    PropertyRequest request;
    request.fieldMask = -1;
    request.requestClass = kRequestMisc;
    request.data = &block;
    request.get = 0;
    request.undoName = 0xFFFF;
    DispatchPropertyRequest(request);
}

// ---- The handler's commands ----

hideCommand::hideCommand(VqItem* item, int32_t hidden)
    : VqSingleItemCommand(item, kUndoName), old_(item ? item->IsHidden() : 0), new_(hidden) {}

void hideCommand::Do() {
    GetItem(true)->SetHidden(new_);
}

// Restoring the recorded state, and not simply 0, keeps an item hidden if it was already hidden
// before the command.
void hideCommand::Undo() {
    GetItem(true)->SetHidden(old_);
}

unhideChildrenCommand::unhideChildrenCommand(VqItem* item, int32_t descendants)
    : VqSingleItemCommand(item, kUndoName), descendants_(descendants) {}

void unhideChildrenCommand::Do() {
    VqItem* item = GetItem(true);
    // The first Do lets the item do the showing and records the items it lists. A redo shows just
    // those again, so it repeats the first result even if other children have been hidden since.
    if (!done_) {
        VqItemList shown;
        if (descendants_)
            item->ShowDescendants(&shown);
        else
            item->ShowChildren(&shown);
        VqItemListIterator it(&shown);
        // References are kept because an item may be gone by the time of an undo or redo; Get then
        // gives null and the loops skip it.
        for (VqItem* each = it.First(); each; each = it.Next())
            shown_.push_back(std::make_unique<VqItem::VqItemRef>(each));
        done_ = true;
        return;
    }
    for (auto& ref : shown_) {
        if (VqItem* each = ref->Get())
            each->SetHidden(0);
    }
}

void unhideChildrenCommand::Undo() {
    GetItem(true);
    // Only the recorded items are hidden again, so a child missing from that list keeps its state.
    for (auto& ref : shown_) {
        if (VqItem* each = ref->Get())
            each->SetHidden(1);
    }
}

playOnDownloadCommand::playOnDownloadCommand(VqItem* item, int32_t flag)
    : VqSingleItemCommand(item, kUndoName), old_(item ? item->GetPlayOnDownload() : 0), new_(flag) {
}

void playOnDownloadCommand::Do() {
    GetItem(true)->SetPlayOnDownload(new_);
}

// The old flag was read at construction, so the command must be made before the flag changes.
void playOnDownloadCommand::Undo() {
    GetItem(true)->SetPlayOnDownload(old_);
}

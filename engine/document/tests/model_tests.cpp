// A randomized model of a document's history: random edits, groups, undos and redos over a tree
// of 40 items, the document saved after every step and the saved bytes of each state kept on a
// model's undo and redo stacks. Undoing everything must give back each state's bytes in turn,
// down to the bytes saved before the first step; redoing everything must end with the last.
#include "archive_bytes.h"
#include "document_bytes.h"
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_command_stack.h"
#include "vq_doc_instance.h"
#include "vq_item_edit_commands.h"
#include "vq_item_iterators.h"
#include "vq_layout_attributes.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"
#include "vq_selection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <typeinfo>
#include <string>
#include <vector>

namespace {

using H = VqGeometryHint;

// An item that answers the media kind bit, so set requests reach it.
class ModelItem : public RecordingItem {
public:
    int32_t GetRequestMask(int32_t) override { return 128; }
};

// Drives a document and a copy of its history side by side. The last entry of undo_ is the state
// the document is in now, so undo_ holds one entry more than the real undo stack. Step, UndoStep
// and RedoStep all keep that rule, and comparing fresh bytes with that last entry is the whole
// check.
class Model {
public:
    explicit Model(uint32_t seed) : rng_(seed) {
        document_.SetSizeField({1000, 1000});
        for (int top = 0; top < 8; ++top) {
            // The ranges keep the tree inside its parents: a frame ends at 900 at most in a
            // document of 1000, a box at 350 in a frame of 400, and a leaf at 140 in a box of 200.
            VqItem* frame = Add(document_, {RandomIn(0, 500), RandomIn(0, 500)}, 400, 400);
            for (int middle = 0; middle < 2; ++middle) {
                VqItem* box = Add(*frame, {RandomIn(0, 150), RandomIn(0, 150)}, 200, 200);
                {
                    VqItem* item = Add(*box, {RandomIn(0, 80), RandomIn(0, 80)}, 60, 60);
                    // About one leaf in four gets a top of kind 4 and a position attribute,
                    // keeping its top value, so the history is also tried on anchored items.
                    if (Chance(4)) {
                        H l, t, r, b;
                        item->GetGeometryHints(l, t, r, b);
                        item->AdoptGeometry(new VqGeometry(l, H(4, t.value), r, b));
                        item->SetAttribute(new VqVerticalPositionAttribute(RandomIn(0, 40)));
                    }
                }
            }
        }
        // 8 frames, 16 boxes and 16 leaves: 40 items.
    }

    // Runs the steps; answers an empty text or where the history first disagreed.
    std::string Run(int steps) {
        // The starting tree was built without commands, so this state lies below the first history
        // entry and is the one that undoing everything must reach.
        undo_.push_back(Save());
        dumpUndo_.push_back(Dump());
        for (int step = 0; step < steps; ++step) {
            step_ = step;
            if (std::string failure = Step(); !failure.empty())
                return failure;
        }
        // Undo all, then redo all.
        while (document_.GetCommandStack().GetTopCommand(1)) {
            if (std::string failure = UndoStep(); !failure.empty())
                return "undo all: " + failure;
        }
        // Each UndoStep already compared its own state. This check adds that the real stack was as
        // deep as the model: had it run out early, older states would still lie in front of the
        // current one.
        if (Save() != undo_.front())
            return "undo all did not reach the first bytes";
        // This can go further than the random steps ended, because commands already undone by then
        // are still on the redo stack and are redone as well.
        while (document_.GetCommandStack().GetTopCommand(2)) {
            if (std::string failure = RedoStep(); !failure.empty())
                return "redo all: " + failure;
        }
        if (Save() != undo_.back())
            return "redo all did not reach the last bytes";
        return {};
    }

private:
    // Both ends are included, and low must not exceed high. The standard leaves the distribution's
    // algorithm open, so a seed may give another run with another standard library.
    int32_t RandomIn(int32_t low, int32_t high) {
        return std::uniform_int_distribution<int32_t>(low, high)(rng_);
    }
    // True when a draw from 0 to oneIn - 1 gives 0, so Chance(4) holds one time in four.
    bool Chance(int oneIn) { return RandomIn(0, oneIn - 1) == 0; }

    VqItem* Add(VqItem& parent, VqPoint at, int32_t w, int32_t h) {
        auto* item = new ModelItem();
        // The tag is the item's index in all_, so the first 40 items get 0 to 39. Items adopted
        // later start at 1000, and Edit uses that to tell the two groups apart.
        item->tag = static_cast<int32_t>(all_.size());
        item->playable = Chance(2);
        // Translation, size and geometry all come from this one rectangle, so they agree before
        // the parent takes the item.
        const VqRect bounds(at.x, at.y, at.x + w, at.y + h);
        item->SetTranslation(bounds.TopLeft());
        item->SetSizeField({w, h});
        item->AdoptGeometry(new VqGeometry(bounds));
        parent.AddChild(item);
        all_.push_back(item);
        return item;
    }

    Bytes Save() { return WriteDocumentBytes(instance_, document_); }
    // A readable form of the state, to name what differs when the bytes do.
    std::vector<std::string> Dump() {
        std::vector<std::string> out;
        for (VqItem* item : Live()) {
            VqRect b;
            item->GetBounds(b);
            H l, t, r, bo;
            item->GetGeometryHints(l, t, r, bo);
            // snprintf cuts a longer text to fit the buffer instead of writing past it.
            char line[256];
            snprintf(line, sizeof line, "%d in %d: %d %d %d %d h %d:%d %d:%d %d:%d %d:%d s%d x%d",
                     static_cast<RecordingItem*>(item)->tag,
                     item->GetParent(0) == &document_
                         ? -1
                         : static_cast<RecordingItem*>(item->GetParent(0))->tag,
                     b.left, b.top, b.right, b.bottom, l.kind, l.value, t.kind, t.value, r.kind,
                     r.value, bo.kind, bo.value, item->GetStratum(), item->IsHidden());
            out.push_back(line);
        }
        return out;
    }
    // Names only the first line that differs, which also catches a changed order, as lines are
    // compared by position. "(same items)" means the bytes differ in something Dump doesn't print,
    // such as an anchor.
    std::string Differ(const std::vector<std::string>& a, const std::vector<std::string>& b) {
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i])
                return " [" + a[i] + "] became [" + b[i] + "]";
        return a.size() != b.size() ? " (item count)" : " (same items)";
    }

    // The items of the document now (adopted ones included, orphaned ones not).
    std::vector<VqItem*> Live() {
        std::vector<VqItem*> out;
        Collect(&document_, out);
        return out;
    }
    static void Collect(VqItem* item, std::vector<VqItem*>& out) {
        VqItem::ChildIterator it(item);
        for (VqItem* child = it.First(); child; child = it.Next()) {
            // A parent goes in before its children, so equal trees always give equal lists and
            // Dump lines can be matched by index.
            out.push_back(child);
            Collect(child, out);
        }
    }
    // A random item of the tree; null when every item was taken out.
    VqItem* AnyItem() {
        std::vector<VqItem*> live = Live();
        if (live.empty())
            return nullptr;
        return live[RandomIn(0, static_cast<int32_t>(live.size()) - 1)];
    }
    // A bounds rectangle inside the item's parent that still holds the item's children, so no
    // constraint clips anything; empty when there is none.
    VqRect Inside(VqItem* item) {
        VqRect parent;
        item->GetParent(1)->GetBounds(parent);
        // One less than the parent's size, so the result never touches the far edge. In a parent
        // 400 wide, w is 399; if the item's children reach 300, minW is 301 and the new width is
        // drawn from 301 to 399.
        const int32_t w = parent.Width() - 1, h = parent.Height() - 1;
        int32_t minW = 5, minH = 5;
        VqItem::ChildIterator it(item);
        for (VqItem* child = it.First(); child; child = it.Next()) {
            VqRect c;
            child->GetBounds(c);
            // Child bounds count from the item's own corner, so the farthest right edge is the
            // width the item must still cover.
            minW = std::max(minW, c.right + 1);
            minH = std::max(minH, c.bottom + 1);
        }
        if (minW > w || minH > h)
            return VqRect();
        const int32_t cw = RandomIn(minW, std::max(minW, std::min(w, minW + w / 3)));
        const int32_t ch = RandomIn(minH, std::max(minH, std::min(h, minH + h / 3)));
        // The chosen size is at most w by h, so these ranges are never negative.
        const int32_t x = RandomIn(0, w - cw), y = RandomIn(0, h - ch);
        return VqRect(x, y, x + cw, y + ch);
    }
    // A new top-left for the item at its present size inside its parent (none: false).
    bool Place(VqItem* item, VqPoint& at) {
        VqRect parent, b;
        item->GetParent(1)->GetBounds(parent);
        item->GetBounds(b);
        // A leaf 60 wide in a box 200 wide gives 139, so its right edge reaches 199 at most. If
        // the item has no room, at stays untouched and the caller skips the edit.
        const int32_t xMax = parent.Width() - 1 - b.Width(),
                      yMax = parent.Height() - 1 - b.Height();
        if (xMax < 0 || yMax < 0)
            return false;
        at = VqPoint(RandomIn(0, xMax), RandomIn(0, yMax));
        return true;
    }
    // Some children of one parent, in child order.
    VqItemList Siblings() {
        // The parent is found through one of its children, so it has at least one. AnyItem must
        // not return null here; Edit makes sure by returning early when the tree is empty.
        VqItem* parent = AnyItem()->GetParent(1);
        VqItemList list;
        VqItem::ChildIterator it(parent);
        for (VqItem* child = it.First(); child; child = it.Next())
            if (Chance(2))
                list.AddTail(child);
        // If no child was drawn, the first one is taken, so callers can use GetHead without a
        // check.
        if (list.IsEmpty())
            list.AddTail(parent->GetChildList()->GetHead());
        return list;
    }

    // One edit, run through the document.
    void Edit(int kind) {
        // An edit may end without running a command, when no bounds, place or offset fits. Step
        // allows that and then only checks that the bytes stayed the same.
        VqItem* item = AnyItem();
        if (!item) {
            // Everything was taken out: only an adoption into the document can follow.
            auto* added = new ModelItem();
            added->tag = 1000 + step_;
            added->SetTranslation({1, 1});
            added->SetSizeField({5, 5});
            added->AdoptGeometry(new VqGeometry(VqRect(1, 1, 6, 6)));
            document_.ExecuteCommand(new VqAdoptItemCommand(&document_, added, 21));
            return;
        }
        switch (kind) {
        case 0:
            if (const VqRect r = Inside(item); !r.IsEmpty())
                document_.ExecuteCommand(new VqSetItemBoundsCommand(item, r, 16, 0));
            break;
        case 1:
            if (VqPoint at; Place(item, at))
                document_.ExecuteCommand(new VqSetItemLocationCommand(item, at, 2014));
            break;
        case 2:
            // Size requests are kept out: an item's size request reshapes its parent through
            // the parent's layout, which can leave siblings outside the new bounds, so a later
            // step's undo is clipped by the constraint (irreversible by the layout rules).
            document_.ExecuteCommand(
                new VqItemStrataCommand(item, static_cast<uint8_t>(RandomIn(0, 9)), 42));
            break;
        case 3:
            document_.ExecuteCommand(
                new VqItemStrataCommand(item, static_cast<uint8_t>(RandomIn(0, 9)), 42));
            break;
        case 4: {
            VqItemList list = Siblings();
            // Offsets that keep every moved item inside its parent.
            const VqPoint offset(RandomIn(-3, 3), RandomIn(-3, 3));
            VqItemListIterator it(&list);
            VqRect parent;
            list.GetHead()->GetParent(1)->GetBounds(parent);
            // All items are tested before the command is built, because it moves them together:
            // with an offset of -3, one item at left 1 would land at -2, and the whole move is
            // given up.
            for (VqItem* each = it.First(); each; each = it.Next()) {
                VqRect b;
                each->GetBounds(b);
                if (b.left + offset.x < 0 || b.top + offset.y < 0 ||
                    b.right + offset.x > parent.Width() || b.bottom + offset.y > parent.Height())
                    return;
            }
            document_.ExecuteCommand(new VqItemMoveCommand(&list, offset, 2004));
            break;
        }
        case 5: {
            // Only the first items take new ones: an added item holds nothing.
            VqItem* parent =
                Chance(4) || static_cast<RecordingItem*>(item)->tag >= 1000 ? &document_ : item;
            auto* added = new ModelItem();
            // Adoptions in one group share a tag, since step_ changes only between steps. The tag
            // labels an item in dumps and marks it as added; it isn't a unique key.
            added->tag = 1000 + step_;
            added->SetTranslation({1, 1});
            added->SetSizeField({5, 5});
            added->AdoptGeometry(new VqGeometry(VqRect(1, 1, 6, 6)));
            document_.ExecuteCommand(new VqAdoptItemCommand(parent, added, 21));
            break;
        }
        case 6: {
            // Each orphaned item takes its subtree along. Later edits can't pick any of it until
            // an undo, as Live walks down from the document.
            VqItemList list = Siblings();
            document_.ExecuteCommand(
                new VqOrphanItemCommand(list.GetHead()->GetParent(1), &list, 2002));
            break;
        }
        case 7: {
            VqGeometryProp request;
            VqPoint at;
            if (!Place(item, at))
                break;
            const VqRect r(at.x, at.y, at.x, at.y);
            // Only the top's value is asked for, not its kind, although request.top carries a kind
            // too.
            request.asked =
                VqGeometryProp::kLeftKind | VqGeometryProp::kLeftValue | VqGeometryProp::kTopValue;
            request.left = H(1, r.left);
            request.top = H(1, r.top);
            document_.ExecuteCommand(new VqSetItemGeometryCommand(&document_, item, request, 35));
            break;
        }
        case 8:
            document_.ExecuteCommand(new VqSetItemGeometryCommand(
                &document_, VqPoint(RandomIn(0, 900), RandomIn(0, 900)), Chance(2), 30));
            break;
        case 9:
            document_.ExecuteCommand(
                new VqSetItemGeometryCommand(&document_, RandomIn(0, 1), RandomIn(0, 1), 30));
            break;
        case 10: {
            VqItemList list = Siblings();
            // The list was drawn from a single parent, so the parent of its head serves for all of
            // it. The kind stays within 1 to 4, because kind 5 raises an exception.
            document_.ExecuteCommand(
                new VqZOrderCommand(list.GetHead()->GetParent(1), &list, RandomIn(1, 4), 17));
            break;
        }
        default: { // a set request on a random selection
            VqItemList list = Siblings();
            VqSelection& selection = document_.GetSelection();
            selection.Select(list.GetHead(), 0);
            VqItemListIterator it(&list);
            // Steps over the head, which Select has already taken, so the loop adds only the rest.
            it.First();
            for (VqItem* each = it.Next(); each; each = it.Next())
                selection.AddFirst(each);
            // 0 sends hide kind 0, 1 sends hide kind 1 or 2, 2 sets play on download and 3 sets
            // the stratum.
            const int which = RandomIn(0, 3);
            if (which < 2) {
                VqMiscProp block;
                block.asked = VqMiscProp::kVisibility;
                block.hideKind = which == 0 ? 0 : RandomIn(1, 2);
                PropertyRequest request;
                request.requestClass = kRequestMisc;
                request.data = &block;
                request.get = 0;
                document_.DispatchPropertyRequest(request);
            } else {
                VqChoreoProp block;
                // Both values are filled in below, but asked names just one of them. The block is
                // a local, so it has to outlast the dispatch that reads it through request.data.
                block.asked = which == 2 ? VqChoreoProp::kPlayOnDownload : VqChoreoProp::kStratum;
                block.playOnDownload = static_cast<uint16_t>(RandomIn(0, 1));
                block.stratum = static_cast<uint8_t>(RandomIn(0, 9));
                PropertyRequest request;
                request.requestClass = kRequestChoreo;
                request.data = &block;
                request.get = 0;
                request.undoName = 42;
                document_.DispatchPropertyRequest(request);
            }
            break;
        }
        }
    }

    std::string Where(const char* what) const {
        return std::string(what) + " at step " + std::to_string(step_);
    }

    std::string UndoStep() {
        VqCommandStack& stack = document_.GetCommandStack();
        VqCommand* top = stack.GetTopCommand(1);
        // The text is put together before the undo, while the command is still on top of the undo
        // stack.
        const std::string what = "undo of " + std::string(typeid(*top).name()) + " " +
                                 std::to_string(top->GetUndoNameId()) + " at depth " +
                                 std::to_string(stack.UndoStack().GetCount());
        stack.Undo();
        // With states S0, S1, S2 and S2 current, S2 moves to redo_ and S1 becomes the last entry,
        // which the document must now match byte for byte. The dumps move along so that a failure
        // can show what differs.
        redo_.push_back(undo_.back());
        undo_.pop_back();
        dumpRedo_.push_back(dumpUndo_.back());
        dumpUndo_.pop_back();
        if (Save() != undo_.back())
            return Where(what.c_str()) + Differ(dumpUndo_.back(), Dump());
        return {};
    }
    std::string RedoStep() {
        document_.GetCommandStack().Redo();
        // The reverse of UndoStep: the state comes back from redo_ and is the expected one after
        // the redo.
        undo_.push_back(redo_.back());
        redo_.pop_back();
        dumpUndo_.push_back(dumpRedo_.back());
        dumpRedo_.pop_back();
        if (Save() != undo_.back())
            return Where("redo");
        return {};
    }

    std::string Step() {
        VqCommandStack& stack = document_.GetCommandStack();
        // 0 to 11 are single edits, 12 is a group, 13 an undo and 14 a redo. An undo or redo with
        // no command, or with one that refuses, counts as a step that passed.
        const int kind = RandomIn(0, 14);
        if (kind == 13) {
            VqCommand* top = stack.GetTopCommand(1);
            return top && top->CanUndo() ? UndoStep() : std::string();
        }
        if (kind == 14) {
            VqCommand* top = stack.GetTopCommand(2);
            return top && top->CanRedo() ? RedoStep() : std::string();
        }
        // Taken before the edit, to tell afterwards whether the history changed and by how much.
        const uint32_t state = stack.GetStateNumber();
        const size_t depth = stack.UndoStack().GetCount();
        if (kind == 12) {
            // One group in five is ended as abandoned. It gets no special treatment: the checks
            // below hold for it as for any other step.
            const bool abandon = Chance(5);
            document_.BeginCommandGroup(-1);
            const int count = RandomIn(2, 5);
            for (int i = 0; i < count; ++i)
                Edit(RandomIn(0, 11));
            document_.EndCommandGroup(abandon);
        } else {
            Edit(kind);
        }
        const Bytes now = Save();
        // No new state number means nothing was recorded, so the bytes must be unchanged too. A
        // change the history doesn't know of would make a later undo miss its saved state.
        if (stack.GetStateNumber() == state) {
            if (now != undo_.back())
                return Where("an edit outside the history");
            return {};
        }
        if (stack.UndoStack().GetCount() == 0 && stack.RedoStack().GetCount() == 0) {
            // A command failed and the history was reset: it starts again from here.
            undo_.assign(1, now);
            redo_.clear();
            dumpUndo_.assign(1, Dump());
            dumpRedo_.clear();
            return {};
        }
        // A group of up to five edits must still add a single entry: from depth 7 the stack goes
        // to 8, never to 12.
        if (stack.UndoStack().GetCount() != depth + 1)
            return Where("a step that was not one history entry");
        undo_.push_back(now);
        // A new entry ends the line of undone commands, so the model forgets its redo states as
        // well.
        redo_.clear();
        dumpUndo_.push_back(Dump());
        dumpRedo_.clear();
        return {};
    }

    std::mt19937 rng_;
    FakeEngineServices services_;
    VqDocInstance instance_;
    // Declared after the services and the instance, so the document is destroyed before them.
    FakeDocument document_;
    // Only its size is used, to number new items. The pointers aren't followed, since an item may
    // be destroyed when the history drops it.
    std::vector<VqItem*> all_;
    std::vector<Bytes> undo_; // the bytes of each state on the history, oldest first
    std::vector<Bytes> redo_;
    // Kept entry for entry with undo_ and redo_; every push, pop and reset has to touch both
    // pairs.
    std::vector<std::vector<std::string>> dumpUndo_, dumpRedo_;
    int step_ = 0;
};

TEST(HistoryModel, UndoAndRedoGiveBackEverySavedState) {
    // Each seed gets a new document and history, so runs don't affect one another. The first
    // failure ends the test and names its seed, which is enough to repeat that run alone.
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        Model model(seed);
        const std::string failure = model.Run(300);
        ASSERT_TRUE(failure.empty()) << "seed " << seed << ": " << failure;
    }
}

} // namespace

// The insertion, separator and text-link commands of FakeTextCommands, done through kit undo
// records as the engine's commands do them (anchored items are not recorded here).
#include "fake_text_commands.h"

#include "fo_document.h"
#include "hyperlink_info_holder.h"
#include "vq_command.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_geometry_hint.h"
#include "vq_kit_text.h"
#include "vq_layout_attributes.h"
#include "vq_selection.h"
#include "vq_separator.h"
#include "vq_text_hyper_link.h"

#include <memory>
#include <string>

namespace {

// The reference is resolved at each use, so a Do or Undo whose text is gone throws here before it
// touches the kit.
VqKitText& Require(const VqKitTextRef& ref) {
    VqKitText* text = ref.Get();
    if (!text)
        throw VqNullObject();
    return *text;
}

// The kit object of a text whose record must exist.
KitRef RequireObject(VqKitText& text) {
    VqKitText::RtfUser user(text);
    if (!user->kitObject)
        throw VqNullObject();
    return user->kitObject;
}

// The bytes the kit holds for the engine record's memory (0 without services or memory).
size_t KitMemoryTotal() {
    VqEngineServices* services = FindEngineServices();
    KitMemGlobals* mem = services ? services->GetKitMemGlobals() : nullptr;
    return mem ? mem->allocatedBytes : 0;
}

// The kit memory that making an undo record took, counted as the command's size.
class KitMemoryMeter {
public:
    // Construct it just before pgPrepareUndo and call Growth just after, or other allocations are
    // counted as well.
    KitMemoryMeter() : before_(KitMemoryTotal()) {}
    uint32_t Growth() const {
        const size_t after = KitMemoryTotal();
        // The subtraction is unsigned and would wrap if the total fell. From 1000 to 1240 gives
        // 240; from 1000 to 900 gives 0.
        return after > before_ ? static_cast<uint32_t>(after - before_) : 0;
    }

private:
    size_t before_;
};

// Swaps the text's kit record for its reverse; a record the kit refuses stays as it was.
void SwapRecord(KitRef object, KitRef& record) {
    if (!record)
        throw VqNullObject();
    // The 1 asks the kit for a record that reverts this step. It takes the place of the old one,
    // so repeated calls alternate between undo and redo.
    const KitRef reverse = pgUndo(object, record, 1, 0);
    if (!reverse)
        throw VqNullObject();
    record = reverse;
}

// Inserts characters once and from then on swaps a single kit record back and forth. record_ tells
// the states apart: 0 means the insertion has not succeeded yet, anything else means Do is a redo.
class TextInsertionCommand : public VqCommand {
public:
    TextInsertionCommand(VqKitText* text, const TextInsertion& insertion, int16_t id)
        : VqCommand(id), text_(text), insertion_(insertion) {
        // Tested before the cast to size_t below, where a negative length would become a huge
        // count.
        if (insertion.length < 1)
            throw VqCommandException(6);
        if (!insertion.characters)
            throw VqException();
        // Copied by length, not up to a terminator, so zero bytes survive. The pointer is then
        // turned to the copy, and the caller's buffer is no longer needed.
        characters_.assign(insertion.characters, static_cast<size_t>(insertion.length));
        insertion_.characters = characters_.c_str();
    }
    ~TextInsertionCommand() override {
        if (record_)
            pgDisposeUndo(record_);
    }

    void Do() override {
        VqCommand::Do();
        if (record_) {
            // The record now holds the reverse of the last Undo, so the same swap puts the
            // characters back.
            Undo();
            return;
        }
        // The copy of the characters goes with the first Do, whatever happens in it.
        struct Release {
            std::string& bytes;
            TextInsertion& insertion;
            ~Release() {
                // Swapping with an empty string gives the capacity back, which clear() need not
                // do. As a destructor this also runs when the insertion throws.
                std::string().swap(bytes);
                insertion.characters = nullptr;
            }
        } release{characters_, insertion_};
        // After a failed first Do there is no record and the pointer is null, so another attempt
        // stops here.
        if (!insertion_.characters)
            throw VqNullObject();
        VqKitText& text = Require(text_);
        const KitRef object = RequireObject(text);
        const KitMemoryMeter meter;
        // Must come before pgInsert, while the text is still in the state to return to. This kind
        // of record takes the address of the length about to be inserted.
        record_ = pgPrepareUndo(object, KIT_UNDO_INSERT, &insertion_.length);
        if (!record_)
            throw VqAllocationException();
        memory_ += meter.Growth();
        if (!pgInsert(object, insertion_.characters, insertion_.length, insertion_.position,
                      insertion_.insertMode, insertion_.modifiers, insertion_.drawMode)) {
            // The record describes an insertion that did not happen. Clearing it keeps Undo and
            // the destructor from using it.
            pgDisposeUndo(record_);
            record_ = 0;
            throw VqAllocationException(0, static_cast<size_t>(insertion_.length));
        }
        text.AutoGrow(0, 0, 1);
        text.Invalidate(0, nullptr);
    }

    void Undo() override {
        VqCommand::Undo();
        VqKitText& text = Require(text_);
        if (VqDocument* document = text.GetDocument(0))
            document->GetSelection().Select(&text, 0);
        SwapRecord(RequireObject(text), record_);
        text.AutoGrow(1, 0, 1);
        text.Invalidate(1, nullptr);
    }

    // A record that took 240 bytes of kit memory makes the command count as 288.
    uint32_t GetSize() override { return 48 + memory_; }

private:
    VqKitTextRef text_;
    TextInsertion insertion_;
    std::string characters_; // the command's copy until the first Do ends
    KitRef record_ = 0;
    uint32_t memory_ = 0;
};

// One or two paragraph marks and a separator anchored to the paragraph after them.
class InsertSeparatorCommand : public VqCommand {
public:
    static constexpr int32_t kInset = 8;
    static constexpr int32_t kHeight = 34;

    InsertSeparatorCommand(VqKitText* text, int16_t id) : VqCommand(id), text_(text) {
        if (text)
            document_.Set(text->GetDocument(0));
    }
    // The separator is deleted only while the command owns it; as a child of the text it is left
    // alone.
    ~InsertSeparatorCommand() override {
        if (first_)
            pgDisposeUndo(first_);
        if (second_)
            pgDisposeUndo(second_);
        if (ownsSeparator_)
            delete separator_;
    }

    bool CanRedo() override {
        VqKitText* text = text_.Get();
        if (!text || text->IsContainerText())
            return false;
        // The first Do takes its position from the selection, so it needs the text selected alone.
        // Later ones use the stored anchor and records, and must not ask this, since Do itself
        // selects the separator.
        if (!firstPending_)
            return true;
        VqDocument* document = text->GetDocument(0);
        return document && document->GetSelection().IsOnlySelected(text);
    }
    // If inserting the marks throws, separator_ is still null and Undo does nothing.
    bool CanUndo() override { return separator_ && first_; }

    void Do() override {
        if (!CanRedo())
            return;
        VqCommand::Do();
        VqKitText& text = Require(text_);
        if (firstPending_) {
            InsertParagraphMarks(text);
            separator_ = new VqSeparator();
            // Set before AddChild, so a throw there leaves the separator to the destructor.
            ownsSeparator_ = 1;
            text.AddChild(separator_);
            ownsSeparator_ = 0;
            firstPending_ = 0;
        } else {
            const KitRef object = RequireObject(text);
            // Redo replays the marks in the order they were made and Undo goes the other way,
            // because each record fits only the text state next to its own step.
            SwapRecord(object, first_);
            if (second_)
                SwapRecord(object, second_);
            text.AddChild(separator_);
            ownsSeparator_ = 0;
        }
        auto* position = static_cast<VqVerticalPositionAttribute*>(separator_->GetAttribute(56));
        if (!position) {
            separator_->SetAttribute(new VqVerticalPositionAttribute(-1));
            // Fetched again after SetAttribute, so that the anchor is written to the object the
            // separator really holds.
            position = static_cast<VqVerticalPositionAttribute*>(separator_->GetAttribute(56));
        }
        if (position)
            position->anchor = anchorStart_;
        // Needs the marks in place, as it measures the paragraph they created.
        PlaceSeparator(text);
        if (VqDocument* document = text.GetDocument(0))
            document->GetSelection().Select(separator_, 0);
    }

    void Undo() override {
        if (!CanUndo())
            return;
        VqCommand::Undo();
        VqKitText& text = Require(text_);
        // If the separator has since left this text, it is neither removed nor taken over, and
        // only the marks are undone.
        if (separator_->GetParent(0) == &text) {
            text.RemoveChild(separator_);
            ownsSeparator_ = 1;
        }
        const KitRef object = RequireObject(text);
        if (second_)
            SwapRecord(object, second_);
        SwapRecord(object, first_);
    }

    uint32_t GetSize() override { return 580; }

private:
    void InsertMark(VqKitText& text, KitRef object, KitRef& record) {
        KitGlobals* globals = GetEngineServices().GetKitGlobals();
        const char mark = static_cast<char>(globals ? globals->parChar : 13);
        // A typing record held so far is extended by the kit (none on a first Do).
        record = pgPrepareUndo(object, KIT_UNDO_TYPING, reinterpret_cast<void*>(record));
        if (!record)
            throw VqAllocationException();
        if (!pgInsert(object, &mark, 1, anchorStart_, 2, 0, 0))
            throw VqAllocationException();
        // Lays out the text through its new end, so that positions asked for afterwards include
        // the mark.
        text.PaginateNow(pgTextSize(object));
    }

    void InsertParagraphMarks(VqKitText& text) {
        const KitRef object = RequireObject(text);
        pgGetSelection(object, &anchorStart_, &anchorEnd_);
        // The selection's end is replaced, so a selected range is not deleted: the mark goes in at
        // its start.
        anchorEnd_ = anchorStart_ + 1;
        text.ClampRange(anchorStart_, anchorEnd_, 0);
        InsertMark(text, object, first_);
        ++anchorStart_;
        ++anchorEnd_;
        text.ClampRange(anchorStart_, anchorEnd_, 0);
        // A second mark is needed when no text follows the first, or when the paragraph there
        // already has an exclusion attached. With the caret after 12 characters, the first mark
        // makes the size 13 and the start 13, so a second goes in; with the caret at 5 the start
        // is 6, and only an attached exclusion asks for one.
        bool attached = anchorStart_ >= pgTextSize(object);
        // Exclusions are numbered from 1, so the count itself is a valid index.
        for (int32_t i = 1; !attached && i <= pgNumExclusions(object); ++i)
            attached = pgGetAttachedPar(object, i) == anchorStart_;
        if (attached)
            InsertMark(text, object, second_);
    }

    void PlaceSeparator(VqKitText& text) {
        const KitRef object = RequireObject(text);
        select_pair range{anchorStart_, anchorEnd_};
        KitRect rect{};
        pgTextRect(object, &range, 0, 0, &rect);
        int32_t width = 0;
        int32_t gap = 0;
        text.GetColumnLayout(width, gap);
        // The inset is taken off both sides: a column 200 wide gives a separator 184 wide, from 8
        // to 192.
        separator_->SetSize({width - 2 * kInset, kHeight}, 0, 1);
        separator_->SetLocation({kInset, rect.bottom + 1}, 1, 1);
        VqGeometryHint left, top, right, bottom;
        // All four hints are read first, so top and bottom go back unchanged when left and right
        // are set.
        separator_->GetGeometryHints(left, top, right, bottom);
        left.value = kInset;
        right.value = kInset;
        separator_->SetGeometryHints(left, top, right, bottom, 0, 0);
    }

    VqKitTextRef text_;
    VqItem::VqItemRef document_;
    VqSeparator* separator_ = nullptr;
    // 1 while the command must delete separator_, 0 while the text holds it. It has to change with
    // every AddChild and RemoveChild.
    int ownsSeparator_ = 0;
    KitRef first_ = 0;
    KitRef second_ = 0;
    int firstPending_ = 1;
    // The range after the inserted marks' first character, -1 until the first Do; redo reuses it
    // as the anchor.
    int32_t anchorStart_ = -1;
    int32_t anchorEnd_ = -1;
};

// A new link over the range GetTextHyperlinkRange finds; undo takes it out again.
class CreateTextHyperlinkCommand : public VqCommand {
public:
    // The maker is kept by reference and asked for the range in Do, so it must still exist then.
    CreateTextHyperlinkCommand(FakeTextCommands& maker, VqKitText* text,
                               const HyperlinkInfo& target)
        : VqCommand(-1), maker_(maker), text_(text) {
        target_ = target;
    }
    ~CreateTextHyperlinkCommand() override {
        if (record_)
            pgDisposeUndo(record_);
        if (owns_)
            delete link_;
    }

    void Do() override {
        VqCommand::Do();
        VqKitText& text = Require(text_);
        if (!link_) {
            int32_t start = 0;
            int32_t end = 0;
            // Without a usable range link_ stays null: Undo then has nothing to do, and a later Do
            // looks at the selection again.
            if (!maker_.GetTextHyperlinkRange(&text, start, end))
                return;
            // Held by the unique_ptr until its info and range are set, so a throw in between
            // deletes it.
            auto link = std::make_unique<VqTextHyperLink>(&text);
            link->SetInfo(target_);
            link->SetRange(start, end);
            link_ = link.release();
            owns_ = 1;
        }
        const KitRef object = RequireObject(text);
        if (record_) {
            pgDisposeUndo(record_);
            record_ = 0;
        }
        // Taken before AddHyperlink, so it holds the formatting from before the link. A null
        // record is accepted; Undo then only removes the link.
        record_ = pgPrepareUndo(object, KIT_UNDO_FORMAT, nullptr);
        text.AddHyperlink(link_);
        owns_ = 0;
    }

    void Undo() override {
        VqCommand::Undo();
        // Nothing to take out: no link was made, or it is already back in the command's hands.
        if (!link_ || owns_)
            return;
        VqKitText& text = Require(text_);
        text.RemoveHyperlink(link_);
        owns_ = 1;
        if (record_) {
            // The 0 asks for no reverse record, since the next Do prepares a fresh one; this one
            // is therefore finished and disposed of.
            pgUndo(RequireObject(text), record_, 0, text.RedrawMode());
            pgDisposeUndo(record_);
            record_ = 0;
        }
    }

    // The target's lengths count only while the command holds the link: lengths 20 and 5 give 69
    // then, and 44 while the text has it.
    uint32_t GetSize() override { return 44 + (owns_ ? target_.Length1() + target_.Length2() : 0); }

private:
    FakeTextCommands& maker_;
    VqKitTextRef text_;
    HyperlinkInfoHolder target_;
    VqTextHyperLink* link_ = nullptr;
    int owns_ = 0;
    KitRef record_ = 0;
};

} // namespace

VqCommand* FakeTextCommands::NewTextInsertionCommand(VqKitText* text,
                                                     const TextInsertion& insertion,
                                                     int16_t undoNameId) {
    log.push_back("insertion " + std::to_string(insertion.length) + " " +
                  std::to_string(insertion.position) + " " + std::to_string(undoNameId));
    // The constructor throws for a length below 1 or null characters; the log entry is already
    // written by then.
    return new TextInsertionCommand(text, insertion, undoNameId);
}

VqCommand* FakeTextCommands::NewInsertSeparatorCommand(VqKitText* text, int16_t undoNameId) {
    log.push_back("separator " + std::to_string(undoNameId));
    return new InsertSeparatorCommand(text, undoNameId);
}

VqCommand* FakeTextCommands::NewCreateAndInsertTextHyperlink(VqKitText* text,
                                                             const HyperlinkInfo& target) {
    log.push_back("link " + std::to_string(target.kind));
    return new CreateTextHyperlinkCommand(*this, text, target);
}

// Returns 1 with the selected range, less a closing paragraph mark, or 0 with both ends set to 0.
int FakeTextCommands::GetTextHyperlinkRange(VqKitText* text, int32_t& start, int32_t& end) {
    start = end = 0;
    if (!text)
        return 0;
    const KitRef object = text->GetKitObject();
    if (!object)
        return 0;
    text->GetSelection(start, end);
    bool usable = start < end;
    KitGlobals* globals = GetEngineServices().GetKitGlobals();
    const uint16_t mark = globals ? globals->parChar : 13;
    if (usable) {
        char last = 0;
        select_pair range{end - 1, end};
        // The copy is a kit memory reference that must be disposed of here. If it cannot be made,
        // last stays 0 and the range is not trimmed for a mark of 13.
        if (KitRef copy = pgCopyText(object, &range, 0)) {
            if (const char* p = static_cast<const char*>(UseMemory(copy))) {
                last = p[0];
                UnuseMemory(copy);
            }
            DisposeMemory(copy);
        }
        // The unsigned cast lets a mark above 127 match. A selection 3..10 ending in a mark
        // becomes 3..9; one holding just the mark, 4..5, becomes empty and unusable.
        if (static_cast<uint8_t>(last) == mark) {
            --end;
            usable = start < end;
        }
    }
    if (usable && text->hyperlinks) {
        VqTListIterator<VqTextHyperLink> it(text->hyperlinks);
        for (VqTextHyperLink* link = it.First(); usable && link; link = it.Next()) {
            int32_t a = 0;
            int32_t b = 0;
            link->GetRange(a, b);
            // A link with a negative start or an empty range blocks nothing.
            if (a < 0 || b <= a)
                continue;
            // Touching a link at either end is no overlap.
            const bool overlaps =
                (a <= start && start < b) || (a < end && end <= b) || (start < a && b < end);
            // Against a link at 5..9, the selections 7..12, 2..6 and 2..12 are refused, while
            // 9..12 and 2..5 only touch it and stay usable.
            if (overlaps && a != end && b != start)
                usable = false;
        }
    }
    if (!usable)
        start = end = 0;
    return usable ? 1 : 0;
}

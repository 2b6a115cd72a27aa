#include "fo_text_edit_commands.h"

#include "fo_command_support.h"
#include "fo_document.h"
#include "pg_rtf_kit_text.h"
#include "pg_rtf_reader.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_geometry_hint.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_layout_attributes.h"
#include "vq_memory_stream.h"
#include "vq_selection.h"
#include "vq_text_hyper_link.h"

#include <cstring>

namespace {

// The text a command still names; gone: VqNullObject before anything is touched.
VqKitText& Require(const VqKitTextRef& ref) {
    VqKitText* text = ref.Get();
    if (!text)
        throw VqNullObject();
    return *text;
}

// Applies a kit record and answers the record that reverses it; a record the kit refuses (it
// no longer fits the text) stays held and the refusal raises.
void Swap(KitRef object, KitRef& record) {
    if (!record)
        return;
    const KitRef reverse = pgUndo(object, record, 1, 0);
    if (!reverse)
        throw PgCmdException(101);
    record = reverse;
}

void DisposeRecord(KitRef& record) noexcept {
    if (record)
        pgDisposeUndo(record);
    record = 0;
}

// The text alone becomes its document's selection. The selection tells the host, who may
// delete the text meanwhile: answers it again, VqNullObject when it is gone.
VqKitText& SelectAlone(const VqKitTextRef& ref) {
    VqKitText& text = Require(ref);
    if (VqDocument* document = text.GetDocument(0))
        document->GetSelection().Select(&text, 0);
    return Require(ref);
}

// Grows the text to its content and redraws it. Growing may reach the host through the
// document's size events, and the host may delete the text: then nothing is redrawn.
void GrowAndRedraw(const VqKitTextRef& ref, int32_t shrink, int32_t onlyWhenChanged, int erase) {
    if (VqKitText* text = ref.Get())
        text->AutoGrow(shrink, 0, onlyWhenChanged);
    if (VqKitText* text = ref.Get())
        text->Invalidate(erase, nullptr);
}

} // namespace

KitRef RequireKitObject(const VqKitText& text) {
    VqKitText::RtfUser user(text);
    if (!user->kitObject)
        throw VqNullObject();
    return user->kitObject;
}

void ClearKitError(KitRef object) {
    VqKitText::PgRecUser head(object, 0);
    if (head.Get() && head->globals)
        head->globals->lastError = KIT_ERR_NONE;
}

void RaiseKitError(KitRef object) {
    int32_t code = KIT_ERR_NONE;
    {
        VqKitText::PgRecUser head(object, 0);
        if (head.Get() && head->globals)
            code = head->globals->lastError;
    }
    if (code == KIT_ERR_NONE)
        return;
    if (code == KIT_ERR_MEMORY)
        throw VqAllocationException();
    throw VqErrorException(code);
}

// ---- foSubCmdAnchorFrames ----

void foSubCmdAnchorFrames::Record(VqKitText& text) {
    records_.clear();
    foDocument* document = text.GetFoDocument();
    if (!document)
        return;
    VqItemList anchored;
    document->CollectAnchoredItems(&text, &anchored);
    VqItemListIterator it(&anchored);
    for (VqItem* item = it.First(); item; item = it.Next()) {
        auto* position = dynamic_cast<VqVerticalPositionAttribute*>(
            item->FindAttribute(VqVerticalPositionAttribute::kId));
        if (!position)
            continue;
        VqGeometryHint left, top, right, bottom;
        item->GetGeometryHints(left, top, right, bottom);
        auto record = std::make_unique<foRecordedAnchorInfo>();
        record->anchorOffset = position->anchor;
        record->topOffset = top.value;
        record->item.Set(item);
        records_.push_back(std::move(record));
    }
}

void foSubCmdAnchorFrames::Restore() {
    for (const auto& record : records_) {
        VqItem* item = record->item.Get();
        if (!item)
            continue;
        auto* position = dynamic_cast<VqVerticalPositionAttribute*>(
            item->FindAttribute(VqVerticalPositionAttribute::kId));
        if (!position) {
            item->SetAttribute(new VqVerticalPositionAttribute(-1));
            position = dynamic_cast<VqVerticalPositionAttribute*>(
                item->FindAttribute(VqVerticalPositionAttribute::kId));
            if (!position)
                continue;
        }
        // Every item is anchored again, also where its anchor reads as recorded: a deletion that
        // took the item's paragraph mark moved the kit's attachment, and undoing the deletion
        // puts the mark back without it.
        position->anchor = record->anchorOffset;
        VqGeometryHint left, top, right, bottom;
        item->GetGeometryHints(left, top, right, bottom);
        top.value = record->topOffset;
        position->reanchorPending = 1;
        position->anchorOnLoad = 1;
        item->SetGeometryHints(left, top, right, bottom, 1, 1);
    }
}

uint32_t foSubCmdAnchorFrames::GetSize() const {
    return 244 + 12 * static_cast<uint32_t>(records_.size());
}

// ---- foKitRecordTextCommand ----

foKitRecordTextCommand::~foKitRecordTextCommand() {
    if (record_)
        pgDisposeUndo(record_);
}

bool foKitRecordTextCommand::CanRedo() {
    return text_.Get() != nullptr;
}

bool foKitRecordTextCommand::CanUndo() {
    return text_.Get() != nullptr && record_ != 0;
}

// ---- foTextInsertionCommand ----

foTextInsertionCommand::foTextInsertionCommand(VqKitText* text, const TextInsertion& insertion,
                                               int16_t undoNameId)
    : foKitRecordTextCommand(text, undoNameId), insertion_(insertion) {
    if (insertion.length < 1)
        throw VqCommandException(6);
    if (!insertion.characters)
        throw VqNullObject();
    const size_t length = static_cast<size_t>(insertion.length);
    characters_.reset(new char[length + 1]());
    std::memcpy(characters_.get(), insertion.characters, length);
    insertion_.characters = characters_.get();
}

void foKitRecordTextCommand::Reverse(foSubCmdAnchorFrames& anchors) {
    VqKitText& text = SelectAlone(text_);
    Swap(RequireKitObject(text), record_);
    GrowAndRedraw(text_, 1, 1, 1);
    anchors.Restore();
}

void foTextInsertionCommand::Do() {
    VqKitText& text = Require(text_);
    VqCommand::Do();
    if (record_) {
        // A redo: the items anchored after the change stand where the change had left them,
        // which the kit's record alone does not bring back.
        anchors_.Record(text);
        Reverse(redoAnchors_);
        return;
    }
    // The copy of the characters goes with the first Do, whatever happens in it.
    struct Release {
        foTextInsertionCommand& command;
        ~Release() {
            command.characters_.reset();
            command.insertion_.characters = nullptr;
        }
    } release{*this};
    if (!characters_)
        throw VqNullObject(); // a first Do that failed: nothing left to insert
    anchors_.Record(text);
    const KitRef object = RequireKitObject(text);
    const KitMemoryMeter meter;
    const KitRef record = pgPrepareUndo(object, KIT_UNDO_INSERT, &insertion_.length);
    if (!record)
        throw VqAllocationException();
    kitMemory_ += meter.Growth();
    record_ = record;
    ClearKitError(object);
    if (!pgInsert(object, insertion_.characters, insertion_.length, insertion_.position,
                  insertion_.insertMode, insertion_.modifiers, insertion_.drawMode))
        RaiseKitError(object); // else only keys the kit ignores: the step changes nothing
    GrowAndRedraw(text_, 0, 1, 0);
}

void foTextInsertionCommand::Undo() {
    VqKitText& text = Require(text_);
    VqCommand::Undo();
    redoAnchors_.Record(text);
    Reverse(anchors_);
}

uint32_t foTextInsertionCommand::GetSize() {
    return 48 + kitMemory_ + anchors_.GetSize();
}

// ---- foTextDeletionCommand ----

foTextDeletionCommand::foTextDeletionCommand(VqKitText* text, int16_t undoNameId)
    : foKitRecordTextCommand(text, undoNameId) {}

void foTextDeletionCommand::Do() {
    VqKitText& text = Require(text_);
    VqCommand::Do();
    anchors_.Record(text);
    if (record_) {
        Reverse(redoAnchors_);
        return;
    }
    const KitRef object = RequireKitObject(text);
    const KitMemoryMeter meter;
    const KitRef record = pgPrepareUndo(object, KIT_UNDO_CUT, nullptr);
    if (!record)
        throw VqAllocationException();
    kitMemory_ += meter.Growth();
    record_ = record;
    pgCut(object, nullptr, 0, 0);
    GrowAndRedraw(text_, 1, 1, 1);
}

void foTextDeletionCommand::Undo() {
    VqKitText& text = Require(text_);
    VqCommand::Undo();
    redoAnchors_.Record(text);
    Reverse(anchors_);
}

uint32_t foTextDeletionCommand::GetSize() {
    return 16 + kitMemory_ + anchors_.GetSize();
}

// ---- foTextPasteCommand ----

foTextPasteCommand::foTextPasteCommand(VqKitText* text, VqStream& stream, int32_t plain,
                                       int16_t undoNameId)
    : foKitRecordTextCommand(text, undoNameId), source_(std::make_unique<VqMemoryStream>(stream)),
      plain_(plain ? 1 : 0) {}

foTextPasteCommand::foTextPasteCommand(VqKitText* text, KitRef scrap, int16_t undoNameId)
    : foKitRecordTextCommand(text, undoNameId), source_(std::make_unique<VqMemoryStream>()),
      scrap_(scrap) {}

foTextPasteCommand::~foTextPasteCommand() {
    if (scrap_)
        DisposeMemory(scrap_);
    DisposeRecord(cutRecord_);
}

bool foTextPasteCommand::CanUndo() {
    return text_.Get() != nullptr && done_ != 0;
}

void foTextPasteCommand::Do() {
    VqKitText& text = Require(text_);
    RenewStamp();
    anchors_.Record(text);
    const KitRef object = RequireKitObject(text);
    if (done_) {
        // A redo: the cut again, then the paste; each record becomes its undo.
        Swap(object, cutRecord_);
        Swap(object, record_);
        redoAnchors_.Restore();
    } else {
        text.GetSelection(selectionStart_, selectionEnd_);
        const select_pair start{selectionStart_, selectionStart_};
        pgGetStyleInfo(object, &start, &style_, &styleMask_, 0);
        pgGetParInfo(object, &start, &par_, &parMask_, 0);
        pgGetFontInfo(object, &start, &font_, &fontMask_, 0);
        try {
            if (!scrap_) {
                if (selectionStart_ != selectionEnd_) {
                    cutRecord_ = pgPrepareUndo(object, KIT_UNDO_CUT, nullptr);
                    if (!cutRecord_)
                        throw VqAllocationException();
                    const select_pair range{selectionStart_, selectionEnd_};
                    ClearKitError(object);
                    pgCut(object, &range, 0, 0);
                    RaiseKitError(object);
                }
                BuildScrap(text, object);
            }
            if (scrap_) {
                VqTextHyperLink::DropForeignLinks(text, scrap_);
                record_ = pgPrepareUndo(object, KIT_UNDO_PASTE, reinterpret_cast<void*>(scrap_));
                if (!record_)
                    throw VqAllocationException();
                ClearKitError(object);
                if (!pgPaste(object, scrap_, -1, 0, 0))
                    RaiseKitError(object);
            }
        } catch (...) {
            // The text goes back to how it was before this Do.
            DisposeRecord(record_);
            if (cutRecord_) {
                pgUndo(object, cutRecord_, 0, 0);
                DisposeRecord(cutRecord_);
            }
            pgSetSelection(object, selectionStart_, selectionEnd_, 0, 0);
            throw;
        }
    }
    done_ = 1;
    int32_t start = 0;
    int32_t end = 0;
    text.GetSelection(start, end);
    text.SetSelection(end, end, 0);
    GrowAndRedraw(text_, 1, 0, 1);
}

void foTextPasteCommand::BuildScrap(VqKitText& text, KitRef object) {
    pgSetSelection(object, selectionStart_, selectionStart_, 0, 0);
    const uint32_t length = source_->Length();
    if (length == 0)
        return; // nothing to paste: no scrap
    if (plain_) {
        VqStream::Buffer buffer(source_.get(), length, 0);
        const void* bytes = buffer.GetData(1);
        ClearKitError(object);
        if (!pgInsert(object, bytes, static_cast<int32_t>(length), selectionStart_, 2, 0, 0))
            RaiseKitError(object);
    } else {
        source_->Seek(0);
        PgRtfReader reader(new PgRtfKitText(text), 0);
        try {
            reader.Read(*source_);
        } catch (...) {
            // What the reader inserted before it failed goes again.
            int32_t start = 0;
            int32_t end = 0;
            pgGetSelection(object, &start, &end);
            if (end > selectionStart_) {
                const select_pair inserted{selectionStart_, end};
                pgDelete(object, &inserted, 0);
            }
            throw;
        }
    }
    int32_t start = 0;
    int32_t end = 0;
    pgGetSelection(object, &start, &end);
    if (end <= selectionStart_) {
        source_->SetLength(0);
        return;
    }
    const select_pair range{selectionStart_, end};
    ClearKitError(object);
    scrap_ = pgCut(object, &range, 1, 0);
    if (!scrap_) {
        // The inserted characters must not stay behind a paste that did not happen.
        pgDelete(object, &range, 0);
        RaiseKitError(object);
        throw VqAllocationException();
    }
    // Its bytes now live in the scrap.
    source_->SetLength(0);
}

void foTextPasteCommand::Undo() {
    VqKitText& text = Require(text_);
    RenewStamp();
    const KitRef object = RequireKitObject(text);
    redoAnchors_.Record(text);
    // The paste, then the cut; each record becomes its redo.
    Swap(object, record_);
    Swap(object, cutRecord_);
    if (selectionStart_ != selectionEnd_) {
        text.SetSelection(0, 0, 0);
        text.ShowCaret(0);
    }
    const select_pair start{selectionStart_, selectionStart_};
    pgSetStyleInfo(object, &start, &style_, &styleMask_, 0);
    pgSetParInfo(object, &start, &par_, &parMask_, 0);
    pgSetFontInfo(object, &start, &font_, &fontMask_, 0);
    anchors_.Restore();
    if (VqKitText* still = text_.Get())
        still->SetSelection(selectionStart_, selectionEnd_, 0);
    GrowAndRedraw(text_, 1, 0, 1);
}

uint32_t foTextPasteCommand::GetSize() {
    uint32_t size = 2908 + source_->Length() + anchors_.GetSize();
    if (scrap_) {
        const int32_t scrapSize = GetMemorySize(scrap_);
        if (scrapSize > 0)
            size += static_cast<uint32_t>(scrapSize);
    }
    return size;
}

/*
 * Turns keystrokes into undoable runs. The first Do and every AppendKey end in AddKeystroke, which
 * extends the run's one kit record and then inserts the character; Undo and an ordinary redo
 * exchange that record for its reverse. Before a key is appended, CanAppendKey checks that the run
 * is open, the key is of the same kind, nothing is selected and the command stack has not changed
 * since OnStacked. The host may delete the text during some of these calls, so it is looked up
 * again through its checked reference.
 */
#include "fo_typing_command.h"

#include "fo_command_support.h"
#include "fo_document.h"
#include "vq_command_stack.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_kit_locks.h"
#include "vq_selection.h"

namespace {

// The flag of the text's kit record that typing clears around the insert.
constexpr uint32_t kDrawingFlag = 0x20000000;

KitGlobals* Globals() {
    VqEngineServices* services = FindEngineServices();
    return services ? services->GetKitGlobals() : nullptr;
}

char ForwardDeleteKey() {
    KitGlobals* globals = Globals();
    // 127 is the ASCII delete code, used when the kit's globals cannot be reached.
    return static_cast<char>(globals ? globals->fwdDeleteChar : 127);
}

// The text alone becomes its document's selection; the selection tells the host, who may
// delete the text meanwhile: answers it again, VqNullObject when it is gone.
VqKitText& SelectAlone(const VqKitTextRef& ref) {
    VqKitText* text = ref.Get();
    if (!text)
        throw VqNullObject();
    if (VqDocument* document = text->GetDocument(0))
        document->GetSelection().Select(text, 0);
    text = ref.Get();
    if (!text)
        throw VqNullObject();
    return *text;
}

// Applies the run's record and keeps its reverse.
void SwapRecord(VqKitText& text, KitRef& record) {
    VqKitText::RtfUser user(text);
    if (!user->kitObject)
        throw VqNullObject();
    // A failed pgUndo throws before record is assigned, so the command keeps the record it had.
    const KitRef reverse = pgUndo(user->kitObject, record, 1, 0);
    if (!reverse)
        throw PgCmdException(101);
    record = reverse;
}

} // namespace

int16_t foTypingCommand::KindOf(char key) {
    const int wide = static_cast<signed char>(key);
    KitGlobals* globals = Globals();
    // Backspace is tested first and wins if both settings name the same character.
    if (globals && wide == globals->backspaceChar)
        return KIT_UNDO_BACKSPACE;
    if (globals && wide == globals->fwdDeleteChar)
        return KIT_UNDO_FWD_DELETE;
    return KIT_UNDO_TYPING;
}

foTypingCommand::foTypingCommand(VqKitText* text, char key)
    : VqTypingCommand(KindOf(key)), text_(text), key_(key) {}

foTypingCommand::~foTypingCommand() {
    if (record_)
        pgDisposeUndo(record_);
    // DetachFromText clears attached_, so a text that has already let go of the command is not
    // called again.
    if (attached_)
        if (VqKitText* text = text_.Get())
            text->ForgetTypingCommand(this);
}

VqKitText& foTypingCommand::Text() const {
    VqKitText* text = text_.Get();
    if (!text)
        throw VqNullObject();
    return *text;
}

bool foTypingCommand::CanRedo() {
    return text_.Get() != nullptr;
}

bool foTypingCommand::CanUndo() {
    // Until a keystroke has made a record, Undo has nothing to swap.
    return text_.Get() != nullptr && record_ != 0;
}

bool foTypingCommand::HasEffect() {
    return record_ != 0;
}

uint32_t foTypingCommand::GetSize() {
    return 16 + kitMemory_ + anchors_.GetSize();
}

void foTypingCommand::OnStacked(VqCommandStack* stack) {
    // This count is the mark that CanAppendKey compares with later.
    if (stack)
        changeCount_ = stack->GetChangeCount();
}

void foTypingCommand::Do() {
    if (!CanRedo())
        return;
    // Taken on a redo as well, so the next Undo restores the positions that held just before this
    // Do.
    anchors_.Record(Text());
    RenewStamp();
    if (undone_) {
        VqKitText& text = SelectAlone(text_);
        SwapRecord(text, record_);
        // Cleared after the swap: if SwapRecord throws, the next Do is still a redo.
        undone_ = 0;
        // Growing and redrawing may reach the host, who may delete the text.
        text.AutoGrow(1, 0, 1);
        redoAnchors_.Restore();
        if (VqKitText* still = text_.Get())
            still->InvalidateView(1);
        return;
    }
    VqKitText& text = Text();
    int32_t start = 0;
    int32_t end = 0;
    text.GetSelection(start, end);
    if (start != end)
        open_ = 0; // the key replaces a selection: the run takes no more keys
    AddKeystroke(text);
}

void foTypingCommand::Undo() {
    if (!CanUndo())
        return;
    RenewStamp();
    // Must come before the swap, while the text still shows the run's result.
    redoAnchors_.Record(Text());
    VqKitText& text = SelectAlone(text_);
    SwapRecord(text, record_);
    undone_ = 1;
    text.AutoGrow(1, 0, 1);
    anchors_.Restore();
    if (VqKitText* still = text_.Get())
        still->InvalidateView(1);
    VqKitText* still = text_.Get();
    if (foDocument* document = still ? still->GetFoDocument() : nullptr)
        document->SendStyleInfo(still, 0);
}

bool foTypingCommand::CanAppendKey(char key) {
    // Kinds are compared, not characters: a run begun with 'a' takes 'b', both kind 1, but refuses
    // a backspace, kind 2.
    if (!open_ || KindOf(key) != KindOf(key_))
        return false;
    VqKitText* text = text_.Get();
    if (!text)
        return false;
    int32_t start = 0;
    int32_t end = 0;
    text->GetSelection(start, end);
    if (start != end)
        return false;
    VqDocument* document = text->GetDocument(0);
    VqCommandStack* stack = document ? document->FindCommandStack() : nullptr;
    // A different count means the stack has changed since this run was put on it, so the run may
    // not grow any more. A text without a document or stack refuses the key too.
    return stack && stack->GetChangeCount() == changeCount_;
}

void foTypingCommand::AppendKey(char key) {
    key_ = key;
    AddKeystroke(Text());
}

void foTypingCommand::AddKeystroke(VqKitText& text) {
    VqKitText::RtfUser user(text);
    const KitRef object = user->kitObject;
    if (!object)
        throw VqNullObject();
    const KitMemoryMeter meter;
    // Prepared before the insert, because the record has to capture the text as it was. Passing
    // the held record extends it, and the answer takes its place.
    const KitRef record = pgPrepareUndo(object, KindOf(key_), reinterpret_cast<void*>(record_));
    if (!record)
        throw foTypingException();
    record_ = record;
    kitMemory_ += meter.Growth();
    // A container text is inserted into with mode 0 and invalidated at the end of the method
    // instead.
    const int16_t drawMode = text.IsContainerText() ? 0 : user->editDrawMode;
    foDocument* document = text.GetFoDocument();
    const VqItem::VqItemRef documentRef(document);
    // Cleared first, so that finding the flag set after the insert means this keystroke moved an
    // anchored item.
    if (document)
        document->SetFlags(document->GetFlags() & ~foDocument::kAnchorMoved);
    ClearKitError(object);
    int32_t inserted = 0;
    if (drawMode) {
        KitFlagJanitor notDrawing(text, kDrawingFlag, 0, KitFlagJanitor::kObjectFlags);
        inserted = pgInsert(object, &key_, 1, -1, 0, 0, drawMode);
    } else {
        inserted = pgInsert(object, &key_, 1, -1, 0, 0, drawMode);
    }
    if (!inserted)
        RaiseKitError(object); // else a key the kit ignores (a backspace at the start)
    // The kit's hooks move anchored items, which may reach the host.
    if (!text_.Get() || (document && !documentRef.Get()))
        return;
    if (document && document->HasFlag(foDocument::kAnchorMoved)) {
        // Marks the whole text, not just the typed spot, before the document is laid out again.
        pgInvalSelect(object, 0, pgTextSize(object));
        UpdateDocumentLayout(*document);
    }
    if (text.IsContainerText())
        text.Invalidate(0, nullptr);
}

// ---- foForwardDeleteTypingCommand ----

foForwardDeleteTypingCommand::foForwardDeleteTypingCommand(VqKitText* text)
    : foTypingCommand(text, ForwardDeleteKey()) {}

void foForwardDeleteTypingCommand::AppendKey(char) {
    // The count starts at 1 for the key of the first Do, so it is the run's total.
    ++keystrokes_;
    foTypingCommand::AppendKey(ForwardDeleteKey());
}

void foForwardDeleteTypingCommand::Do() {
    if (!CanRedo())
        return;
    // With undone_ at 0 the base Do deletes again instead of swapping a record.
    undone_ = 0;
    VqKitText& text = Text();
    if (record_) {
        // Without a held record AddKeystroke starts a new one rather than extending the old.
        pgDisposeUndo(record_);
        record_ = 0;
        kitMemory_ = 0; // the deletes are recorded again
        SelectAlone(text_).SetSelection(selectionStart_, selectionEnd_, 1);
    } else {
        text.GetSelection(selectionStart_, selectionEnd_);
    }
    foTypingCommand::Do();
    // The base Do has made the first delete: with keystrokes_ at 3 the loop adds two, for i = 1
    // and 2.
    for (uint32_t i = 1; i < keystrokes_; ++i)
        AddKeystroke(Text());
}

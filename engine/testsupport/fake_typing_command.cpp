/*
 * Carries a run of keystrokes as one undoable command on a kit text. Do and AppendKey both end in
 * AddKeystroke, which extends the run's single undo record before it changes the text, so one Undo
 * reverses the whole run. Swap applies that record and keeps its reverse, which lets Undo and a
 * redo through Do share one path. CanAppendKey has to be asked before AppendKey, since AppendKey
 * itself tests nothing about the run. The forward-delete command does not swap on redo but replays
 * its keystrokes from the saved selection.
 */
#include "fake_typing_command.h"

#include "fo_document.h"
#include "vq_command_stack.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_kit_locks.h"
#include "vq_kit_text.h"
#include "vq_selection.h"
#include "vq_typing_command.h"

namespace {

constexpr uint32_t kDrawingFlag = 0x20000000;

// Null when there are no engine services; KindOf then takes each key for plain typing.
KitGlobals* Globals() {
    VqEngineServices* services = FindEngineServices();
    return services ? services->GetKitGlobals() : nullptr;
}

// The kind of a key, which is also its kit undo verb. The byte is widened with its sign, so a
// byte with the high bit set is never a deletion key.
int16_t KindOf(char key) {
    const int wide = static_cast<signed char>(key);
    KitGlobals* globals = Globals();
    if (globals && wide == globals->backspaceChar)
        return KIT_UNDO_BACKSPACE;
    if (globals && wide == globals->fwdDeleteChar)
        return KIT_UNDO_FWD_DELETE;
    return KIT_UNDO_TYPING;
}

class TypingCommand : public VqTypingCommand {
public:
    TypingCommand(VqKitText* text, char key)
        : VqTypingCommand(KindOf(key)), text_(text), key_(key) {}
    // The command owns its undo record. The text is told to forget the command only while it still
    // exists and has not already let go through DetachFromText.
    ~TypingCommand() override {
        if (record_)
            pgDisposeUndo(record_);
        if (attached_)
            if (VqKitText* text = text_.Get())
                text->ForgetTypingCommand(this);
    }

    void Do() override {
        if (!CanRedo())
            return;
        RenewStamp();
        VqKitText& text = Text();
        if (undone_) {
            Swap(text);
            // Cleared only after Swap returns, so a throw leaves the command still marked as
            // undone.
            undone_ = 0;
            return;
        }
        int32_t start = 0;
        int32_t end = 0;
        text.GetSelection(start, end);
        if (start != end)
            open_ = 0; // the key replaces a selection: the run takes no more keys
        AddKeystroke(text);
    }
    void Undo() override {
        if (!CanUndo())
            return;
        RenewStamp();
        VqKitText& text = Text();
        Swap(text);
        undone_ = 1;
        if (foDocument* document = text.GetFoDocument())
            document->SendStyleInfo(&text, 0);
    }
    bool HasEffect() override { return record_ != 0; }
    uint32_t GetSize() override { return 16 + memory_; }
    void OnStacked(VqCommandStack* stack) override { changeCount_ = stack->GetChangeCount(); }

    bool CanAppendKey(char key) override {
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
        // OnStacked stores the count, and 0 means it has not run yet. With 7 stored, a stack now
        // at 8 has changed since, so the key must start a new command.
        return stack && changeCount_ != 0 && stack->GetChangeCount() == changeCount_;
    }
    void AppendKey(char key) override {
        key_ = key;
        AddKeystroke(Text());
    }
    void EndTypingRun() override { open_ = 0; }
    void DetachFromText() override { attached_ = 0; }

protected:
    VqKitText& Text() const {
        VqKitText* text = text_.Get();
        if (!text)
            throw VqNullObject();
        return *text;
    }

    // The record applied and replaced by its reverse, with the text alone selected.
    void Swap(VqKitText& text) {
        if (VqDocument* document = text.GetDocument(0))
            document->GetSelection().Select(&text, 0);
        VqKitText::RtfUser user(text);
        if (!user->kitObject || !record_)
            throw VqNullObject();
        const KitRef reverse = pgUndo(user->kitObject, record_, 1, 0);
        // A null reverse throws before record_ is overwritten, so the member keeps its previous
        // value.
        if (!reverse)
            throw VqException();
        record_ = reverse;
        text.AutoGrow(1, 0, 1);
        if (foDocument* document = text.GetFoDocument())
            document->InvalidateView(1);
    }

    // One key of the run into the kit, recorded in the run's undo record.
    void AddKeystroke(VqKitText& text) {
        VqKitText::RtfUser user(text);
        const KitRef object = user->kitObject;
        if (!object)
            throw VqNullObject();
        VqEngineServices* services = FindEngineServices();
        KitMemGlobals* mem = services ? services->GetKitMemGlobals() : nullptr;
        const size_t before = mem ? mem->allocatedBytes : 0;
        // Prepared before the insertion, because the record has to capture the text as it was.
        // Passing the record so far extends it; on the first key that is 0.
        const KitRef record = pgPrepareUndo(object, KindOf(key_), reinterpret_cast<void*>(record_));
        if (!record)
            throw VqException();
        record_ = record;
        // Only growth is added, which also keeps the unsigned difference from wrapping. From 1000
        // to 1240 bytes adds 240, and GetSize then answers 256.
        if (mem && mem->allocatedBytes > before)
            memory_ += static_cast<uint32_t>(mem->allocatedBytes - before);
        const int16_t drawMode = text.IsContainerText() ? 0 : user->editDrawMode;
        foDocument* document = text.GetFoDocument();
        // Cleared first so that, if the flag is set after the insertion, it was raised in the
        // meantime and the whole text range is invalidated.
        if (document)
            document->SetFlags(document->GetFlags() & ~foDocument::kAnchorMoved);
        {
            // The block ends the janitor's life right after the insertion, before the
            // invalidations below.
            KitFlagJanitor notDrawing(text, kDrawingFlag, 0, KitFlagJanitor::kObjectFlags);
            pgInsert(object, &key_, 1, -1, 0, 0, drawMode);
        }
        if (document && document->HasFlag(foDocument::kAnchorMoved))
            pgInvalSelect(object, 0, pgTextSize(object));
        if (text.IsContainerText())
            text.Invalidate(0, nullptr);
    }

    VqKitTextRef text_;
    char key_;
    KitRef record_ = 0;
    uint32_t memory_ = 0;
    int32_t undone_ = 0;
    int32_t open_ = 1;
    int32_t changeCount_ = 0;
    int32_t attached_ = 1;
};

class ForwardDeleteCommand : public TypingCommand {
public:
    explicit ForwardDeleteCommand(VqKitText* text)
        : TypingCommand(text, static_cast<char>(Globals() ? Globals()->fwdDeleteChar : 127)) {}

    void AppendKey(char) override {
        ++keystrokes_;
        // A run repeats its own key_, so the argument is ignored; the count tells a redo how many
        // to repeat.
        TypingCommand::AppendKey(key_);
    }
    void Do() override {
        if (!CanRedo())
            return;
        // With undone_ at 0 the base Do enters a keystroke instead of swapping records.
        undone_ = 0;
        VqKitText& text = Text();
        if (record_) {
            // A redo deletes again from the selection of the first Do.
            pgDisposeUndo(record_);
            record_ = 0;
            memory_ = 0;
            if (VqDocument* document = text.GetDocument(0))
                document->GetSelection().Select(&text, 0);
            text.SetSelection(start_, end_, 1);
        } else {
            text.GetSelection(start_, end_);
        }
        TypingCommand::Do();
        // The base Do has entered the first keystroke: a run of 3 needs two more, for i = 1 and 2.
        for (uint32_t i = 1; i < keystrokes_; ++i)
            AddKeystroke(text);
    }

private:
    int32_t start_ = -1;
    int32_t end_ = -1;
    uint32_t keystrokes_ = 1;
};

} // namespace

VqTypingCommand* NewFakeTypingCommand(VqKitText* text, char key, bool forwardDelete) {
    if (forwardDelete)
        return new ForwardDeleteCommand(text);
    return new TypingCommand(text, key);
}

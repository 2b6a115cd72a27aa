// A text's keyboard: typed characters become typing commands run by the document, navigation
// keys move or extend the selection through the kit, Insert and Delete reach the document's
// clipboard operations. Keys the text does not take fall to the item's own handling.
#include "vq_kit_text.h"

#include "fo_document.h"
#include "vq_engine_services.h"
#include "vq_item_event.h"
#include "vq_key_state.h"
#include "vq_kit_locks.h"
#include "vq_text_commands.h"
#include "vq_typing_command.h"

#include <windows.h>
#undef GetClassInfo // windows.h names a function so; the engine's method keeps its name
#undef DrawText

namespace {

constexpr uint32_t kCharacterMessage = 258;
constexpr uint32_t kDocInfoPageScroll = 0x400;
constexpr uint32_t kDrawingFlag = 0x20000000;
constexpr int32_t kScrollPages = 1;
constexpr int32_t kScrollLines = 2;

// Whether a typed byte is the kit's code: the byte widened with its sign, so a byte with its
// high bit set never matches.
bool IsCode(char key, uint16_t code) {
    return static_cast<int32_t>(static_cast<signed char>(key)) == static_cast<int32_t>(code);
}

// Type bits of the character at offset (0 outside the text).
int32_t TypeAt(KitRef object, int32_t offset, int32_t mask) {
    return pgCharType(object, offset, mask);
}

// Page Up and Page Down of the main text: the caret to the selection's start (up) or end, one
// page of the document scrolled while the kit's doc-info bit 0x400 is held; with Shift the
// selection then runs from the new caret to the old other end.
void ScrollOnePage(VqKitText& text, bool up) {
    const KitRef object = text.GetKitObject();
    foDocument* document = text.GetFoDocument();
    if (!object || !document)
        return;
    int32_t start = 0;
    int32_t end = 0;
    text.GetSelection(start, end);
    text.SetSelection(up ? start : end, up ? start : end, 1);
    VqItem::VqItemRef self(&text);
    const uint32_t info = pgGetDocInfo(object);
    // Only the bit goes back as it was; a stale object (the text gone) refuses it.
    auto restore = [&] {
        pgSetDocInfo(object,
                     (pgGetDocInfo(object) & ~kDocInfoPageScroll) | (info & kDocInfoPageScroll));
    };
    pgSetDocInfo(object, info | kDocInfoPageScroll);
    try {
        document->ScrollTo(kScrollPages, 0, up ? 1 : -1);
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (!self.Get() || !IsKeyDown(VK_SHIFT))
        return;
    int32_t newStart = 0;
    int32_t newEnd = 0;
    text.GetSelection(newStart, newEnd);
    if (up)
        text.SetSelection(newStart, end, 1);
    else
        text.SetSelection(start, newEnd, 1);
}

} // namespace

KitGlobals* VqKitText::KitCodes() const {
    if (KitRef object = GetKitObject()) {
        PgRecUser head(object, 0);
        if (head.Get() && head->globals)
            return head->globals;
    }
    return GetEngineServices().GetKitGlobals();
}

int32_t VqKitText::HandleChar(VqItemEvent& event) {
    if (!textRecord)
        throw VqNullObject();
    VqDocument* document = GetDocument(1);
    KitGlobals* codes = KitCodes();
    if (!codes)
        throw VqNullObject();
    const char key = static_cast<char>(event.wParam & 0xFF);
    const bool forwardDelete = IsCode(key, codes->fwdDeleteChar);
    const bool deleting = forwardDelete || IsCode(key, codes->backspaceChar);

    // The document, its command stack and the host may delete this text on the way.
    VqItemRef self(this);
    if (typingCommand && typingCommand->CanAppendKey(key)) {
        typingCommand->AppendKey(key);
    } else {
        if (typingCommand) {
            typingCommand->DetachFromText();
            typingCommand = nullptr;
        }
        VqTextCommands& makers = GetTextCommands();
        VqTypingCommand* command = forwardDelete ? makers.NewForwardDeleteTypingCommand(this)
                                                 : makers.NewTypingCommand(this, key);
        typingCommand = command;
        // A command that fails is deleted by the document and forgets itself here.
        document->ExecuteCommand(command);
    }
    if (!self.Get())
        return event.SetResult(1);

    AutoGrow(deleting ? 1 : 0, 0, 1);
    if (!self.Get())
        return event.SetResult(1);
    foDocument* fo = GetFoDocument();
    if (fo && IsMainText())
        fo->ScrollTextIntoView(-1, 0, 0);
    if (self.Get() && deleting)
        if (foDocument* reporting = GetFoDocument())
            reporting->SendStyleInfo(this, 0);
    return event.SetResult(1);
}

void VqKitText::EndTypingRun() {
    VqTypingCommand* command = typingCommand;
    typingCommand = nullptr;
    if (!command)
        return;
    command->EndTypingRun();
    command->DetachFromText();
}

void VqKitText::ForgetTypingCommand(VqTypingCommand* command) {
    if (command && typingCommand == command)
        typingCommand = nullptr;
}

int VqKitText::HandleKey(VqItemEvent& event) {
    VqDocument* document = GetDocument(0);
    if (!document)
        return 1;
    const KitRef object = GetKitObject();
    if (!object)
        return VqItem::HandleKey(event);
    foDocument* fo = GetFoDocument();
    int32_t start = 0;
    int32_t end = 0;
    GetSelection(start, end);
    const int32_t size = pgTextSize(object);
    const int ctrl = IsKeyDown(VK_CONTROL);
    const int shift = IsKeyDown(VK_SHIFT);
    const int main = IsMainText();
    int16_t unitX = 0;
    int16_t unitY = 0;
    int16_t editDrawMode = 0;
    {
        RtfUser user(*this);
        unitX = user->scrollUnitX;
        unitY = user->scrollUnitY;
        editDrawMode = user->editDrawMode;
    }
    // Moves the caret to position, or extends the selection by amount with Shift.
    auto moveOrExtend = [&](int32_t position, int32_t amount) {
        if (shift)
            ExtendSelection(amount, 1);
        else
            SetSelection(position, position, 1);
    };
    // The document and the host may delete this text while they scroll or hear of it.
    VqItemRef self(this);
    auto scrollIntoView = [&](int32_t offset) {
        if (main && fo)
            fo->ScrollTextIntoView(offset, unitX, unitY);
        return self.Get() != nullptr;
    };
    auto reportRanges = [&] {
        UpdateScrollRanges(0);
        return self.Get() != nullptr;
    };

    const uintptr_t key = event.wParam;
    switch (key) {
    case VK_PRIOR:
    case VK_NEXT:
        if (!main)
            return VqItem::HandleKey(event);
        if (key == VK_PRIOR)
            PageUp();
        else
            PageDown();
        break;
    case VK_END: {
        int32_t position = size;
        if (!ctrl) {
            int32_t lineStart = 0;
            int32_t lineEnd = 0;
            pgFindLine(object, -1, &lineStart, &lineEnd);
            // A line ending in a break puts the caret before the break.
            position = lineEnd;
            if (lineEnd > lineStart && TypeAt(object, lineEnd - 1, 0x42))
                position = lineEnd - 1;
        }
        moveOrExtend(position, position - end);
        if (scrollIntoView(position))
            reportRanges();
        break;
    }
    case VK_HOME: {
        int32_t position = 0;
        if (!ctrl) {
            int32_t lineEnd = 0;
            pgLineNumToOffset(object, pgOffsetToLineNum(object, -1, 0), &position, &lineEnd);
        }
        moveOrExtend(position, position - start);
        if (scrollIntoView(-1))
            reportRanges();
        break;
    }
    case VK_LEFT: {
        int32_t position = start;
        if (ctrl) {
            while (position > 0 && TypeAt(object, position - 1, 0x01))
                --position;
            while (position > 0 && !TypeAt(object, position - 1, 0x01))
                --position;
        } else if (position > 0) {
            --position;
        }
        moveOrExtend(position, position - start);
        if (scrollIntoView(-1))
            reportRanges();
        break;
    }
    case VK_RIGHT: {
        int32_t position = end;
        if (ctrl) {
            while (position < size && !TypeAt(object, position, 0x41))
                ++position;
            while (position < size && TypeAt(object, position, 0x41))
                ++position;
        } else if (position < size) {
            ++position;
        }
        if (shift) {
            const int32_t target = TypeAt(object, position, 0x40) ? position + 1 : position;
            if (target - end != 0)
                ExtendSelection(target - end, 1);
        } else {
            SetSelection(position, position, 1);
        }
        if (scrollIntoView(-1))
            reportRanges();
        break;
    }
    case VK_UP:
    case VK_DOWN: {
        if (ctrl) {
            if (!main)
                return VqItem::HandleKey(event);
            if (fo)
                fo->ScrollTo(kScrollLines, 0, key == VK_UP ? 1 : -1);
            break;
        }
        KitGlobals* codes = KitCodes();
        if (!codes)
            throw VqNullObject();
        const char code =
            static_cast<char>(key == VK_UP ? codes->upArrowChar : codes->downArrowChar);
        if (main) {
            pgInsert(object, &code, 1, -1, 0, static_cast<int16_t>(shift ? 1 : 0), editDrawMode);
            int32_t newStart = 0;
            int32_t newEnd = 0;
            GetSelection(newStart, newEnd);
            scrollIntoView(key == VK_UP ? newStart : newEnd);
        } else {
            {
                KitFlagJanitor notDrawing(*this, kDrawingFlag, 0, KitFlagJanitor::kObjectFlags);
                pgInsert(object, &code, 1, -1, 0, static_cast<int16_t>(shift ? 1 : 0), 0);
            }
            Invalidate(1, nullptr);
        }
        break;
    }
    case VK_INSERT:
        if (ctrl && fo)
            fo->CopyToClipboard(1);
        else if (shift && fo)
            fo->Paste();
        else
            return VqItem::HandleKey(event);
        break;
    case VK_DELETE:
        if (shift) {
            if (!fo)
                return VqItem::HandleKey(event);
            fo->CopyToClipboard(0);
        } else {
            KitGlobals* codes = KitCodes();
            if (!codes)
                throw VqNullObject();
            VqItemEvent character(kCharacterMessage, event.window,
                                  static_cast<uintptr_t>(codes->fwdDeleteChar & 0xFF), 1);
            HandleChar(character);
            if (!character.handled)
                return 0;
        }
        break;
    default:
        return VqItem::HandleKey(event);
    }

    // What the key did may have taken the text, or its document, away.
    if (!self.Get())
        return 1;
    // Any key but Delete ends the typing run: the next character starts a new undo step.
    if (key != VK_DELETE)
        EndTypingRun();
    if (foDocument* reporting = GetFoDocument())
        reporting->SendStyleInfo(this, 0);
    event.SetResult(1);
    return 1;
}

void VqKitText::PageUp() {
    ScrollOnePage(*this, true);
}

void VqKitText::PageDown() {
    ScrollOnePage(*this, false);
}

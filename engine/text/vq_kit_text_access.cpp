// Reading and changing a text's characters and selection through the kit.
#include "vq_kit_text.h"

#include "fo_document.h"
#include "vq_command.h"
#include "vq_engine_services.h"
#include "vq_item_commands.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
// Gives callers simple ways to read, replace, insert and delete a text's characters, look up lines
// and handle the selection, with the kit object doing the work. Operations that need that object
// get it from RequireKitObject, which throws when there is none; the tolerant ones use
// GetKitObject and fall back to a neutral result. After an edit, AutoGrow lets the box follow the
// content, and the view is invalidated where the edit does not leave drawing to a command or to
// the selection. Offsets count from 0, and ranges exclude their end.
constexpr int16_t kDeletionUndoName = 3;

// The kit object of a text whose record must exist.
KitRef RequireKitObject(const VqKitText& text) {
    VqKitText::RtfUser user(text);
    // A record can exist before it has a kit object; throwing here keeps a null reference from
    // reaching the kit calls of every caller.
    if (!user->kitObject)
        throw VqNullObject();
    return user->kitObject;
}
} // namespace

int32_t VqKitText::GetTextSize() {
    return pgTextSize(RequireKitObject(*this));
}

// Unlike GetTextSize, this treats a text without a kit object as empty instead of throwing.
int VqKitText::IsEmpty() {
    KitRef object = GetKitObject();
    return !object || pgTextSize(object) == 0 ? 1 : 0;
}

std::string VqKitText::GetAllText() {
    KitRef object = GetKitObject();
    std::string out;
    if (!object)
        return out;
    const int32_t size = pgTextSize(object);
    if (size <= 0)
        return out;
    select_pair all{0, size};
    KitRef copy = pgCopyText(object, &all, 0);
    if (!copy)
        throw VqAllocationException(0, static_cast<size_t>(size));
    pgPtr<char> bytes(copy, 0, 1);
    const char* p = bytes.Use(-1);
    // Takes the smaller of the copy's own size and the text size, so the read never runs past the
    // copied memory.
    const int32_t length = std::min(GetMemorySize(copy), size);
    if (p && length > 0)
        out.assign(p, static_cast<size_t>(length));
    return out;
}

int16_t VqKitText::RedrawMode() {
    RtfUser user(*this, 0);
    return user.Get() ? user->editDrawMode : 0;
}

// Replaces the whole content directly, without a document command. A negative length means the
// string ends at its null byte: "abc" with -1 inserts 3 characters. A length of 0 just empties the
// text.
void VqKitText::SetText(const char* text, int32_t length) {
    KitRef object = RequireKitObject(*this);
    if (!text)
        text = "";
    if (length < 0)
        length = static_cast<int32_t>(std::strlen(text));
    // Must be measured before the deletion, because the comparison after the insert decides
    // whether the box has to be resized.
    const int32_t before = pgTotalTextHeight(object, 0);
    select_pair all{0, pgTextSize(object)};
    pgDelete(object, &all, 0);
    // A zero result from the insert is not enough to count as failure: the text must also still be
    // empty, and the kit's last error must be the memory error, before an exception is thrown.
    if (length > 0 && !pgInsert(object, text, length, 0, 2, 0, RedrawMode()) &&
        pgTextSize(object) == 0) {
        KitGlobals* globals = nullptr;
        if (PgRecUser head(object, 0); head.Get())
            globals = head->globals;
        if (globals && globals->mem && globals->mem->lastError == KIT_ERR_MEMORY)
            throw VqAllocationException(0, static_cast<size_t>(length));
    }
    if (pgTotalTextHeight(object, 1) != before)
        AutoGrow(1, 0, 1);
    InvalidateView(1);
}

// With redraw the characters go through a deletion command run by the document; without it they
// are deleted straight from the kit. Both paths then drop children and hyperlinks and put the
// selection at 0.
void VqKitText::ClearText(int32_t redraw) {
    KitRef object = RequireKitObject(*this);
    if (redraw) {
        // The command is given no range, so the whole text has to be selected before it is
        // created.
        SelectAll(1);
        VqDocument* document = GetDocument(1);
        document->ExecuteCommand(GetItemCommands().NewTextDeletionCommand(this, kDeletionUndoName));
        // The document has just run a command, so the object is looked up again; a text that lost
        // it throws here instead of continuing.
        object = RequireKitObject(*this);
    } else {
        select_pair all{0, pgTextSize(object)};
        pgDelete(object, &all, RedrawMode());
    }
    AutoGrow(1, 0, 0);
    DeleteChildren();
    DeleteAllHyperlinks();
    SetSelection(0, 0, redraw);
}

void VqKitText::DeleteSelection() {
    KitRef object = GetKitObject();
    // Without a selection no command is created, so the document is not asked to run an empty
    // deletion.
    if (!object || !pgNumSelections(object))
        return;
    VqDocument* document = GetDocument(1);
    document->ExecuteCommand(GetItemCommands().NewTextDeletionCommand(this, kDeletionUndoName));
    AutoGrow(1, 0, 0);
}

void VqKitText::GetSelection(int32_t& start, int32_t& end) {
    // Cleared first, so a text without a kit object reports an empty selection at 0.
    start = end = 0;
    if (KitRef object = GetKitObject())
        pgGetSelection(object, &start, &end);
}

void VqKitText::SetSelection(int32_t start, int32_t end, int32_t redraw) {
    KitRef object = GetKitObject();
    if (!object)
        return;
    // The kit redraws the main text itself; any other text is invalidated.
    const int kitRedraw = redraw && IsMainText();
    pgSetSelection(object, start, end, 0, static_cast<int16_t>(kitRedraw ? 1 : 0));
    if (redraw && !kitRedraw)
        Invalidate(1, nullptr);
}

void VqKitText::SelectAll(int32_t redraw) {
    if (KitRef object = GetKitObject())
        SetSelection(0, pgTextSize(object), redraw);
}

// Brings a range to 0 <= start <= end <= size, or throws in strict mode if it would need changing.
// With size 10, the range 12 to 15 becomes 10 to 10. An unattached text leaves the range
// unchecked.
void VqKitText::ClampRange(int32_t& start, int32_t& end, int strict) {
    if (!IsAttached())
        return;
    const int32_t size = pgTextSize(GetKitObject());
    if (end > size) {
        if (strict)
            throw VqException();
        end = size;
    }
    if (start < 0) {
        if (strict)
            throw VqException();
        start = 0;
    }
    // A negative end would carry the start out of the text with it.
    if (end < 0) {
        if (strict)
            throw VqException();
        end = 0;
    }
    // Has to come last, since the steps above may have lowered end below a start that was valid
    // against the original range.
    if (end < start) {
        if (strict)
            throw VqException();
        start = end;
    }
}

int32_t VqKitText::CharOffsetAtPoint(const VqPoint& point) {
    if (!IsAttached())
        return 0;
    KitRef object = GetKitObject();
    DocumentFlagJanitor hitTest(GetFoDocument(), foDocument::kHitTesting, 1);
    // Kit points store the vertical coordinate first, hence the swapped order.
    const KitPoint p{point.y, point.x};
    const int32_t offset = pgPtToChar(object, &p, 0);
    return std::clamp(offset, 0, pgTextSize(object));
}

// ---- Characters and lines ----

namespace {
// Holds the lock that pgFindTextBlock took on a block's text view.
class BlockTextLock {
public:
    explicit BlockTextLock(KitRef text) : text_(text) {}
    // A copy would release the same lock a second time.
    BlockTextLock(const BlockTextLock&) = delete;
    BlockTextLock& operator=(const BlockTextLock&) = delete;
    ~BlockTextLock() {
        if (text_)
            UnuseMemory(text_);
    }

private:
    KitRef text_;
};
} // namespace

// Copies up to count characters block by block and returns how many were copied; no terminating
// null is written. A negative start means the selection.
int32_t VqKitText::GetText(int32_t count, char* buffer, int32_t start) {
    const KitRef object = RequireKitObject(*this);
    if (count <= 0 || !buffer)
        return 0;
    if (start < 0) {
        // The selected characters, and never more of them than are selected.
        int32_t end = 0;
        pgGetSelection(object, &start, &end);
        count = std::min(count, end - start);
        if (count <= 0)
            return 0;
    }
    int32_t offset = pgFixOffset(object, start);
    const int32_t size = pgTextSize(object);
    if (offset < 0 || offset >= size)
        return 0;
    count = std::min(count, size - offset);
    int32_t copied = 0;
    while (copied < count) {
        const text_block* block = pgFindTextBlock(object, offset, nullptr, 0, 1);
        if (!block)
            break;
        const BlockTextLock lock(block->text);
        // Stops at the end of the request or of the block, whichever comes first. With blocks 0 to
        // 100 and 100 to 150, asking for 30 characters from 90 copies 10, then 20.
        const int32_t stop = std::min(offset + (count - copied), block->end);
        const auto* bytes = static_cast<const char*>(UseMemory(block->text));
        if (!bytes)
            break;
        // UseMemory took a second lock on the same memory. Giving each lock its own guard releases
        // both on the breaks below as well as after a normal pass.
        const BlockTextLock pointer(block->text);
        // A block that does not hold the offset would never move the copy on.
        if (offset < block->start || stop <= offset)
            break;
        pgBlockMove(bytes + (offset - block->start), buffer + copied, stop - offset);
        copied += stop - offset;
        offset = stop;
    }
    return copied;
}

void VqKitText::InsertText(const char* bytes, int32_t length) {
    const KitRef object = RequireKitObject(*this);
    if (!bytes || length < 0)
        return;
    // Here 0 asks for the string to be measured and a negative length is refused, whereas SetText
    // measures on a negative length.
    if (length == 0)
        length = static_cast<int32_t>(std::strlen(bytes));
    if (length == 0)
        return;
    if (pgInsert(object, bytes, length, -1, 2, 0, RedrawMode())) {
        // An insert only adds text, so shrinking is not requested, and an unchanged height skips
        // the work.
        AutoGrow(0, 0, 1);
        InvalidateView(1);
    }
}

int32_t VqKitText::GetLineCount() {
    return pgNumLines(RequireKitObject(*this));
}

void VqKitText::GetLineOffsets(int32_t line, int32_t& start, int32_t& end) {
    start = end = 0;
    pgLineNumToOffset(RequireKitObject(*this), line, &start, &end);
}

int32_t VqKitText::GetLineFromChar(int32_t offset, int32_t flag) {
    return pgOffsetToLineNum(RequireKitObject(*this), offset, flag);
}

// Takes a character offset, not a line number, and measures the line found there.
int32_t VqKitText::GetLineLength(int32_t offset) {
    int32_t start = 0;
    int32_t end = 0;
    pgFindLine(RequireKitObject(*this), offset, &start, &end);
    return end - start;
}

// On entry the first two bytes of the buffer hold its capacity, which the text then overwrites.
// The terminator goes after the copied characters, so the buffer needs one byte beyond that
// capacity: with 80 and a longer line, it lands at index 80.
int32_t VqKitText::GetLine(int32_t line, char* buffer) {
    const KitRef object = RequireKitObject(*this);
    if (!buffer)
        return 0;
    uint16_t capacity = 0;
    // Copied bytewise because a char buffer need not be aligned for a 16-bit read.
    std::memcpy(&capacity, buffer, sizeof capacity);
    select_pair range{0, 0};
    pgLineNumToOffset(object, line, &range.begin, &range.end);
    const KitRef copy = pgCopyText(object, &range, 0);
    if (!copy)
        return 0;
    // Frees the kit's copy on every way out, including the return when its memory cannot be
    // locked.
    struct Dispose {
        KitRef ref;
        ~Dispose() { DisposeMemory(ref); }
    } dispose{copy};
    const int32_t n = std::min<int32_t>(GetMemorySize(copy), capacity);
    if (n > 0) {
        const auto* bytes = static_cast<const char*>(UseMemory(copy));
        if (!bytes)
            return 0;
        std::memcpy(buffer, bytes, static_cast<size_t>(n));
        UnuseMemory(copy);
    }
    buffer[std::max(n, 0)] = 0;
    return std::max(n, 0);
}

// Writes a length byte followed by the characters, without a terminator: "hello" becomes 5 and
// five letters. Longer strings are cut at 63, so out needs up to 64 bytes; a null string gives
// length 0.
void CStringToCounted(const char* string, unsigned char* out) {
    if (!out)
        return;
    const size_t length = string ? strnlen(string, 63) : 0;
    out[0] = static_cast<unsigned char>(length);
    if (length)
        std::memcpy(out + 1, string, length);
}

// ---- Selection ----

int VqKitText::HasSelection() {
    const KitRef object = GetKitObject();
    return object && pgNumSelections(object) ? 1 : 0;
}

int VqKitText::IsAllSelected() {
    const KitRef object = GetKitObject();
    if (!GetParent(0) || !object)
        return 0;
    int32_t start = 0;
    int32_t end = 0;
    pgGetSelection(object, &start, &end);
    // An empty text passes this test too, as 0 - 0 equals its size of 0.
    return end - start == pgTextSize(object) ? 1 : 0;
}

void VqKitText::OnSelectedAtPoint(const VqPoint& point) {
    const KitRef object = GetKitObject();
    if (!object)
        return;
    const KitPoint p{point.y, point.x};
    const int32_t offset = std::clamp(pgPtToChar(object, &p, 0), 0, pgTextSize(object));
    int32_t start = 0;
    int32_t end = 0;
    pgGetSelection(object, &start, &end);
    // A point inside the selection or at either end keeps it. With 5 to 9 selected, offset 9
    // changes nothing, while 10 collapses the selection to 10.
    if (offset < start || offset > end)
        SetSelection(offset, offset, 1);
}

// ---- The document's view ----

void VqKitText::InvalidateView(int32_t flag) {
    // The document is found through the window's handle, so without a window, a handle or the
    // services there is nothing to invalidate.
    VqWindow* window = GetPaintWindow(0);
    VqEngineServices* services = FindEngineServices();
    if (!window || !window->HasHandle() || !services)
        return;
    if (foDocument* document = services->DocumentFromWindow(window->GetHandle(), 0))
        document->InvalidateView(flag);
}

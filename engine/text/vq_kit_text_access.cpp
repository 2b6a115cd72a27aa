// Reading and changing a text's characters and selection through the kit.
#include "vq_kit_text.h"

#include "fo_document.h"
#include "vq_command.h"
#include "vq_item_commands.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {
constexpr int16_t kDeletionUndoName = 3;

// The kit object of a text whose record must exist.
KitRef RequireKitObject(const VqKitText& text) {
    VqKitText::RtfUser user(text);
    if (!user->kitObject)
        throw VqNullObject();
    return user->kitObject;
}
} // namespace

int32_t VqKitText::GetTextSize() {
    return pgTextSize(RequireKitObject(*this));
}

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
    const int32_t length = std::min(GetMemorySize(copy), size);
    if (p && length > 0)
        out.assign(p, static_cast<size_t>(length));
    return out;
}

int16_t VqKitText::RedrawMode() {
    RtfUser user(*this, 0);
    return user.Get() ? user->editDrawMode : 0;
}

void VqKitText::SetText(const char* text, int32_t length) {
    KitRef object = RequireKitObject(*this);
    if (!text)
        text = "";
    if (length < 0)
        length = static_cast<int32_t>(std::strlen(text));
    const int32_t before = pgTotalTextHeight(object, 0);
    select_pair all{0, pgTextSize(object)};
    pgDelete(object, &all, 0);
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
    if (foDocument* document = GetFoDocument())
        document->InvalidateView(1);
}

void VqKitText::ClearText(int32_t redraw) {
    KitRef object = RequireKitObject(*this);
    if (redraw) {
        SelectAll(1);
        VqDocument* document = GetDocument(1);
        document->ExecuteCommand(GetItemCommands().NewTextDeletionCommand(this, kDeletionUndoName));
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
    if (!object || !pgNumSelections(object))
        return;
    VqDocument* document = GetDocument(1);
    document->ExecuteCommand(GetItemCommands().NewTextDeletionCommand(this, kDeletionUndoName));
    AutoGrow(1, 0, 0);
}

void VqKitText::GetSelection(int32_t& start, int32_t& end) {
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
    const KitPoint p{point.y, point.x};
    const int32_t offset = pgPtToChar(object, &p, 0);
    return std::clamp(offset, 0, pgTextSize(object));
}

/*
 * Implements a control that hosts a text window inside a control group. A template item first
 * becomes a control whose instance data holds two creation values; message 2 then creates the
 * window from them, message 3 places it and message 10 destroys it. Message 6 answers the size of
 * that instance data, and messages not handled here go to the base class.
 */
#include "rich_text_class.h"
#include "prefs_module.h"
#include "prefs_records.h"
#include "tvewin.h"

#include <cstring>

namespace auxui {

namespace {

// Answers null when the control has no data or too little of it, so callers need no further checks
// before using the fields.
RichTextInstance* Instance(CtlControl* c) {
    return c != nullptr && c->data != nullptr && c->dataSize >= sizeof(RichTextInstance)
               ? static_cast<RichTextInstance*>(c->data)
               : nullptr;
}

// Answers 1 when a control was made, and -1 when the item has fewer than four data bytes or the
// control cannot be created.
intptr_t Offer(CtlGroup* group, const CtlTemplateItem* item) {
    if (item->data == nullptr || item->size < 4)
        return -1;
    DWORD style = item->style;
    DWORD exStyle = item->exStyle;
    // Style bit 0x20 is moved to extended style 0x8000: style 0x50000020 becomes 0x50000000, with
    // 0x8000 added to the extended style.
    if ((style & 0x20) != 0) {
        style &= ~DWORD{0x20};
        exStyle |= 0x8000;
    }
    CtlControl* c =
        CtlGroupNewControlEx(kRichTextClass, group, item->id, style, exStyle, &item->rect);
    if (c == nullptr)
        return -1;
    if (RichTextInstance* inst = Instance(c)) {
        auto* bytes = static_cast<const uint8_t*>(item->data);
        // Built byte by byte, low byte first, so the item's data needs no alignment; bytes 34 12
        // (hex) give 0x1234.
        inst->values[0] = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
        inst->values[1] = static_cast<uint16_t>(bytes[2] | bytes[3] << 8);
    }
    return 1;
}

// Here 0 means success and 1 failure. It relies on the values Offer stored, and sets the fields
// only once the window exists.
intptr_t Realize(CtlControl* c) {
    RichTextInstance* inst = Instance(c);
    if (inst == nullptr)
        return 1;
    RECT r{c->left, c->top, c->right, c->bottom};
    TveWindow* w =
        TveWindowCreate(c->style | WS_CHILD, &r, c->parent, c->id,
                        static_cast<HINSTANCE>(HostInstance()), inst->values[0], inst->values[1]);
    if (w == nullptr)
        return 1;
    inst->textWindow = w;
    inst->window = TveWindowGetWindow(w);
    return 0;
}

void Layout(CtlControl* c) {
    RichTextInstance* inst = Instance(c);
    if (inst == nullptr || inst->textWindow == nullptr)
        return;
    auto* w = static_cast<TveWindow*>(inst->textWindow);
    HWND hwnd = TveWindowGetWindow(w);
    if (hwnd == nullptr)
        return;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE;
    bool visible = (GetWindowLongA(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
    // A show or hide flag is added only when the window's own style disagrees with the state of
    // its group tree; otherwise visibility is left alone.
    bool hiddenTree = IsInInvisibleTree(c) || IsInMinimizedTree(c);
    if (visible && hiddenTree)
        flags |= SWP_HIDEWINDOW;
    else if (!visible && !hiddenTree)
        flags |= SWP_SHOWWINDOW;
    HDWP* slot = CtlGroupFindBatch(c);
    // With no batch slot the call gets a null batch and its result is not kept.
    HDWP batch = slot != nullptr ? *slot : nullptr;
    HDWP result = TveWindowDeferWindowPos(w, batch, nullptr, c->left, c->top, c->right - c->left,
                                          c->bottom - c->top, flags);
    // DeferWindowPos may hand back another batch.
    if (slot != nullptr)
        *slot = result;
}

void Destroy(CtlControl* c) {
    RichTextInstance* inst = Instance(c);
    if (inst == nullptr || inst->textWindow == nullptr)
        return;
    auto* w = static_cast<TveWindow*>(inst->textWindow);
    // The fields are cleared before the window is destroyed, so a layout or second destroy
    // arriving meanwhile finds no window and returns.
    inst->window = nullptr;
    inst->textWindow = nullptr;
    c->flags &= ~DWORD{CTL_FLAG_WINDOW};
    TveWindowDestroy(w);
}

} // namespace

intptr_t RichTextClassProc(CtlControl* c, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        switch (message) {
        case 1:
            if (c != nullptr)
                c->savedRect = RECT{c->left, c->top, c->right, c->bottom};
            return 0;
        case 2:
            return Realize(c);
        case 3:
            Layout(c);
            return 0;
        case 6:
            return sizeof(RichTextInstance);
        case 10:
            Destroy(c);
            return 0;
        case 12: {
            auto* item = reinterpret_cast<const CtlTemplateItem*>(lParam);
            // Items of other classes are left to the base class.
            if (item == nullptr || item->classId != kRichTextItem)
                return CtlGroupBaseClass(c, message, wParam, lParam);
            return Offer(reinterpret_cast<CtlGroup*>(wParam), item);
        }
        default:
            return CtlGroupBaseClass(c, message, wParam, lParam);
        }
    } catch (...) {
        // Nothing may throw into the caller; message 2 must report failure as 1, because 0 would
        // mean the window was created.
        return message == 2 ? 1 : 0;
    }
}

} // namespace auxui

// The engine document's view: its size, the scroll origin and what is redrawn after a change.
//
// The scroll origin lives in the window (the document point at the view's top-left) and in the
// main text's kit object, which draws the text scrolled by it; the two are kept equal. The
// document keeps the origin inside itself: the kit's own limit (the text's height) would keep
// a document whose items reach below its text from scrolling to them.
#include "fo_document.h"

#include "fo_container.h"
#include "fo_document_alive.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_kit_text.h"

#include <windows.h>
#undef GetClassInfo // windows.h names a function so; the engine's method keeps its name

#include <algorithm>
#include <cstdint>

namespace {
constexpr int16_t kEventScrollRequest = 603;
constexpr int32_t kLinePixels = 20;

int32_t Saturate(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Sets the kit's scroll values without its own limit; answers the values it holds then.
VqPoint SetKitScroll(KitRef object, const VqPoint& origin) {
    KitHooks hooks{};
    KitObjectProcs procs{};
    pgGetHooks(object, &hooks, &procs);
    const KitObjectProcs saved = procs;
    procs.scrollAdjust = nullptr;
    pgSetHooks(object, nullptr, &procs);
    auto side = [](int32_t v) {
        return static_cast<int16_t>(std::clamp<int32_t>(v, -32768, 32767));
    };
    pgSetScrollValues(object, side(origin.x), side(origin.y), 0, 0);
    pgSetHooks(object, nullptr, &saved);
    int16_t h = 0;
    int16_t v = 0;
    pgGetScrollValues(object, &h, &v);
    return VqPoint(h, v);
}
// A scroll amount in pixels: the main text's conversion, or the same rule without one.
VqPoint ScrollPixels(VqKitText* main, const VqWindow& window, int32_t unit, int32_t dx,
                     int32_t dy) {
    if (main)
        return main->ScrollUnitsToPixels(unit, dx, dy);
    auto times = [](int64_t a, int64_t b) { return Saturate(a * b); };
    switch (unit) {
    case 1: {
        const VqRect view = window.Bounds();
        return VqPoint(times(dx, view.Width()), times(dy, view.Height()));
    }
    case 2:
        return VqPoint(times(dx, kLinePixels), times(dy, kLinePixels));
    case 3:
        return VqPoint(dx, dy);
    default:
        return VqPoint();
    }
}
} // namespace

void foDocument::GetViewSize(int32_t& width, int32_t& height) {
    const VqRect bounds = GetWindow(1)->Bounds();
    width = bounds.Width();
    height = bounds.Height();
}

void foDocument::SetViewSize(int32_t width, int32_t height) {
    VqWindow* window = GetWindow(1);
    if (window->GetHandle() && IsIconic(window->GetHandle()))
        return;
    // A view without area would leave the window without bounds.
    if (width <= 0 || height <= 0)
        return;
    DocumentAlive alive(this);
    bool redrawAll = false;
    {
        LiveFlagJanitor quiet(this, kNoScrollEvents, 1);
        const VqRect bounds = window->RawBounds();
        window->SetBounds(VqRect(bounds.left, bounds.top,
                                 Saturate(static_cast<int64_t>(bounds.left) + width),
                                 Saturate(static_cast<int64_t>(bounds.top) + height)));
        UpdateLayout(nullptr, 1, 1);
        if (!alive())
            return;
        VqPoint size;
        GetSize(size);
        const VqPoint old = window->GetOrigin();
        VqPoint origin = old;
        auto keep = [](int32_t& o, int32_t document, int32_t view) {
            if (document < view)
                o = 0;
            else if (document < static_cast<int64_t>(view) + o)
                o = document - view;
        };
        keep(origin.x, size.x, width);
        keep(origin.y, size.y, height);
        if (origin != old) {
            const VqPoint set = SetScrollOrigin(origin);
            if (!alive())
                return;
            redrawAll = set != old;
        }
    }
    UpdateScrollRanges(0);
    if (redrawAll && alive())
        InvalidateView(1);
}

VqPoint foDocument::SetScrollOrigin(const VqPoint& requested) {
    VqPoint origin = requested;
    VqWindow* window = GetWindow(0);
    if (VqKitText* main = GetMainText()) {
        VqPoint size;
        GetSize(size);
        const VqRect view = window ? window->RawBounds() : VqRect();
        const int32_t maxX = std::max(0, Saturate(static_cast<int64_t>(size.x) - view.Width()));
        const int32_t maxY = std::max(0, Saturate(static_cast<int64_t>(size.y) - view.Height()));
        origin.x = std::max(0, std::min(origin.x, maxX));
        origin.y = std::max(0, std::min(origin.y, maxY));
        if (const KitRef object = main->GetKitObject()) {
            main->ApplyVisibleArea();
            origin = SetKitScroll(object, origin);
        }
    }
    if (window)
        window->SetOrigin(origin);
    DocumentAlive alive(this);
    SyncContainerTexts();
    if (alive())
        UpdateScrollRanges(0);
    return origin;
}

void foDocument::ScrollTo(int32_t unit, int32_t dx, int32_t dy) {
    VqWindow* window = GetWindow(1);
    const VqPoint amount = ScrollPixels(GetMainText(), *window, unit, dx, dy);
    const VqPoint old = window->GetOrigin();
    VqPoint requested(Saturate(static_cast<int64_t>(old.x) - amount.x),
                      Saturate(static_cast<int64_t>(old.y) - amount.y));
    DocumentAlive alive(this);
    if (NotifyHost(kEventScrollRequest, &requested) != 0 || !alive())
        return;
    HideCaretJanitor hideCaret(this);
    const VqPoint set = SetScrollOrigin(requested);
    if (!alive() || set == old)
        return;
    window->Scroll(old - set, 1, nullptr, nullptr);
}

void foDocument::ScrollTextIntoView(int32_t offset, int32_t h, int32_t v) {
    VqKitText* main = GetMainText();
    if (!main)
        return;
    const KitRef object = main->GetKitObject();
    if (!object)
        return;
    const VqPoint before = main->GetScrollPosition();
    pgScrollToView(object, offset, h, v, 1, 0);
    const VqPoint after = main->GetScrollPosition();
    if (after == before)
        return;
    // The document scrolls as a whole: the kit goes back and the window scrolls it along.
    SetKitScroll(object, before);
    ScrollTo(3, before.x - after.x, before.y - after.y);
}

void foDocument::UpdateScrollRanges(int32_t scrollCaret) {
    VqKitText* main = GetMainText();
    if (main && main->GetKitObject())
        main->UpdateScrollRanges(scrollCaret);
}

void foDocument::InvalidateView(int32_t all) {
    VqWindow* window = GetWindow(0);
    if (!window)
        return;
    if (all) {
        DocumentAlive alive(this);
        UpdateScrollRanges(0);
        if (!alive())
            return;
        window->InvalidateRect(nullptr, 0);
        // The whole view covers the redraw around the items that a held layout keeps waiting.
        redrawWaiting_ = false;
        return;
    }
    if (layoutHolds_ > 0) {
        redrawWaiting_ = true;
        return;
    }
    // The main text invalidates what it changes itself; the rest of the view and the items
    // of the containers are redrawn here.
    VqRegion region(window->Bounds());
    if (VqKitText* main = GetMainText()) {
        VqRegion text;
        main->GetRegion(text);
        region = region - main->RegionToWindow(text, *window);
    }
    VqItemListIterator children(GetChildList());
    for (VqItem* child = children.First(); child; child = children.Next()) {
        if (!dynamic_cast<foContainer*>(child))
            continue;
        VqItemListIterator items(child->GetChildList());
        for (VqItem* item = items.First(); item; item = items.Next()) {
            VqRect bounds;
            item->GetBounds(bounds);
            region.Unite(VqRegion(item->RectToWindow(bounds, *window)));
        }
    }
    window->InvalidateRegion(region, 0);
}

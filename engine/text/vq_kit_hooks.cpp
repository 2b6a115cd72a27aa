/*
 * Connects the text kit's hook table to the engine: InstallKitHooks writes the procedures into the
 * table, and the kit then calls them with its own object reference. The usual path goes from that
 * object through TextOf to the text and through DocumentOf to its document, which does the real
 * work; two hooks can also find the document by window. Bodies with work to do run inside Guarded,
 * which turns an exception into a count and a debugger line. That counter is the only state the
 * hooks share here.
 */
#include "vq_kit_hooks.h"

#include "fo_document.h"
#include "vq_engine_services.h"
#include "vq_kit_text.h"

#include <windows.h>
#undef GetClassInfo
#undef DrawText

#include <atomic>
#include <cstdlib>

namespace {

constexpr int32_t kUnitPages = 1;
constexpr int32_t kUnitLines = 2;

// The text behind a kit object (its back pointer), or null.
VqKitText* TextOf(KitRef object) {
    if (!object)
        return nullptr;
    // CreateTextObject stores the text's address in userItem only after pgNew has returned, so a
    // call from inside pgNew cannot find its text here yet.
    VqKitText::PgRecUser head(object, 0);
    return head.Get() ? reinterpret_cast<VqKitText*>(head->userItem) : nullptr;
}

// Passing null through lets callers chain the two lookups and test only the document.
foDocument* DocumentOf(VqKitText* text) {
    return text ? text->GetFoDocument() : nullptr;
}

// Relaxed order is enough because no other data is published through this count.
std::atomic<int32_t> gHookFailures{0};

// A return inside body leaves only the lambda, so the hook goes on after Guarded. Being noexcept,
// it would end the process if the handler itself threw.
template <class F> void Guarded(const char* what, F&& body) noexcept {
    try {
        body();
    } catch (...) {
        gHookFailures.fetch_add(1, std::memory_order_relaxed);
        OutputDebugStringA(what);
    }
}

void Resolution(KitRef object, intptr_t window, int32_t* value, bool horizontal) {
    Guarded("text kit: the resolution hook failed\n", [&] {
        if (!value)
            return;
        // The window is consulted only when the kit passes no object; an object whose text has no
        // document does not fall back to it. With no document found, *value keeps what the caller
        // put there.
        foDocument* document = nullptr;
        if (object) {
            document = DocumentOf(TextOf(object));
        } else if (VqEngineServices* services = FindEngineServices()) {
            document = services->DocumentFromWindow(reinterpret_cast<HWND>(window), 0);
        }
        if (document)
            *value = horizontal ? document->GetResolutionX() : document->GetResolutionY();
    });
}

// Magnitude 2 scrolls by pages, any other by lines.
int32_t ScrollUnit(int16_t amount) {
    // The sign plays no part: -2 gives pages like 2, while 3 gives lines. Zero gives lines too,
    // but the auto-scroll hook ignores the unit of an axis that does not move.
    return std::abs(static_cast<int32_t>(amount)) == 2 ? kUnitPages : kUnitLines;
}

int32_t ScrollDirection(int16_t amount) {
    return amount > 0 ? 1 : (amount < 0 ? -1 : 0);
}

} // namespace

int32_t KitHookFailureCount() {
    return gHookFailures.load(std::memory_order_relaxed);
}

void InstallKitHooks(KitGlobals* globals) {
    if (!globals)
        return;
    // The table is written in place, so a slot not named below keeps its value.
    KitHooks& hooks = globals->hooks;
    hooks.specialUnderline = KitHookSpecialUnderline;
    hooks.resolutionX = KitHookResolutionX;
    hooks.resolutionY = KitHookResolutionY;
    hooks.placeExclusion = KitHookPlaceExclusion;
    hooks.canWrap = KitHookCanWrap;
    hooks.autoScroll = KitHookAutoScroll;
    hooks.syncContainers = KitHookSyncContainers;
    hooks.none7 = KitHookNone7;
    hooks.drawPage = KitHookDrawPage;
    hooks.none4 = KitHookNone4;
    hooks.exclusionChanged = KitHookExclusionChanged;
}

void KitHookSpecialUnderline(KitRef object, const KitStyle* style, intptr_t, const KitRect* run) {
    Guarded("text kit: the special underline hook failed\n", [&] {
        if (!style || !run)
            return;
        // A back colour that converts to 0x010101 gets no band; the underline below is still
        // considered. The band is painted first so that the underline lies on top of it.
        const uint32_t color = pgColorToOS(&style->backColor);
        if (color != 0x010101) {
            KitGlobals* globals = nullptr;
            if (VqKitText::PgRecUser head(object, 0); head.Get())
                globals = head->globals;
            HDC dc = globals ? reinterpret_cast<HDC>(pgGetPlatformDevice(globals)) : nullptr;
            if (dc) {
                // The run's bottom serves as the baseline. With bottom 100, ascent 12, descent 3
                // and shift 4 the band runs from 84 to 99. The 64-bit v keeps these sums from
                // overflowing before the casts.
                const int64_t v = run->bottom;
                const int64_t top = v - style->ascent - style->shift;
                const int64_t bottom = v + style->descent - style->shift;
                const RECT band{run->left, static_cast<LONG>(top), run->right,
                                static_cast<LONG>(bottom)};
                if (HBRUSH brush = CreateSolidBrush(color)) {
                    FillRect(dc, &band, brush);
                    DeleteObject(brush);
                }
            }
        }
        // A nonzero reserved2 suppresses the underline whatever the bits say, and a nonzero
        // reserved1 adds 0x08. Only the low 16 bits decide whether anything is drawn, yet the
        // whole word is passed on.
        uint32_t bits = SpecialUnderline(style);
        if (style->reserved2 != 0)
            return;
        if (style->reserved1 != 0)
            bits |= 0x08;
        if ((bits & 0xFFFF) == 0)
            return;
        const KitPoint at{run->top, run->left};
        pgDrawSpecialUnderline(object, at, run->right - run->left + 1, style, bits);
    });
}

void KitHookResolutionX(KitRef object, intptr_t window, int32_t* value) {
    Resolution(object, window, value, true);
}

void KitHookResolutionY(KitRef object, intptr_t window, int32_t* value) {
    Resolution(object, window, value, false);
}

void KitHookAutoScroll(KitRef object, int16_t h, int16_t v, intptr_t a, intptr_t) {
    Guarded("text kit: the auto-scroll hook failed\n", [&] {
        VqKitText* text = TextOf(object);
        if (!text)
            return;
        // A text other than the main one scrolls through the kit's own procedure, and only
        // vertically: h is replaced by 0.
        if (!text->IsMainText()) {
            pgAutoScrollProc(object, 0, v, a, 0);
            return;
        }
        foDocument* document = DocumentOf(text);
        if (!document)
            return;
        const int32_t dx = ScrollDirection(h);
        const int32_t dy = ScrollDirection(v);
        if (dx == 0 && dy == 0)
            return;
        // One ScrollTo call carries one unit for both axes, so mixed units need two calls: h = 2
        // with v = -1 scrolls a page horizontally, then a line back vertically.
        const int32_t unitH = ScrollUnit(h);
        const int32_t unitV = ScrollUnit(v);
        if (dx == 0) {
            document->ScrollTo(unitV, 0, dy);
        } else if (dy == 0) {
            document->ScrollTo(unitH, dx, 0);
        } else if (unitH == unitV) {
            document->ScrollTo(unitH, dx, dy);
        } else {
            document->ScrollTo(unitH, dx, 0);
            document->ScrollTo(unitV, 0, dy);
        }
    });
}

void KitHookSyncContainers(KitRef, KitDevice* device) {
    // Without the device's document there is nothing to sync; an exception may not leave
    // through the kit.
    Guarded("text kit: the container sync hook failed\n", [&] {
        VqEngineServices* services = FindEngineServices();
        if (!device || !services)
            return;
        if (foDocument* document =
                services->DocumentFromWindow(reinterpret_cast<HWND>(device->window), 0))
            document->SyncContainerTexts();
    });
}

// The two empty hooks fill their slots with procedures that have no effect; nothing in them can
// throw, so they need no Guarded.
void KitHookNone7(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t) {}

void KitHookNone4(intptr_t, intptr_t, intptr_t, intptr_t) {}

void KitHookDrawPage(KitRef object, KitDevice* device, int32_t flags, const KitRect* page,
                     KitPoint point, intptr_t) {
    Guarded("text kit: the page hook failed\n", [&] {
        if ((flags & 0xFFFF) != 0 || !device || !page || !device->dc)
            return;
        VqKitText* text = TextOf(object);
        if (!text)
            return;
        // This temporary window wraps the kit's device context. It takes bounds and origin from
        // the document's window, when there is one, so that the background is placed as in that
        // window.
        VqWindow window(reinterpret_cast<HDC>(device->dc), 0);
        if (foDocument* document = DocumentOf(text)) {
            if (VqWindow* documentWindow = document->GetWindow(0)) {
                window.SetBounds(documentWindow->RawBounds());
                window.SetOrigin(documentWindow->GetOrigin());
            }
        }
        KitPoint scroll{0, 0};
        pgScrollPosition(object, &scroll);
        KitDrawRecord record;
        // The record points at a local window, so DrawPageBackground must not keep it after
        // returning.
        record.window = &window;
        record.rect = VqRect(page->left, page->top, page->right, page->bottom);
        record.point = VqPoint(point.h, point.v);
        const VqRect bounds = window.RawBounds();
        // Scrolling moves the offset the opposite way: bounds.left 20 with scroll.h 50 gives -30.
        record.offset = VqPoint(bounds.left - scroll.h, bounds.top - scroll.v);
        text->DrawPageBackground(record);
    });
}

void KitHookPlaceExclusion(KitRef object, KitExclusion* exclusion, void* record, intptr_t value,
                           void* pointer) {
    Guarded("text kit: the attached exclusion hook failed\n", [&] {
        VqKitText* text = TextOf(object);
        foDocument* document = DocumentOf(text);
        auto* adjust = static_cast<int32_t*>(pointer);
        // A hit test lays text out without moving what is anchored in it.
        if (!document || document->HasFlag(foDocument::kHitTesting) || !exclusion || !adjust)
            return;
        const auto* line = static_cast<const KitLine*>(record);
        // The rectangle is a copy, so a change made to it does not reach the kit's line. Without a
        // line it is a default rectangle, and the document also receives the null line.
        VqRect lineRect =
            line ? VqRect(line->rect.left, line->rect.top, line->rect.right, line->rect.bottom)
                 : VqRect();
        document->PlaceAttachedExclusionItem(text, exclusion, &lineRect,
                                             static_cast<int16_t>(value), adjust, line);
    });
}

int32_t KitHookCanWrap(KitRef object, intptr_t value) {
    // The answer changes only once the document's call has returned, so an exception leaves it at
    // 1 as well.
    int32_t answer = 1;
    Guarded("text kit: the wrap hook failed\n", [&] {
        VqKitText* text = TextOf(object);
        if (foDocument* document = DocumentOf(text))
            answer = document->CanWrapAroundExclusion(text, static_cast<int16_t>(value));
    });
    return answer;
}

void KitHookExclusionChanged(KitRef object, int32_t offset, int32_t delta) {
    Guarded("text kit: the text change hook failed\n", [&] {
        VqKitText* text = TextOf(object);
        // A null text gives a null document, so the test below covers both.
        foDocument* document = DocumentOf(text);
        // An archive pass rebuilds texts: their areas stay where the archive put them.
        if (document && !document->HasFlag(foDocument::kArchivePass))
            document->ExclusionTextChanged(text, offset, delta);
    });
}

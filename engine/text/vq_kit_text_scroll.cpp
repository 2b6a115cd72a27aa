// Selection extension and the main text's scroll-range report to the host.
#include "vq_kit_text.h"

#include "fo_document.h"

namespace {
constexpr int16_t kEventScrollRanges = 602;
} // namespace

void VqKitText::ExtendSelection(int32_t amount, int32_t redraw) {
    const KitRef object = GetKitObject();
    if (!object)
        return;
    // The kit redraws the main text itself; any other text is invalidated.
    const int kitRedraw = redraw && IsMainText();
    pgExtendSelection(object, amount, 0, static_cast<int16_t>(kitRedraw ? 1 : 0));
    if (redraw && !kitRedraw)
        Invalidate(1, nullptr);
}

int32_t VqKitText::UpdateScrollRanges(int32_t scrollCaret) {
    const int main = IsMainText();
    foDocument* document = GetFoDocument();
    if (!main || !document || document->IsPrinting())
        return main;
    int16_t unitX = 0;
    int16_t unitY = 0;
    KitRef object = 0;
    {
        RtfUser user(*this);
        object = user->kitObject;
        unitX = user->scrollUnitX;
        unitY = user->scrollUnitY;
    }
    if (scrollCaret && object && !pgNumSelections(object)) {
        // The host may take the scroll over and close the document meanwhile.
        VqItemRef self(this);
        document->ScrollTextIntoView(-1, unitX, unitY);
        if (!self.Get())
            return main;
    }
    int32_t values[4] = {0, 0, 0, 0};
    if (VqWindow* window = GetPaintWindow(0)) {
        const VqPoint origin = window->GetOrigin();
        values[0] = origin.x;
        values[1] = origin.y;
    } else if (object) {
        int16_t h = 0;
        int16_t v = 0;
        pgGetScrollValues(object, &h, &v);
        values[0] = h;
        values[1] = v;
    }
    // Measuring may report a cut size to the host, which may close the document meanwhile.
    VqItemRef documentAlive(document);
    document->GetLayoutSize(values[2], values[3]);
    if (!documentAlive.Get())
        return main;
    if (document->HasFlag(foDocument::kNoScrollEvents))
        return values[0];
    return document->NotifyHost(kEventScrollRanges, values);
}

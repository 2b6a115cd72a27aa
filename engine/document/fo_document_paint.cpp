// The engine document's painting: the full repaint, the background in the first pass, the main
// text in the second, invalidation of what the window shows and the visibility test.
//
// A document paints nothing of its own while it prints: the printed page has no background.
#include "fo_document.h"

#include "vq_display_origin.h"
#include "vq_engine_services.h"
#include "vq_gdi_guards.h"
#include "vq_image_tiler.h"
#include "vq_kit_text.h"
#include "vq_palette.h"

void foDocument::Repaint(VqWindow& window) {
    if (IsPrinting())
        return;
    SyncContainerTexts();
    HideCaretJanitor hideCaret(this);
    VqPalette* palette = GetEnginePalette();
    VqTempPalette enginePalette(window.GetDC(), palette ? palette->GetHandle() : nullptr);
    if (HasFlag(kNotPainted)) {
        // A document never painted gets its background over the whole window, whatever part
        // the paint was for; the rest of the window is due again for its content.
        const VqRect bounds = window.Bounds();
        VqRegion clip;
        if (window.GetClipRegion(clip)) {
            {
                VqWindow::TemporaryClip whole(window, VqRegion(bounds));
                DrawFirstPass(window, nullptr);
            }
            if (window.GetHandle())
                window.InvalidateRegion(VqRegion(bounds) - clip, 0);
        } else {
            DrawFirstPass(window, nullptr);
        }
        SetFlags(GetFlags() & ~kNotPainted);
    }
    VqItemUpdateInfo update;
    DrawReversed(window, &update);
    window.SetClipRect(window.Bounds());
}

void foDocument::DrawFirstPass(VqWindow& window, VqItemUpdateInfo*) {
    if (IsPrinting())
        return;
    VqPoint location;
    GetLocation(location);
    KitDrawRecord record;
    record.window = &window;
    record.rect = window.Bounds();
    record.offset = PointToWindow(location, window);
    DrawBackground(record);
}

void foDocument::DrawSecondPass(VqWindow& window, VqItemUpdateInfo* record) {
    VqKitText* main = GetMainText();
    if (record) {
        VqItem::DrawSecondPass(window, record);
        if (main)
            main->DrawReversed(window, record);
        return;
    }
    if (main)
        main->Draw(window);
    VqItem::DrawSecondPass(window, record);
}

void foDocument::DrawBackground(KitDrawRecord& record) {
    if (!record.window)
        return;
    VqRect rect = record.rect;
    rect.Intersect(record.window->Bounds());
    if (rect.Width() <= 0 || rect.Height() <= 0)
        return;
    if (VqImageTiler* image = GetImageTiler()) {
        VqDisplayOrigin origin(record.window->GetDC(), record.point);
        image->SetOrigin(record.offset);
        image->Draw(*record.window, rect);
        return;
    }
    FillSolidRect(record.window->GetDC(), rect, GetBackgroundColor(0));
}

void foDocument::Invalidate(int erase, const VqRect* rect) {
    if (HasFlag(kGoingAway))
        return;
    VqRect visible;
    if (!rect) {
        if (VqWindow* window = GetWindow(0)) {
            const VqRect bounds = window->RawBounds();
            visible = bounds + window->GetOrigin() - bounds.TopLeft();
        }
        rect = &visible;
    }
    VqItem::Invalidate(erase, rect);
}

int foDocument::IsVisible(VqWindow& window) {
    if (IsPrinting())
        return 1;
    VqRegion clip;
    if (!window.GetClipRegion(clip))
        return 1;
    const VqRect box = clip.GetBox();
    return box.left >= box.right && box.top >= box.bottom ? 0 : 1;
}

bool foDocument::PaintOffscreen(VqWindow& window) {
    VqEngineServices* services = FindEngineServices();
    return services && services->PaintDocumentOffscreen(this, window) != 0;
}

/*
 * Frames a container and reports the matching regions, while writing a line of text to a log for
 * each construction, draw, level change and dirty mark. DrawWithRegions paints through Draw and
 * then works out its regions from the same bounds, so the two must agree on the frame. The log
 * belongs to the caller and must outlive the tool; a null log turns logging off.
 */
#include "fake_draw_tool.h"

#include "fo_container.h"
#include "vq_gdi_guards.h"
#include "vq_region.h"
#include "vq_window.h"

#include <windows.h>

FakeDrawTool::FakeDrawTool(foContainer* container, int32_t toolClass, std::vector<std::string>* log)
    : foContainerDrawTool(container), toolClass(toolClass), log_(log) {
    ++liveCount;
    if (log_)
        log_->push_back("make " + std::to_string(toolClass) + " " + std::to_string(GetDrawLevel()));
}

FakeDrawTool::~FakeDrawTool() {
    --liveCount;
}

void FakeDrawTool::SetDrawLevel(int32_t level) {
    foContainerDrawTool::SetDrawLevel(level);
    if (log_)
        log_->push_back("level " + std::to_string(level));
}

void FakeDrawTool::Draw(VqWindow& window) {
    if (log_)
        log_->push_back("draw " + std::to_string(toolClass) + " " + std::to_string(GetDrawLevel()));
    // The log line comes first, so a draw at level 0 is recorded although it paints nothing.
    if (GetDrawLevel() == 0)
        return;
    foContainer* container = GetContainer();
    VqRect bounds;
    container->GetBounds(bounds);
    FrameSolidRect(window.GetDC(), container->RectToWindow(bounds, window), container->GetColor(1));
}

void FakeDrawTool::DrawWithRegions(VqWindow& window, VqRegion& frame, VqRegion& inside) {
    Draw(window);
    foContainer* container = GetContainer();
    VqRect bounds;
    container->GetBounds(bounds);
    const VqRect outer = container->RectToWindow(bounds, window);
    // At level 0 the frame region stays as the caller passed it, while the inside region is set at
    // either level.
    if (GetDrawLevel() != 0) {
        const VqRect inner(outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1);
        // An outer rectangle of 10, 10, 60, 40 has the inner one 11, 11, 59, 39; subtracting it
        // leaves a ring one pixel wide.
        frame = VqRegion(outer) - VqRegion(inner);
    }
    VqRect content;
    container->GetContentRect(bounds, content);
    VqRect contentOuter;
    // The qualified name calls VqItem's own version, bypassing any override in the container's
    // class.
    container->VqItem::GetOuterRect(content, contentOuter);
    inside = VqRegion(container->RectToWindow(contentOuter, window));
}

void FakeDrawTool::MarkDirty() {
    ++dirtyCount;
    if (log_)
        log_->push_back("dirty");
}

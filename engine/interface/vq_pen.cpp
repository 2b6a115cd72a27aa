/*
 * Creates GDI pens whose handles live as long as their objects, and draws lines that reach both
 * end points.
 */
#include "vq_pen.h"

#include "vq_container_style.h"
#include "vq_debug_report.h"
#include "vq_exception.h"
#include "vq_gdi_guards.h"

#include <windows.h>

VqPen::VqPen(int32_t code, int32_t width, uint32_t color)
    : code_(code), width_(width), color_(color), pen_(CreatePen(code - 1, width, color)) {
    if (!pen_)
        throw VqException();
}

VqPen::~VqPen() {
    if (!DeleteObject(pen_))
        VqDebugReport("VqPen: the pen could not be deleted");
}

void VqPen::DrawLine(HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
    VqGdiSelector pen(dc, pen_);
    VqBackgroundMode mode(dc, OPAQUE);
    MoveToEx(dc, x1, y1, nullptr);
    LineTo(dc, x2, y2);
    // LineTo leaves out its end point: from x 0 to 5 the first call paints 0 to 4, this one 5 to
    // 1.
    LineTo(dc, x1, y1);
}

// If a later pen throws, the members already built are destroyed and their handles deleted.
FramePens::FramePens(const ContainerStyle& style)
    : outline_(1, 1, style.foreColor), face_(1, 1, style.faceColor), back_(1, 1, style.backColor),
      highlight_(1, 1, style.highlightColor), shadow_(1, 1, style.shadowColor) {}

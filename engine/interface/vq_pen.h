// VqPen: one GDI pen owned for its lifetime, and FramePens, the five pens of one drawing call of
// a container draw tool. Threads: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"

#include <cstdint>

struct HDC__;
struct HPEN__;
struct ContainerStyle;

class VqPen : public VqExceptionAware {
public:
    // code: the GDI pen style plus 1 (1 solid). A pen that GDI refuses raises VqException.
    VqPen(int32_t code, int32_t width, uint32_t color);
    VqPen(const VqPen&) = delete;
    VqPen& operator=(const VqPen&) = delete;
    ~VqPen() override;

    // A line from (x1, y1) to (x2, y2) and back in an opaque background mode, so both end
    // pixels are painted; the device context's pen and background mode are restored.
    void DrawLine(HDC__* dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;

    int32_t GetCode() const { return code_; }
    int32_t GetWidth() const { return width_; }
    uint32_t GetColor() const { return color_; }
    HPEN__* GetHandle() const { return pen_; }

private:
    int32_t code_;
    int32_t width_;
    uint32_t color_;
    HPEN__* pen_;
};

// Solid pens of width 1 in the style's outline, face, back, highlight and shadow colours, made
// in that order and deleted in the reverse order.
class FramePens : public VqExceptionAware {
public:
    explicit FramePens(const ContainerStyle& style);
    FramePens(const FramePens&) = delete;
    FramePens& operator=(const FramePens&) = delete;
    ~FramePens() override = default;

    const VqPen& Outline() const { return outline_; }
    const VqPen& Face() const { return face_; }
    const VqPen& Back() const { return back_; }
    const VqPen& Highlight() const { return highlight_; }
    const VqPen& Shadow() const { return shadow_; }

private:
    VqPen outline_;
    VqPen face_;
    VqPen back_;
    VqPen highlight_;
    VqPen shadow_;
};

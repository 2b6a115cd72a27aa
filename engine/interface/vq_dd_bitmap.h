// VqDDBitmap: a device-dependent bitmap the object owns, made from a VqBitmap for fast repeated
// drawing, optionally through a transparency mask.
// Threads: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"
#include "vq_point.h"
#include "vq_rect.h"

#include <cstdint>

class VqBitmap;
class VqPalette;
class VqWindow;
struct HBITMAP__;

class VqDDBitmap : public VqExceptionAware {
public:
    // Takes ownership of the bitmap.
    explicit VqDDBitmap(HBITMAP__* bitmap) : bitmap_(bitmap) {}
    // A bitmap compatible with the window's device context (a monochrome one for a 1-bit DIB)
    // with the DIB drawn into it through the palette (the DIB's own when the palette has no
    // handle). A refused bitmap or draw raises VqException.
    VqDDBitmap(const VqBitmap& dib, VqWindow& window, const VqPalette& palette);
    // The same at another size: the DIB is first resized by the image player; when the player
    // gives no copy, VqException.
    VqDDBitmap(const VqBitmap& dib, VqWindow& window, VqPoint size, const VqPalette& palette);
    VqDDBitmap(const VqDDBitmap&) = delete;
    VqDDBitmap& operator=(const VqDDBitmap&) = delete;
    ~VqDDBitmap() override;

    HBITMAP__* GetHandle() const { return bitmap_; }
    // Hands the bitmap to the caller, who then owns it; a second call answers null.
    HBITMAP__* Detach() {
        HBITMAP__* bitmap = bitmap_;
        bitmap_ = nullptr;
        return bitmap;
    }
    // From GetObject; 0 when that fails.
    int32_t GetWidth() const;
    int32_t GetHeight() const;
    // Copies src to point + src top-left of the window's context; with a mask (monochrome, set
    // bits opaque) the mask is ANDed in first and the image ORed. Answers 1.
    int Draw(VqWindow& window, VqPoint point, const VqRect& src, const VqDDBitmap* mask,
             const VqPalette& palette) const;

private:
    void Make(const VqBitmap& dib, VqWindow& window, const VqPalette& palette);

    HBITMAP__* bitmap_ = nullptr;
};

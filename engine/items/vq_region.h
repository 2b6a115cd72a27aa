// VqRegion: the owner of one GDI region. Default and rectangle constructors make a region with
// CreateRectRgn; a copy is a new region the other is copied into (RGN_COPY); the destructor
// deletes the handle. The operators answer new regions and leave both operands as they are.
//
// GDI failures raise nothing: they leave a null or empty region, which every operation here
// treats as empty. Threads: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"
#include "vq_point.h"
#include "vq_rect.h"

struct HRGN__;

class VqRegion : public VqExceptionAware {
public:
    // An empty region.
    VqRegion();
    explicit VqRegion(const VqRect& rect);
    VqRegion(const VqRegion& other);
    VqRegion(VqRegion&& other) noexcept;
    // Copies other into this region.
    VqRegion& operator=(const VqRegion& other);
    VqRegion& operator=(VqRegion&& other) noexcept;
    // Slot 0.
    ~VqRegion() override;

    // The bounding rectangle (GetRgnBox); (0, 0, 0, 0) for an empty region.
    VqRect GetBox() const;
    // The region becomes the rectangle; the SetRectRgn result.
    int SetRect(const VqRect& rect);
    // The region becomes empty.
    void SetEmpty() { SetRect(VqRect()); }
    // Whether the bounding box is empty in both directions.
    bool IsEmpty() const { return GetBox().IsEmpty(); }
    // PtInRegion.
    int Contains(const VqPoint& point) const;

    // Intersection (RGN_AND).
    VqRegion operator&(const VqRegion& other) const;
    // This minus other (RGN_DIFF).
    VqRegion operator-(const VqRegion& other) const;
    // Moved by plus or minus the point.
    VqRegion operator+(const VqPoint& point) const;
    VqRegion operator-(const VqPoint& point) const;
    // In place: union (RGN_OR) with other; moved by the point.
    void Unite(const VqRegion& other);
    void Offset(const VqPoint& point);

    HRGN__* GetHandle() const { return handle_; }

private:
    HRGN__* handle_ = nullptr; // owned; null only after a refused creation or a move
};

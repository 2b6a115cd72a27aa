// FakeXrtItem: a test media item (class 0x1E81). It reports an image when the compressor
// library's type probe finds a BMP, GIF or JPEG in its stream 0, and has a fixed size of its
// own (defaultSize when made), which its stream never changes: its natural size is the size it
// has.
#pragma once

#include "vq_xrt_item.h"

class FakeXrtItem : public VqXrtItem {
public:
    static constexpr int32_t kClassId = 0x1E81;

    FakeXrtItem();
    FakeXrtItem(const FakeXrtItem& other);
    ~FakeXrtItem() override;

    VqObject* Clone() const override { return new FakeXrtItem(*this); }
    const ClassInfo& GetClassInfo() const override;
    int32_t HasImage(int32_t* known = nullptr) override;
    void FitToNaturalSize() override {}
    void GetNaturalSize(VqPoint& out) override { GetSize(out); }

    static inline int liveCount = 0;
    static inline VqPoint defaultSize{64, 48};
};

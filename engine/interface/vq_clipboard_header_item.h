// VqClipboardHeaderItem (class 0xF01): the item without content that heads a list of items
// copied to the engine clipboard or handed to a drag, so that a reader can tell the engine's own
// lists from other data. Its flag tells where it came from: 1 when the class factory made it
// (the list was read from an archive), 0 when the document made it for a copy. A clone copies
// the flag; archives never carry it.
// Threads: the user-interface thread.
#pragma once

#include "vq_item.h"

#include <cstdint>

class VqDWordArray;

class VqClipboardHeaderItem : public VqItem {
public:
    static constexpr int32_t kClassId = 0xF01;

    explicit VqClipboardHeaderItem(int32_t flag = 0) : flag_(flag) {}
    // The item part as VqItem copies it, and the flag.
    VqClipboardHeaderItem(const VqClipboardHeaderItem& other) = default;
    ~VqClipboardHeaderItem() override;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;
    // The engine's private format, as every item offers it.
    void GetClipboardFormats(VqDWordArray& formats) override;

    int32_t GetFlag() const { return flag_; }
    void SetFlag(int32_t flag) { flag_ = flag; }

private:
    int32_t flag_;
};

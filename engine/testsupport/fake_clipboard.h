// The engine clipboard for tests: FakeClipboard keeps clones of the items put on it, as the
// engine's does, without touching the Windows clipboard; FakeClipboardHeaderItem (test class
// 0x1FA5) stands for the header of a copied list and carries its flag.
#pragma once

#include "vq_clipboard.h"
#include "vq_item.h"

#include <cstdint>
#include <memory>

class VqItemList;

class FakeClipboardHeaderItem : public VqItem {
public:
    static constexpr int32_t kClassId = 0x1FA5;
    explicit FakeClipboardHeaderItem(int32_t flag = 0) : flag(flag) {}
    FakeClipboardHeaderItem(const FakeClipboardHeaderItem& other) = default;
    VqObject* Clone() const override { return new FakeClipboardHeaderItem(*this); }
    const ClassInfo& GetClassInfo() const override;

    int32_t flag;
};

class FakeClipboard : public VqClipboard {
public:
    FakeClipboard();
    ~FakeClipboard() override;
    // Clones of a non-empty list replace the items held; counts every call that did not raise.
    void PutItems(const VqItemList& items) override;
    // The items held (owned by the clipboard).
    VqItemList& Items() { return *items_; }
    // Deletes the items held.
    void Clear();

    int putCount = 0; // calls that did not raise

private:
    std::unique_ptr<VqItemList> items_;
};

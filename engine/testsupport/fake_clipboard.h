// The engine clipboard for tests: FakeClipboard keeps clones of the items put on it, as the
// engine's does, and stands for the Windows clipboard with the set of formats it offers: a put
// announces the private format, and a test may offer foreign data as prototype items, which
// each paste receives as new clones, as the engine makes new items from Windows data.
#pragma once

#include "vq_clipboard.h"

#include <cstdint>
#include <memory>
#include <set>

class VqItem;
class VqItemList;

class FakeClipboard : public VqClipboard {
public:
    static constexpr uint32_t kPrivateFormat = 0xC0DE;

    FakeClipboard();
    ~FakeClipboard() override;
    // Clones of a non-empty list replace the items held; the offered formats become the
    // private one alone (an empty list offers nothing). Counts every call that did not raise.
    void PutItems(const VqItemList& items) override;
    uint32_t GetPrivateFormat() override { return kPrivateFormat; }
    bool IsFormatAvailable(uint32_t format) override { return formats.count(format) != 0; }
    // With the private format offered: clones of the items held (null when none). Else clones
    // of the foreign prototypes (null when none). Counts the calls; failOnContents raises
    // VqClipboardException 9 instead, and emptyContents answers a list without items.
    VqItemList* GetContents() override;

    // The items held (owned by the clipboard).
    VqItemList& Items() { return *items_; }
    // Deletes the items held.
    void Clear() override;
    // The fake makes no items from Windows data.
    VqItem* CreateItemFromData(uint32_t, void*, uint32_t, uintptr_t) override { return nullptr; }
    // Offers a foreign item (the clipboard takes it over) and its Windows format, dropping the
    // private format as another program's copy does.
    void OfferForeign(VqItem* prototype, uint32_t format);
    // Deletes the foreign prototypes and offers nothing.
    void ClearForeign();

    int putCount = 0; // calls that did not raise
    int contentsCount = 0;
    int failOnContents = 0;
    int emptyContents = 0;
    std::set<uint32_t> formats; // what the Windows clipboard offers

protected:
    void AppendForeignItems() override {}

private:
    std::unique_ptr<VqItemList> items_;
    std::unique_ptr<VqItemList> foreign_;
};

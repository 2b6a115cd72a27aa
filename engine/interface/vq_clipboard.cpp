#include "vq_clipboard.h"

#include "vq_clipboard_block.h"
#include "vq_clipboard_routines.h"
#include "vq_dword_array.h"
#include "vq_exception.h"
#include "vq_handle_lock.h"
#include "vq_item.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_memory_stream.h"

#include <windows.h>

#include <cstring>
#include <exception>
#include <vector>

namespace {
// Whether the item offers the format on the clipboard.
bool Offers(VqItem& item, uint32_t format) {
    VqDWordArray formats;
    item.GetClipboardFormats(formats);
    for (size_t i = 0; i < formats.GetSize(); ++i) {
        if (formats.GetAt(i) == format)
            return true;
    }
    return false;
}

// How long an owner in another thread has to answer before the clipboard counts as unavailable.
constexpr UINT kOwnerAnswerMs = 5000;

// Data announced for delayed rendering is made by its owner inside GetClipboardData, which waits
// for the owner without a limit: an owner that stopped taking messages would hang the paste with
// it. Such an owner (no answer within the limit, or one the system already counts as hung)
// makes the clipboard unavailable (VqClipboardException 0).
void RequireAnsweringOwner() {
    HWND owner = GetClipboardOwner();
    if (!owner || GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId())
        return;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(owner, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, kOwnerAnswerMs, &answer) &&
        IsWindow(owner))
        throw VqClipboardException(0);
}

} // namespace

VqClipboardData::VqClipboardData(uint32_t format) : lock_(GetClipboardData(format), 1) {
    if (!lock_.Handle())
        return;
    size_ = GlobalSize(static_cast<HGLOBAL>(lock_.Handle()));
    if (size_ != 0)
        data_ = lock_.Lock();
}

VqClipboard::VqClipboard(const VqWindow& owner)
    : items_(std::make_unique<VqItemList>()), window_(owner.GetHandle()) {}

VqClipboard::~VqClipboard() {
    items_->DeleteAllItems();
}

void VqClipboard::Open() {
    if (openCount_++ != 0)
        return;
    if (!OpenClipboard(window_.GetHandle())) {
        openCount_ = 0;
        throw VqClipboardException(0);
    }
}

void VqClipboard::Close() noexcept {
    if (openCount_ <= 0)
        return;
    if (--openCount_ == 0)
        CloseClipboard();
}

int32_t VqClipboard::GetCount() {
    return static_cast<int32_t>(items_->GetCount());
}

bool VqClipboard::IsFormatAvailable(uint32_t format) {
    return format != 0 && IsClipboardFormatAvailable(format);
}

VqWindow VqClipboard::GetOwner() {
    return VqWindow(GetClipboardOwner());
}

void VqClipboard::Clear() {
    items_->DeleteAllItems();
}

void VqClipboard::PutItems(const VqItemList& items) {
    const VqClipboardOpen open(*this);
    // Cloned before anything changes: a failed clone leaves the list and the Windows clipboard
    // as they were.
    std::unique_ptr<VqItemList> clones;
    if (!items.IsEmpty())
        clones.reset(CloneItems(items));
    if (!EmptyClipboard())
        throw VqClipboardException(0);
    if (!clones)
        return;
    items_->DeleteAllItems();
    items_ = std::move(clones);
    VqItemListIterator it(items_.get());
    for (VqItem* item = it.First(); item; item = it.Next()) {
        VqDWordArray formats;
        item->GetClipboardFormats(formats);
        for (size_t i = 0; i < formats.GetSize(); ++i)
            SetClipboardData(formats.GetAt(i), nullptr);
    }
}

void VqClipboard::PutItem(VqItem* item) {
    VqItemList list;
    if (item)
        list.AddTail(item);
    PutItems(list);
}

void VqClipboard::RenderFormat(uint32_t format) {
    if (format == 0 || items_->IsEmpty())
        return;
    if (format == GetPrivateFormat()) {
        RenderPrivateFormat(format);
        return;
    }
    VqItemListIterator it(items_.get());
    for (VqItem* item = it.First(); item; item = it.Next()) {
        if (Offers(*item, format)) {
            item->RenderClipboardFormat(format);
            return;
        }
    }
}

void VqClipboard::RenderPrivateFormat(uint32_t format) {
    SetContainerGeometryFromBounds(*items_);
    const std::unique_ptr<VqMemoryStream> stream(SerializeSelectedItems(*items_));
    PutBytesOnClipboard(format, stream->Data(), stream->Length());
}

void VqClipboard::RenderAllFormats() {
    const VqClipboardOpen open(*this);
    // Another program emptied the clipboard since the formats were announced: they are not
    // ours to supply any more.
    if (GetClipboardOwner() != window_.GetHandle())
        return;
    // Listed first: supplying data while the list is walked would change it under the walk.
    std::vector<uint32_t> formats;
    for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format))
        formats.push_back(format);
    // One format that cannot be made must not cost the others; the first failure is still
    // reported once every format was tried.
    std::exception_ptr failure;
    for (uint32_t format : formats) {
        try {
            RenderFormat(format);
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

VqItemList* VqClipboard::GetContents() {
    const VqClipboardOpen open(*this);
    RequireAnsweringOwner();
    const uint32_t privateFormat = GetPrivateFormat();
    if (IsClipboardFormatAvailable(privateFormat)) {
        // The own list stands for the private format only while this engine's announcement is
        // still on the clipboard; after another engine copied, the archive is the truth.
        if (!items_->IsEmpty() && GetClipboardOwner() == window_.GetHandle())
            return CloneItems(*items_);
        items_->DeleteAllItems();
        ReadPrivateFormat(privateFormat);
    } else {
        items_->DeleteAllItems();
        try {
            AppendForeignItems();
        } catch (...) {
            items_->DeleteAllItems();
            throw;
        }
    }
    if (items_->IsEmpty())
        return nullptr;
    try {
        auto result = std::make_unique<VqItemList>();
        while (VqItem* item = items_->GetHead()) {
            result->AddTail(item);
            items_->Remove(item);
        }
        return result.release();
    } catch (...) {
        // The items are either in the own list or in the partial result, never in both.
        items_->DeleteAllItems();
        return nullptr;
    }
}

void VqClipboard::ReadPrivateFormat(uint32_t format) {
    const VqClipboardData block(format);
    if (!block.Data() || block.Size() > 0xFFFFFFFFu)
        return;
    VqMemoryStream stream(block.Data(), static_cast<uint32_t>(block.Size()), 0, VqStream::kRead);
    std::unique_ptr<VqItemList> read(DeserializeItemList(stream));
    if (!read)
        return;
    try {
        while (VqItem* item = read->GetHead()) {
            items_->AddTail(item);
            read->Remove(item);
        }
    } catch (...) {
        read->DeleteAllItems();
        items_->DeleteAllItems();
        throw;
    }
}

void VqClipboard::AppendItem(VqItem* item) {
    if (!item)
        throw VqClipboardException(9);
    std::unique_ptr<VqItem> owner(item);
    items_->AddTail(item);
    owner.release();
}

#include "vq_default_clipboard.h"

#include "vq_bitmap.h"
#include "vq_dd_bitmap.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_item_list.h"
#include "vq_memory_stream.h"
#include "vq_palette.h"
#include "vq_rtf_clipboard_format.h"
#include "vq_text.h"
#include "vq_xrt_item.h"
#include "xrtd_clipboard_format.h"
#include "xrtf_clipboard_format.h"

#include <windows.h>

#include <cstring>
#include <memory>

namespace {
// A new memory stream owning a copy of the bytes; its block comes from the foundation's heap
// functions, so no pasted item refers to memory that the Windows clipboard owns.
std::unique_ptr<VqMemoryStream> CopyBytes(const void* data, uint32_t size) {
    auto stream = std::make_unique<VqMemoryStream>(size, 0);
    if (size)
        stream->Write(data, size);
    stream->Seek(0);
    return stream;
}

// A new item with the stream at index 0 (the item takes it over).
template <typename Item>
std::unique_ptr<VqItem> WithStream(std::unique_ptr<Item> item,
                                   std::unique_ptr<VqMemoryStream> stream) {
    item->SetStream(stream.get(), 0);
    stream.release();
    return item;
}

std::unique_ptr<VqItem> NewMediaItem(std::unique_ptr<VqMemoryStream> stream) {
    return WithStream(std::unique_ptr<VqXrtItem>(GetEngineServices().NewFoXrtItem()),
                      std::move(stream));
}

std::unique_ptr<VqItem> NewText(std::unique_ptr<VqMemoryStream> stream, int32_t kind) {
    std::unique_ptr<VqItem> text = WithStream(std::make_unique<VqText>(), std::move(stream));
    static_cast<VqText*>(text.get())->SetContentKind(kind);
    return text;
}

// A picture of the clipboard's bitmap. Both handles are the clipboard's: the holders give them
// up on every path rather than deleting them.
std::unique_ptr<VqItem> NewPictureOfBitmap(HBITMAP bitmap, HPALETTE palette) {
    VqDDBitmap device(bitmap);
    VqPalette colours(palette);
    struct GiveUp {
        VqDDBitmap& device;
        VqPalette& colours;
        ~GiveUp() {
            device.Detach();
            colours.Detach();
        }
    } giveUp{device, colours};
    const VqBitmap dib(device, colours);
    const int32_t size = dib.GetDIBSize();
    if (size <= 0)
        throw VqClipboardException(9);
    return NewMediaItem(CopyBytes(dib.GetDIB(), static_cast<uint32_t>(size)));
}
} // namespace

VqDefaultClipboard::~VqDefaultClipboard() = default;

uint32_t VqDefaultClipboard::GetPrivateFormat() {
    return GetXrtdClipboardFormat();
}

VqItem* VqDefaultClipboard::CreateItemFromData(uint32_t format, void* data, uint32_t size,
                                               uintptr_t extra) {
    if (!data)
        return nullptr;
    if (format == GetRtfClipboardFormat() && format != 0)
        return NewText(CopyBytes(data, size), VqText::kRtf).release();
    switch (format) {
    case CF_TEXT:
    case CF_OEMTEXT: {
        // The text ends at its first zero byte, or at the end of the block without one.
        const void* end = std::memchr(data, 0, size);
        const auto length =
            end ? static_cast<uint32_t>(static_cast<const char*>(end) - static_cast<char*>(data))
                : size;
        return NewText(CopyBytes(data, length), VqText::kPlain).release();
    }
    case CF_BITMAP:
        return NewPictureOfBitmap(static_cast<HBITMAP>(data), reinterpret_cast<HPALETTE>(extra))
            .release();
    case CF_DIB: {
        const uint64_t dib = VqBitmap::PackedDibSize(data, size);
        if (dib == 0)
            throw VqClipboardException(9);
        return NewMediaItem(CopyBytes(data, static_cast<uint32_t>(dib))).release();
    }
    case CF_WAVE:
        return NewMediaItem(CopyBytes(data, size)).release();
    default:
        return nullptr;
    }
}

void VqDefaultClipboard::AppendForeignItems() {
    // The block's size bounds every read; a block no stream can hold is no data the engine reads.
    auto convert = [this](uint32_t format) {
        const VqClipboardData block(format);
        if (!block.Data() || block.Size() > 0xFFFFFFFFu)
            throw VqClipboardException(9);
        AppendItem(
            CreateItemFromData(format, block.Data(), static_cast<uint32_t>(block.Size()), 0));
    };

    const uint32_t xrtf = GetXrtfClipboardFormat();
    if (IsFormatAvailable(xrtf)) {
        const VqClipboardData block(xrtf);
        if (!block.Data() || block.Size() > 0xFFFFFFFFu)
            throw VqClipboardException(9);
        AppendItem(
            NewMediaItem(CopyBytes(block.Data(), static_cast<uint32_t>(block.Size()))).release());
    }
    if (IsFormatAvailable(CF_DIB)) {
        convert(CF_DIB);
    } else if (IsFormatAvailable(CF_BITMAP)) {
        HANDLE bitmap = GetClipboardData(CF_BITMAP);
        if (!bitmap)
            throw VqClipboardException(9);
        HANDLE palette = IsFormatAvailable(CF_PALETTE) ? GetClipboardData(CF_PALETTE) : nullptr;
        AppendItem(CreateItemFromData(CF_BITMAP, bitmap, 0, reinterpret_cast<uintptr_t>(palette)));
    }
    if (IsFormatAvailable(CF_WAVE))
        convert(CF_WAVE);
    const uint32_t rtf = GetRtfClipboardFormat();
    if (IsFormatAvailable(rtf))
        convert(rtf);
    else if (IsFormatAvailable(CF_TEXT))
        convert(CF_TEXT);
}

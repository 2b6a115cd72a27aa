// VqXrtItem's data: the format lists, the exported files (BMP, Standard MIDI File, WAV), the
// clipboard formats and the picture as a DIB or a screen bitmap.
#include "vq_xrt_item.h"

#include "vq_bitmap.h"
#include "vq_checked_alloc.h"
#include "vq_clipboard_block.h"
#include "vq_compressor_library.h"
#include "vq_dd_bitmap.h"
#include "vq_dword_array.h"
#include "vq_exception.h"
#include "vq_memory_stream.h"
#include "vq_palette.h"
#include "vq_stream.h"
#include "vq_temp_stream_attacher.h"
#include "vq_xrt_player_entry.h"
#include "xrtf_clipboard_format.h"

#include <windows.h>

#include <cstring>
#include <limits>
#include <memory>

namespace {
constexpr uint16_t kFormatXrt = 3;
constexpr uint16_t kFormatXrtPicture = 4;
constexpr uint16_t kFormatXrtSound = 5;
constexpr uint16_t kFormatXrtMidi = 6;
constexpr uint16_t kFormatXrtFlag10 = 7;
constexpr uint16_t kFormatBmp = 10;
constexpr uint16_t kFormatWav = 17;
constexpr uint16_t kFormatMidi = 29;
constexpr uint32_t kBmpFileHeader = 14;

// Holds an entry with one reference; releasing it destroys an entry nothing else keeps.
struct EntryHold {
    VqXrtPlayerEntry* entry;
    // The entry is new and nobody holds it yet, so the hold takes the first reference and Release
    // in the destructor is what ends it on each way out, exceptions included.
    explicit EntryHold(VqXrtPlayerEntry* e) : entry(e) { entry->AddRef(); }
    ~EntryHold() { entry->Release(); }
    EntryHold(const EntryHold&) = delete;
    EntryHold& operator=(const EntryHold&) = delete;
};

// A global block that is freed unless released.
struct GlobalHold {
    HGLOBAL block = nullptr;
    ~GlobalHold() {
        if (block)
            GlobalFree(block);
    }
    HGLOBAL Release() {
        HGLOBAL b = block;
        block = nullptr;
        return b;
    }
};

// The stream's bytes mapped as one block; a stream beyond 2 GB is refused.
int32_t CheckedLength(VqStream& stream) {
    const uint32_t length = stream.Length();
    // The library and the clipboard helpers here work with a signed 32-bit length, so 2147483647
    // bytes still pass and 2147483648 throw.
    if (length > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
        throw VqStreamException();
    return static_cast<int32_t>(length);
}

// The compressor library's export of data to the target, as a new memory stream; null when
// the library refuses.
VqStream* ExportStream(VqStream& source, int32_t target, const void* params) {
    const int32_t length = CheckedLength(source);
    // An empty stream is answered with null before anything is mapped or opened.
    if (length == 0)
        return nullptr;
    VqStream::Buffer whole(&source, 0xFFFFFFFFu, 0);
    const VqCompressorLibrary& library = GetCompressorLibrary();
    VqmHandle handle = nullptr;
    // A failed open may still have filled in the handle, so it is closed by hand here; the closing
    // guard below exists only once the open has succeeded.
    if (library.OpenExport(&handle, whole.GetData(1), length, target, params) != 0) {
        if (handle)
            library.Close(handle);
        return nullptr;
    }
    struct CloseHandle {
        const VqCompressorLibrary& library;
        VqmHandle handle;
        ~CloseHandle() { library.Close(handle); }
    } close{library, handle};
    // The guards from here on are undone in reverse order: the block is unlocked, then freed, then
    // the library handle is closed, and the mapped source bytes go last. Moving a declaration
    // changes that order.
    void* global = nullptr;
    int32_t size = 0;
    if (library.Export(handle, &global, &size) != 0 || !global)
        return nullptr;
    GlobalHold hold;
    hold.block = static_cast<HGLOBAL>(global);
    const SIZE_T held = GlobalSize(hold.block);
    // The reported size is checked against the block itself before anything is copied. GlobalSize
    // gives 0 for a block it cannot measure, so a positive size is then refused as well.
    if (size < 0 || static_cast<SIZE_T>(size) > held)
        return nullptr;
    const void* bytes = GlobalLock(hold.block);
    if (!bytes)
        return nullptr;
    struct Unlock {
        HGLOBAL block;
        ~Unlock() { GlobalUnlock(block); }
    } unlock{hold.block};
    auto stream = std::make_unique<VqMemoryStream>(static_cast<uint32_t>(size), 0);
    stream->Write(bytes, static_cast<uint32_t>(size));
    // Writing left the position at the end; the caller gets the stream rewound to its first byte.
    stream->Seek(0);
    return stream.release();
}

// The whole stream on the open clipboard as format.
void PutStreamOnClipboard(uint32_t format, VqStream& stream) {
    const int32_t length = CheckedLength(stream);
    if (length == 0) {
        PutBytesOnClipboard(format, nullptr, 0);
        return;
    }
    VqStream::Buffer whole(&stream, 0xFFFFFFFFu, 0);
    PutBytesOnClipboard(format, whole.GetData(1), static_cast<size_t>(length));
}

} // namespace

// ---- Formats ----

VqTList<uint16_t>* VqXrtItem::GetDataFormats() {
    if (!GetSharedStream(0, 0))
        return nullptr;
    auto formats = std::make_unique<VqTList<uint16_t>>();
    auto add = [&formats](uint16_t code) {
        auto value = std::make_unique<uint16_t>(code);
        // The number stays owned here until Append has returned, so an append that throws does not
        // leak it.
        formats->Append(value.get());
        value.release();
    };
    // The list holds pointers to separately allocated numbers. If a later step throws, this guard
    // frees them while the list still exists, since it is declared after the list and so runs
    // first.
    struct FreeOnFailure {
        std::unique_ptr<VqTList<uint16_t>>& list;
        bool done = false;
        ~FreeOnFailure() {
            if (!done && list) {
                while (!list->IsEmpty())
                    delete list->RemoveFirst();
            }
        }
    } guard{formats};
    // The stored format comes first, then its narrower variants, then the exported ones. A stored
    // format of 3 with picture and sound, without flag 10, gives 3, 4, 5, 10, 17; with flag 10 and
    // a picture it gives 3, 7, 10.
    const uint16_t stored = GetStoredFormat();
    add(stored);
    const bool flag10 = HasFlag10() != 0;
    if (stored == kFormatXrt) {
        if (flag10) {
            add(kFormatXrtFlag10);
        } else {
            if (HasImage())
                add(kFormatXrtPicture);
            if (HasMidi())
                add(kFormatXrtMidi);
            if (HasSound())
                add(kFormatXrtSound);
        }
    }
    if (HasImage())
        add(kFormatBmp);
    if (HasSound() && !flag10)
        add(kFormatWav);
    if (HasMidi() && !flag10)
        add(kFormatMidi);
    guard.done = true;
    return formats.release();
}

VqStream* VqXrtItem::GetDataStream(uint16_t format) {
    // Formats 4 to 7 are only narrower names for the same bytes, so a request for one of them is
    // served as format 3.
    if (format >= kFormatXrtPicture && format <= kFormatXrtFlag10)
        format = kFormatXrt;
    if (VqStream* own = VqItem::GetDataStream(format))
        return own;
    if (format == kFormatXrt && GetStoredFormat() == kFormatXrt)
        return GetStream(0, 0);
    VqStream* stream = GetStream(0, 0);
    if (!stream)
        return nullptr;
    switch (format) {
    case kFormatBmp: {
        std::unique_ptr<VqBitmap> picture(GetPicture());
        if (!picture)
            return nullptr;
        const auto* info = picture->GetDIB();
        const uint32_t size = static_cast<uint32_t>(picture->GetDIBSize());
        // The distance from the info header to the pixels covers the header and the colour table.
        // With a 40-byte header and 256 four-byte colours it is 1064, so the file's pixel offset
        // below becomes 1078.
        const uint32_t toBits =
            static_cast<uint32_t>(picture->GetBits() - reinterpret_cast<const uint8_t*>(info));
        uint8_t header[kBmpFileHeader] = {'B', 'M'};
        const uint32_t fileSize = size + kBmpFileHeader;
        const uint32_t offset = kBmpFileHeader + toBits;
        // Both numbers are written low byte first, as the BMP format wants: the file size at bytes
        // 2 to 5 and the pixel offset at 10 to 13. Bytes 6 to 9 stay zero.
        for (int i = 0; i < 4; ++i) {
            header[2 + i] = static_cast<uint8_t>(fileSize >> (8 * i));
            header[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
        }
        auto file = std::make_unique<VqMemoryStream>(fileSize, 0);
        file->Write(header, kBmpFileHeader);
        file->Write(info, size);
        file->Seek(0);
        return file.release();
    }
    case kFormatMidi:
        return ExportStream(*stream, VQM_TYPE_MIDI, nullptr);
    case kFormatWav: {
        VqmWaveExportParams params{};
        params.size = sizeof params;
        params.bitsPerSample = 8;
        params.samplesPerSecond = 11025;
        return ExportStream(*stream, VQM_TYPE_WAV, &params);
    }
    default:
        return nullptr;
    }
}

// ---- Clipboard ----

void VqXrtItem::GetClipboardFormats(VqDWordArray& formats) {
    VqItem::GetClipboardFormats(formats);
    // Putting at the index equal to the current size appends, so the formats of the base class
    // keep their places in front.
    auto add = [&formats](uint32_t format) { formats.PutAt(formats.GetSize(), format); };
    if (HasImage()) {
        if (GetStoredFormat() == kFormatXrt)
            add(GetXrtfClipboardFormat());
        add(CF_BITMAP);
        add(CF_DIB);
    }
    if (HasSound())
        add(CF_WAVE);
}

int VqXrtItem::RenderClipboardFormat(uint32_t format) {
    // The test for zero keeps a format of 0 from matching when the registered format is itself 0.
    if (format == GetXrtfClipboardFormat() && format != 0) {
        VqStream* stream = GetDataStream(kFormatXrt);
        if (!stream)
            return 0;
        VqTempStreamAttacher hold(stream);
        PutStreamOnClipboard(format, *stream);
        return 1;
    }
    switch (format) {
    case CF_BITMAP: {
        VqPalette* palette = nullptr;
        HBITMAP bitmap = GetPictureDDB(&palette);
        // Detach below takes only the GDI handle out for the clipboard; the palette object itself
        // is still deleted here on return.
        std::unique_ptr<VqPalette> keep(palette);
        if (!bitmap)
            return 0;
        HPALETTE handle = palette ? palette->Detach() : nullptr;
        if (handle) {
            try {
                PutOnClipboard(CF_PALETTE, handle);
            } catch (...) {
                // The bitmap has not been handed to the clipboard yet, so it is still ours to
                // delete when placing the palette throws.
                DeleteObject(bitmap);
                throw;
            }
        }
        PutOnClipboard(CF_BITMAP, bitmap);
        return 1;
    }
    case CF_DIB: {
        std::unique_ptr<VqBitmap> picture(GetPicture());
        if (!picture)
            return 0;
        PutBytesOnClipboard(CF_DIB, picture->GetDIB(), static_cast<size_t>(picture->GetDIBSize()));
        return 1;
    }
    case CF_WAVE: {
        VqStream* wave = GetDataStream(kFormatWav);
        if (!wave)
            return 0;
        VqTempStreamAttacher hold(wave);
        PutStreamOnClipboard(CF_WAVE, *wave);
        return 1;
    }
    default:
        return VqItem::RenderClipboardFormat(format);
    }
}

// ---- The picture ----

VqBitmap* VqXrtItem::GetPicture() {
    if (!GetStream(0, 0))
        return nullptr;
    auto* entry = new VqXrtPlayerEntry(this, 0);
    // The constructor has already opened the entry at the item's size. The Open below closes that
    // handle and starts again with the grab values, so only the second setup counts.
    EntryHold hold(entry);
    VqPoint size;
    GetSize(size);
    PlayerSetup setup;
    VqXrtPlayerEntry::InitPlayerSetup(setup, 0, size);
    setup.grab[0] = setup.grab[1] = setup.grab[2] = 255;
    entry->Open(setup);
    if (entry->HasFailed())
        return nullptr;
    // Prepare takes the present length as the whole stream and feeds it; only then can the pump
    // inside GetReport bring a frame.
    entry->Prepare(1);
    const PlayerReport& report = entry->GetReport(1);
    if (!report.pictureAvailable)
        return nullptr;
    // Taking the image ends the entry's ownership of it, so the picture outlives the entry, which
    // the hold releases on return. The caller deletes it.
    return entry->TakeImage();
}

HBITMAP VqXrtItem::GetPictureDDB(VqPalette** palette) {
    // Cleared first, so the caller finds null on every path that yields no bitmap. A missing
    // picture returns null, while a GDI failure throws.
    if (palette)
        *palette = nullptr;
    std::unique_ptr<VqBitmap> picture(GetPicture());
    if (!picture)
        return nullptr;
    std::unique_ptr<VqPalette> own(picture->GetPalette());
    HDC dc = GetDC(nullptr);
    if (!dc)
        throw VqException();
    struct Release {
        HDC dc;
        ~Release() { ReleaseDC(nullptr, dc); }
    } release{dc};
    HPALETTE old = nullptr;
    if (own->GetHandle()) {
        // CreateDIBitmap with CBM_INIT translates the colours through the palette of the device
        // context, so the palette has to be selected and realized before the bitmap is made.
        old = SelectPalette(dc, own->GetHandle(), TRUE);
        RealizePalette(dc);
    }
    const auto* info = picture->GetDIB();
    HBITMAP bitmap =
        CreateDIBitmap(dc, &info->bmiHeader, CBM_INIT, picture->GetBits(), info, DIB_RGB_COLORS);
    // The old palette goes back before the context is released and before our own palette can be
    // deleted, because a selected palette must not be deleted.
    if (old)
        SelectPalette(dc, old, TRUE);
    if (!bitmap)
        throw VqException();
    if (palette)
        *palette = own.release();
    return bitmap;
}

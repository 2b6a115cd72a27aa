/*
 * Four message handlers, entered in the router by RegisterTransferServices, scale a BMP file to a
 * thumbnail, let the user choose a file, answer the line speed setting and log raw bytes in hex.
 * Each handler compares the low 16 bits of the message with its own number and, when they differ,
 * answers 0 with status untouched. On a match it sets status to 1 before it checks its arguments,
 * so a 0 answer can also come with status 1, as for a null path. The chooser handler works through
 * g_chooser, which SetFileChooser swaps.
 */
#include "transfer_services.h"

#include "builtins.h"
#include "core_log.h"
#include "kezcore.h"
#include "service_link.h"
#include "tool_router.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace kezcore {
namespace {

constexpr int kThumbSide = 64;
constexpr size_t kMaxShownRaw = 480;
constexpr long kMaxBmpFile = 64 << 20;

// GetOpenFileNameA reads path as the initial file name, so it is emptied first. Cancelling and a
// failed dialog both answer 0.
int ChooseWithDialog(HWND owner, const char* title, char* path) {
    OPENFILENAMEA request = {};
    request.lStructSize = sizeof request;
    request.hwndOwner = owner;
    request.lpstrFile = path;
    request.nMaxFile = MAX_PATH;
    request.lpstrTitle = title;
    request.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
    path[0] = 0;
    return GetOpenFileNameA(&request) ? 1 : 0;
}

const FileChooserSeam kDialogChooser = {ChooseWithDialog};
// Never null, since SetFileChooser puts the dialog back when given null; ChooserService therefore
// calls through it unchecked.
const FileChooserSeam* g_chooser = &kDialogChooser;

// The bytes of a BMP file, a 24-bit bottom-up picture of at most 64 × 64 keeping the aspect.
void* Thumbnail(const char* path) {
    const long size = KezGetFileSize(path);
    // 54 bytes are the 14-byte file header plus the 40-byte info header. The upper limit of 64 MiB
    // is tested before the picture is loaded into memory.
    if (size < 54 || size > kMaxBmpFile)
        return nullptr;
    HBITMAP source = static_cast<HBITMAP>(
        LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
    if (source == nullptr)
        return nullptr;
    BITMAP info = {};
    // If this fails, info stays zero, the size test below is false and source is still deleted on
    // the way out.
    GetObjectA(source, sizeof info, &info);
    void* block = nullptr;
    if (info.bmWidth > 0 && info.bmHeight > 0) {
        // The longer side becomes 64 and the other is scaled and rounded down: 640 × 480 gives 64
        // × 48. A 1000 × 5 picture would give height 0, so 1 is the minimum. The product is 64-bit
        // so that a large side cannot overflow it.
        int width = kThumbSide;
        int height = kThumbSide;
        if (info.bmWidth >= info.bmHeight)
            height =
                std::max(1, static_cast<int>(int64_t{kThumbSide} * info.bmHeight / info.bmWidth));
        else
            width =
                std::max(1, static_cast<int>(int64_t{kThumbSide} * info.bmWidth / info.bmHeight));
        // A picture that already fits keeps its size and is not enlarged: 20 × 10 stays so instead
        // of becoming 64 × 32.
        if (info.bmWidth <= kThumbSide && info.bmHeight <= kThumbSide) {
            width = info.bmWidth;
            height = info.bmHeight;
        }
        BITMAPINFOHEADER header = {};
        header.biSize = sizeof header;
        header.biWidth = width;
        // A positive height makes the rows bottom-up.
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = 24;
        header.biCompression = BI_RGB;
        // BMP rows are padded to a multiple of four bytes: a width of 50 needs 150 bytes and gets
        // 152.
        const DWORD stride = (static_cast<DWORD>(width) * 3 + 3) & ~3u;
        header.biSizeImage = stride * static_cast<DWORD>(height);
        void* bits = nullptr;
        HDC screen = GetDC(nullptr);
        HDC from = CreateCompatibleDC(screen);
        HDC to = CreateCompatibleDC(screen);
        // A bare info header is enough here because a 24-bit BI_RGB picture has no colour table to
        // read after it.
        HBITMAP target = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                          DIB_RGB_COLORS, &bits, nullptr, 0);
        if (from != nullptr && to != nullptr && target != nullptr && bits != nullptr) {
            HGDIOBJ oldFrom = SelectObject(from, source);
            HGDIOBJ oldTo = SelectObject(to, target);
            SetStretchBltMode(to, HALFTONE);
            StretchBlt(to, 0, 0, width, height, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
            // GDI may batch drawing calls, so they must be finished before bits is read directly
            // below.
            GdiFlush();
            // Both bitmaps must leave their device contexts before they are deleted.
            SelectObject(from, oldFrom);
            SelectObject(to, oldTo);
            BITMAPFILEHEADER file = {};
            file.bfType = 0x4D42;
            // The pixels follow the two headers directly, at offset 54. For 64 × 48 the stride is
            // 192, the pixels take 9216 bytes and the file 9270.
            file.bfOffBits = sizeof file + sizeof header;
            file.bfSize = file.bfOffBits + header.biSizeImage;
            block = TagAlloc("thumb", file.bfSize, 0);
            if (block != nullptr) {
                auto* out = static_cast<uint8_t*>(block);
                std::memcpy(out, &file, sizeof file);
                std::memcpy(out + sizeof file, &header, sizeof header);
                std::memcpy(out + file.bfOffBits, bits, header.biSizeImage);
            }
        }
        if (target != nullptr)
            DeleteObject(target);
        if (from != nullptr)
            DeleteDC(from);
        if (to != nullptr)
            DeleteDC(to);
        ReleaseDC(nullptr, screen);
    }
    DeleteObject(source);
    return block;
}

std::string Hex(const uint8_t* bytes, size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

intptr_t ThumbService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    if ((message & 0xFFFF) != 290)
        return 0;
    *status = 1;
    const auto* path = reinterpret_cast<const char*>(args[0]);
    const auto* letters = reinterpret_cast<const char*>(args[2]);
    // The size in args[1] is only logged, as Thumbnail measures the file itself; at most eight
    // characters of letters are shown.
    LogLine("THUMB", "%lld %.8s", static_cast<long long>(args[1]),
            letters != nullptr ? letters : "");
    return path != nullptr ? reinterpret_cast<intptr_t>(Thumbnail(path)) : 0;
}

intptr_t ChooserService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    if ((message & 0xFFFF) != 64)
        return 0;
    *status = 1;
    auto* path = reinterpret_cast<char*>(args[0]);
    if (path == nullptr)
        return 0;
    path[0] = 0;
    SharedInfoBlock* block = ClientBlock();
    const int chosen = g_chooser->choose(block != nullptr ? block->frameWindow : nullptr,
                                         reinterpret_cast<const char*>(args[1]), path);
    // Whatever the chooser wrote, the text now ends inside the buffer before it is logged.
    path[MAX_PATH - 1] = 0;
    LogLine("CHOOSE", "%s", chosen ? path : "(cancelled)");
    // A chooser that reports success but leaves the path empty counts as cancelled.
    return chosen && path[0] != 0 ? 1 : 0;
}

intptr_t SpeedService(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    if ((message & 0xFFFF) != 17)
        return 0;
    *status = 1;
    return KezGetPrivateProfileInt("wkez", "LineSpeed", 28800, nullptr);
}

intptr_t RawService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    if ((message & 0xFFFF) != 6)
        return 0;
    *status = 1;
    const auto* data = reinterpret_cast<const uint8_t*>(args[0]);
    const auto length = static_cast<size_t>(args[1]);
    // Lengths from 0 to 65535 are taken. A length of 0 still logs a line, calls the callback and
    // answers 1.
    if (data == nullptr || args[1] < 0 || length > 0xFFFF)
        return 0;
    std::string text = Hex(data, std::min(length, kMaxShownRaw));
    // For 500 bytes the log shows 960 hex digits and then " +20".
    if (length > kMaxShownRaw)
        text += " +" + std::to_string(length - kMaxShownRaw);
    LogLine("RAW", "%s", text.c_str());
    if (args[2] != 0) {
        const auto callback = reinterpret_cast<RawSentCallback>(args[2]);
        const intptr_t value = args[3];
        // The lambda holds copies of callback and value, so it does not need args after this
        // handler has returned.
        RunLater(0, [callback, value] { callback(value); });
    }
    return 1;
}

} // namespace

void SetFileChooser(const FileChooserSeam* seam) {
    g_chooser = seam != nullptr ? seam : &kDialogChooser;
}

void RegisterTransferServices() {
    // The web services register another handler under id 8, so ChooserService must leave status
    // alone for messages other than 64.
    Router().Register(TOOL_KIND_MESSAGE, 1, ThumbService, nullptr, 0, false);
    Router().Register(TOOL_KIND_MESSAGE, 8, ChooserService, nullptr, 0, false);
    Router().Register(TOOL_KIND_MESSAGE, 34, SpeedService, nullptr, 0, false);
    Router().Register(TOOL_KIND_MESSAGE, 35, RawService, nullptr, 0, false);
}

void UnregisterTransferServices() {
    Router().Unregister(TOOL_KIND_MESSAGE, 1, ThumbService);
    Router().Unregister(TOOL_KIND_MESSAGE, 8, ChooserService);
    Router().Unregister(TOOL_KIND_MESSAGE, 34, SpeedService);
    Router().Unregister(TOOL_KIND_MESSAGE, 35, RawService);
}

} // namespace kezcore

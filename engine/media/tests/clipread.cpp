// clipread FOLDER: reads the media formats from the clipboard in a process of its own and leaves
// them as files in FOLDER: xrtf.bin (the "XRTf" bytes), dib.bmp (CF_DIB with a file header),
// bitmap.bmp (CF_BITMAP read back through CF_PALETTE as a 24-bit DIB) and wave.wav (CF_WAVE).
// Exit code: 0 when all four were there, else the number of missing formats (10 when the
// clipboard could not be opened).
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {
bool WriteFile(const std::string& path, const void* data, size_t length) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool ok = std::fwrite(data, 1, length, file) == length;
    return std::fclose(file) == 0 && ok;
}

bool SaveGlobal(UINT format, const std::string& path) {
    HANDLE data = GetClipboardData(format);
    if (!data)
        return false;
    const SIZE_T size = GlobalSize(data);
    const void* bytes = GlobalLock(data);
    if (!bytes)
        return false;
    const bool ok = WriteFile(path, bytes, size);
    GlobalUnlock(data);
    return ok;
}

// A DIB as a .bmp file: 14-byte header, then the packed DIB.
bool SaveBmp(const std::string& path, const BITMAPINFOHEADER* header, size_t dibSize) {
    uint32_t colours = header->biClrUsed;
    if (!colours && header->biBitCount <= 8)
        colours = 1u << header->biBitCount;
    const uint32_t offset = 14 + header->biSize + colours * 4;
    std::vector<uint8_t> file(14);
    file[0] = 'B';
    file[1] = 'M';
    const uint32_t total = static_cast<uint32_t>(14 + dibSize);
    for (int i = 0; i < 4; ++i) {
        file[2 + i] = static_cast<uint8_t>(total >> (8 * i));
        file[10 + i] = static_cast<uint8_t>(offset >> (8 * i));
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(header);
    file.insert(file.end(), bytes, bytes + dibSize);
    return WriteFile(path, file.data(), file.size());
}

bool SaveDib(const std::string& path) {
    HANDLE data = GetClipboardData(CF_DIB);
    if (!data)
        return false;
    const SIZE_T size = GlobalSize(data);
    const auto* header = static_cast<const BITMAPINFOHEADER*>(GlobalLock(data));
    if (!header)
        return false;
    const bool ok = size >= sizeof(BITMAPINFOHEADER) && SaveBmp(path, header, size);
    GlobalUnlock(data);
    return ok;
}

bool SaveBitmap(const std::string& path) {
    HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
    if (!bitmap)
        return false;
    BITMAP info{};
    if (!GetObjectA(bitmap, sizeof info, &info))
        return false;
    HDC dc = GetDC(nullptr);
    HPALETTE palette = static_cast<HPALETTE>(GetClipboardData(CF_PALETTE));
    HPALETTE old = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
    if (palette)
        RealizePalette(dc);
    const int rowBytes = ((info.bmWidth * 24 + 31) & ~31) / 8;
    std::vector<uint8_t> dib(sizeof(BITMAPINFOHEADER) +
                             static_cast<size_t>(rowBytes) * info.bmHeight);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(dib.data());
    header->biSize = sizeof(BITMAPINFOHEADER);
    header->biWidth = info.bmWidth;
    header->biHeight = info.bmHeight;
    header->biPlanes = 1;
    header->biBitCount = 24;
    header->biCompression = BI_RGB;
    const int lines = GetDIBits(dc, bitmap, 0, info.bmHeight, dib.data() + sizeof *header,
                                reinterpret_cast<BITMAPINFO*>(header), DIB_RGB_COLORS);
    if (old)
        SelectPalette(dc, old, FALSE);
    ReleaseDC(nullptr, dc);
    return lines == info.bmHeight && SaveBmp(path, header, dib.size());
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 10;
    const std::string folder = argv[1];
    bool open = false;
    // The writer may still hold the clipboard for a moment.
    for (int attempt = 0; attempt < 500 && !open; ++attempt) {
        open = OpenClipboard(nullptr) != 0;
        if (!open)
            Sleep(10);
    }
    if (!open)
        return 10;
    int missing = 0;
    const UINT xrtf = RegisterClipboardFormatA("XRTf");
    missing += SaveGlobal(xrtf, folder + "\\xrtf.bin") ? 0 : 1;
    missing += SaveDib(folder + "\\dib.bmp") ? 0 : 1;
    missing += SaveBitmap(folder + "\\bitmap.bmp") ? 0 : 1;
    missing += SaveGlobal(CF_WAVE, folder + "\\wave.wav") ? 0 : 1;
    CloseClipboard();
    return missing;
}

/*
 * Reads the fixed version of a file's version resource as dotted text and compares it with a
 * required one. CompareFileVersion passes ReadFixedVersion's text to CompareVersionText, so a file
 * that can't be read goes in as empty text.
 */
#include "file_versions.h"

#include "version_text.h"

#include <windows.h>

#include <cstdio>
#include <vector>

std::string ReadFixedVersion(const char* path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    // Zero means no version resource or no readable file; a block above 1 MiB is refused before
    // memory is taken for it.
    if (size == 0 || size > 1 << 20)
        return "";
    std::vector<uint8_t> block(size);
    if (!GetFileVersionInfoA(path, 0, size, block.data()))
        return "";
    // VerQueryValueA points info into block, so block must live until the text is written.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&info), &length) ||
        info == nullptr || length < sizeof(VS_FIXEDFILEINFO))
        return "";
    char text[64];
    std::snprintf(text, sizeof text, "%i.%i.%i.%i", HIWORD(info->dwFileVersionMS),
                  LOWORD(info->dwFileVersionMS), HIWORD(info->dwFileVersionLS),
                  LOWORD(info->dwFileVersionLS));
    return text;
}

int CompareFileVersion(const char* path, const char* required) {
    // Checked before the file is touched, so a missing file also counts as equal when nothing is
    // required.
    if (required == nullptr || required[0] == 0)
        return 0;
    return CompareVersionText(ReadFixedVersion(path).c_str(), required);
}

bool IsLoadedModule(const char* path) {
    return GetModuleHandleA(path) != nullptr;
}

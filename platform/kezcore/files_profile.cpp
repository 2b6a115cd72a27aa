// File exists, the client directory, the pre-start check and the profile integers.
#include "core_log.h"
#include "kezcore.h"

#include <climits>
#include <cstdio>
#include <cstring>

using namespace kezcore;

namespace {

// wkez.ini in the client directory, or the named file; a bare file name lies in the client
// directory too (Windows would look in its own directory).
void ProfilePath(const char* file, char* path, size_t size) {
    // The result is cut to size, and a null file is handled before the separator search because
    // strpbrk needs a real string.
    if (file == nullptr)
        file = "wkez.ini";
    // Any slash, backslash or colon makes the name count as a path, used as given: "a.ini" lands
    // in the client directory, while ".\a.ini" follows the process's current directory.
    if (std::strpbrk(file, "\\/:") == nullptr)
        std::snprintf(path, size, "%s\\%s", ClientDirectory(), file);
    else
        std::snprintf(path, size, "%s", file);
}

} // namespace

extern "C" const char* KezGetClientDirectory(void) {
    return ClientDirectory();
}

extern "C" int KezFileExists(const char* path) {
    if (path == nullptr || path[0] == 0)
        return 0;
    const DWORD attributes = GetFileAttributesA(path);
    // INVALID_FILE_ATTRIBUTES has every bit set, so it is compared as a whole; a folder answers 0
    // here.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

extern "C" int KezPreStartCheck(void) {
    const char* directory = ClientDirectory();
    if (directory[0] == 0) {
        LogLine("KEZCORE", "pre-start check failed: no client directory");
        return 0;
    }
    return 1;
}

// Parses a signed 32-bit decimal: optional blanks and sign, then digits; no digits gives 0;
// values beyond the range are clamped.
int ParseProfileInt(const char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    bool negative = false;
    // Either sign is consumed, but just '-' sets the flag.
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    long long value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text++ - '0');
        // The cap is applied after each digit, so a text of any length cannot overflow the 64-bit
        // value. It sits one above INT_MAX because the magnitude of INT_MIN is 2147483648:
        // "-99999999999" ends as -2147483648, and without the sign the check below brings it to
        // 2147483647.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

extern "C" int KezGetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                                       const char* file) {
    if (section == nullptr || key == nullptr)
        return defaultValue;
    char path[MAX_PATH];
    ProfilePath(file, path, sizeof path);
    char text[64];
    // This marker, given as the Windows default, tells a missing key from an empty one: a missing
    // key answers defaultValue, while "key=" goes to ParseProfileInt and gives 0. Trailing text is
    // ignored there, so "12abc" gives 12.
    const char kAbsent[] = "\x01";
    GetPrivateProfileStringA(section, key, kAbsent, text, sizeof text, path);
    if (std::strcmp(text, kAbsent) == 0)
        return defaultValue;
    return ParseProfileInt(text);
}

extern "C" int KezWritePrivateProfileInt(const char* section, const char* key, int value,
                                         const char* file) {
    if (section == nullptr || key == nullptr)
        return 0;
    char path[MAX_PATH];
    ProfilePath(file, path, sizeof path);
    // The longest value, "-2147483648", takes 11 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WritePrivateProfileStringA(section, key, text, path) ? 1 : 0;
}

extern "C" int KezGetProfileInt(const char* section, const char* key, int defaultValue) {
    return KezGetPrivateProfileInt(section, key, defaultValue, nullptr);
}

extern "C" int KezWriteProfileInt(const char* section, const char* key, int value) {
    return KezWritePrivateProfileInt(section, key, value, nullptr);
}

extern "C" int KezGetPrivateProfileString(const char* section, const char* key,
                                          const char* defaultText, char* buffer, int size,
                                          const char* file) {
    // A negative size would turn into a huge DWORD in the cast below.
    if (buffer == nullptr || size <= 0)
        return 0;
    char path[MAX_PATH];
    ProfilePath(file, path, sizeof path);
    // A null section or key is passed on, which makes Windows list the section names or the
    // section's keys, each ended by a null character.
    return static_cast<int>(GetPrivateProfileStringA(section, key,
                                                     defaultText != nullptr ? defaultText : "",
                                                     buffer, static_cast<DWORD>(size), path));
}

extern "C" int KezWritePrivateProfileString(const char* section, const char* key, const char* value,
                                            const char* file) {
    if (section == nullptr)
        return 0;
    char path[MAX_PATH];
    ProfilePath(file, path, sizeof path);
    // Unlike the integer version, null texts go through: Windows deletes the key for a null value
    // and the whole section for a null key.
    return WritePrivateProfileStringA(section, key, value, path) ? 1 : 0;
}

extern "C" int KezGetClientFilePath(char* buffer, const char* name) {
    if (buffer == nullptr)
        return 0;
    buffer[0] = 0;
    if (name == nullptr)
        return 0;
    // The path is built aside, so the caller's buffer holds either the whole path or the empty
    // text set above. snprintf answers the length it needed, so 259 characters is the longest that
    // fits.
    char path[MAX_PATH];
    const int length = std::snprintf(path, sizeof path, "%s\\%s", ClientDirectory(), name);
    if (length < 0 || length >= MAX_PATH)
        return 0;
    std::memcpy(buffer, path, static_cast<size_t>(length) + 1);
    return 1;
}

extern "C" int InitKezComm(void) {
    return 1;
}

extern "C" long KezGetFileSize(const char* path) {
    if (path == nullptr || path[0] == 0)
        return -1;
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The size must fit a 32-bit long, with -1 kept for failure. A 3 GB file has a zero high part
    // but a low part of 0xC0000000, which would come out negative without the last test.
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || data.nFileSizeHigh != 0 ||
        data.nFileSizeLow > 0x7FFFFFFFu)
        return -1;
    return static_cast<long>(data.nFileSizeLow);
}

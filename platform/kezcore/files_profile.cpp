// File exists, the client directory, the pre-start check and the profile integers.
#include "core_log.h"
#include "kezcore.h"

#include <climits>
#include <cstdio>
#include <cstring>

using namespace kezcore;

namespace {

// wkez.ini in the client directory, or the named file.
void ProfilePath(const char* file, char* path, size_t size) {
    if (file != nullptr)
        std::snprintf(path, size, "%s", file);
    else
        std::snprintf(path, size, "%s\\wkez.ini", ClientDirectory());
}

} // namespace

extern "C" const char* KezGetClientDirectory(void) {
    return ClientDirectory();
}

extern "C" int KezFileExists(const char* path) {
    if (path == nullptr || path[0] == 0)
        return 0;
    const DWORD attributes = GetFileAttributesA(path);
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
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    long long value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text++ - '0');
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
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    return WritePrivateProfileStringA(section, key, text, path) ? 1 : 0;
}

extern "C" int DatabaseInit(const char* /*directory*/) {
    return 1;
}
extern "C" int InitKezComm(void) {
    return 1;
}

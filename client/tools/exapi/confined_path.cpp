/*
 * Checks and builds Windows paths by text alone, without touching the disk. IsConfinedPart cuts a
 * relative path at its separators and tests every component, and JoinConfined and
 * IsAbsoluteLocalPath rely on it for what follows the root or the drive.
 */
#include "confined_path.h"

#include <cstring>

namespace {

constexpr size_t kMaxPath = 260;

bool IsDevice(const std::string& part) {
    // Windows takes a device name as the device even with an extension, so "com1.log" is tested as
    // "COM1". "COM10" has five characters and passes.
    std::string stem = part.substr(0, part.find('.'));
    for (char& c : stem)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"})
        if (stem == device)
            return true;
    return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
           stem[3] >= '0' && stem[3] <= '9';
}

bool IsConfinedName(const std::string& name) {
    // Windows drops trailing dots and blanks, so "a." would end up naming "a".
    if (name.empty() || name == "." || name == ".." || name.back() == '.' || name.back() == ' ')
        return false;
    // Unsigned, so bytes above 127 do not count as control characters. The test below 0x20 also
    // stops a zero byte before strchr, which would find its own terminator.
    for (unsigned char c : name)
        if (c < 0x20 || std::strchr("<>:\"|?*", c) != nullptr)
            return false;
    return !IsDevice(name);
}

} // namespace

bool IsConfinedPart(const char* part, bool single) {
    if (part == nullptr || part[0] == 0 || std::strlen(part) >= kMaxPath)
        return false;
    const std::string text = part;
    size_t start = 0;
    while (true) {
        // A leading, doubled or trailing separator yields an empty component, which is refused.
        const size_t stop = text.find_first_of("\\/", start);
        if (stop != std::string::npos && single)
            return false;
        if (!IsConfinedName(text.substr(start, stop == std::string::npos ? stop : stop - start)))
            return false;
        if (stop == std::string::npos)
            return true;
        start = stop + 1;
    }
}

bool JoinConfined(std::string* out, const std::string& root,
                  std::initializer_list<const char*> parts) {
    // Emptied before root is read, so root must not be the same string as *out.
    out->clear();
    if (root.empty())
        return false;
    std::string path = root;
    // Stopping at three characters keeps the backslash of "C:\". Joined with "games/chess" it
    // becomes "C:\games\chess".
    while (path.size() > 3 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
    for (const char* part : parts) {
        if (part == nullptr || part[0] == 0)
            continue;
        if (!IsConfinedPart(part))
            return false;
        if (path.back() != '\\')
            path += '\\';
        path += part;
    }
    for (char& c : path)
        if (c == '/')
            c = '\\';
    if (path.size() >= kMaxPath)
        return false;
    *out = path;
    return true;
}

bool IsAbsoluteLocalPath(const char* path) {
    if (path == nullptr || std::strlen(path) < 3 || std::strlen(path) >= kMaxPath)
        return false;
    const char drive = static_cast<char>(path[0] | 0x20);
    if (drive < 'a' || drive > 'z' || path[1] != ':' || path[2] != '\\')
        return false;
    // "C:\" alone passes, but "C:\games\" does not, because its last component is empty.
    return path[3] == 0 || IsConfinedPart(path + 3);
}

// Null text gives an empty string, and a size of 0 writes nothing. With size 4, "chess" becomes
// "che". The two buffers must not overlap.
void CopyCut(char* to, size_t size, const char* text) {
    if (size == 0)
        return;
    const size_t length = text != nullptr ? strnlen(text, size - 1) : 0;
    if (length != 0)
        std::memcpy(to, text, length);
    to[length] = 0;
}

/*
 * Joins paths and finds extensions by scanning the text alone, without asking the file system.
 */
#include "path_text.h"

#include <cstring>

bool MakePath(char* out, size_t size, const char* directory, const char* name) {
    if (out == nullptr || size == 0)
        return false;
    out[0] = '\0';
    if (name == nullptr)
        return false;
    const size_t directoryLength = directory != nullptr ? std::strlen(directory) : 0;
    // A name that starts with a backslash brings its own separator: "C:" and "\a.flx" give
    // "C:\a.flx".
    const bool separator = directoryLength > 0 && directory[directoryLength - 1] != '\\' &&
                           directory[directoryLength - 1] != '/' && name[0] != '\\';
    const size_t nameLength = std::strlen(name);
    // The terminator is not counted here, so a total equal to size is refused.
    const size_t total = directoryLength + (separator ? 1 : 0) + nameLength;
    if (total >= size)
        return false;
    if (directoryLength > 0)
        std::memcpy(out, directory, directoryLength);
    size_t at = directoryLength;
    if (separator)
        out[at++] = '\\';
    std::memcpy(out + at, name, nameLength + 1);
    return true;
}

const char* GetFileExtension(const char* path) {
    if (path == nullptr)
        return nullptr;
    const char* component = path;
    // Finds the last component first, so that a dot in a directory name does not count:
    // "C:\a.b\welcome" has no extension.
    for (const char* at = path; *at != '\0'; ++at)
        if (*at == '\\' || *at == '/' || *at == ':')
            component = at + 1;
    const char* dot = std::strrchr(component, '.');
    if (dot == nullptr || dot[1] == '\0')
        return nullptr;
    return dot + 1;
}

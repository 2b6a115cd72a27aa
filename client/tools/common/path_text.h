// Paths and file names as the tools build and read them.
#pragma once

#include <cstddef>

// Joins directory and name with one backslash between them into out (size bytes, terminator
// included); a null or empty directory gives the name alone. False, with out empty, when the
// path does not fit or name is null.
bool MakePath(char* out, size_t size, const char* directory, const char* name);

// The extension of the last component of path, without its dot, or null when that component
// has no dot or ends with one. The answer points into path.
const char* GetFileExtension(const char* path);

// Paths that arrive from the service or an archive are confined to a root folder: each part
// must be relative, without a drive, ':', '..', '.', an empty component, a component ending in
// a dot or blank, a device name or a wildcard. Plain functions over text.
#pragma once

#include <initializer_list>
#include <string>

// True when part is a confined relative path; with single, it must also be one name without
// separators. Null and empty parts are not confined.
bool IsConfinedPart(const char* part, bool single = false);

// root, a backslash, and each non-empty part joined by backslashes, into *out. False (and *out
// empty) when a part is not confined or the path would reach MAX_PATH characters.
bool JoinConfined(std::string* out, const std::string& root,
                  std::initializer_list<const char*> parts);

// True for "X:\..." paths of a local drive (no UNC, no device paths, no "..").
bool IsAbsoluteLocalPath(const char* path);

// Copies text into a buffer of size characters, cut to size - 1 and terminated.
void CopyCut(char* to, size_t size, const char* text);

// File versions as the install compares them: the fixed version of a file's version resource
// written "%i.%i.%i.%i", and whether a module is loaded in the client.
#pragma once

#include <string>

// The file's fixed version as "a.b.c.d"; empty when it has no version resource.
std::string ReadFixedVersion(const char* path);
// -1 when the file is older than required (or has no version), 0 equal, 1 newer; 0 when
// nothing is required.
int CompareFileVersion(const char* path, const char* required);
// True when a module of that path is loaded in this process.
bool IsLoadedModule(const char* path);

// The names in a loaded module's export table, read from its image.
#pragma once

#include <windows.h>

#include <set>
#include <string>

// The module must be mapped by the loader: offsets in the headers and tables are relative to its
// base in memory, not to positions in the file.
inline std::set<std::string> ModuleExportNames(HMODULE module) {
    std::set<std::string> names;
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    // A module without an export table answers an empty set.
    if (entry.VirtualAddress != 0 && entry.Size != 0) {
        const auto* directory =
            reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
        const auto* nameRvas = reinterpret_cast<const DWORD*>(base + directory->AddressOfNames);
        // NumberOfNames counts named exports alone; functions exported only by ordinal do not
        // appear.
        for (DWORD i = 0; i < directory->NumberOfNames; ++i)
            names.insert(reinterpret_cast<const char*>(base + nameRvas[i]));
    }
    return names;
}

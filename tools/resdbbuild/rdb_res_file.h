// Reading one resource out of a compiled resource (.res) file. No windows.h here.
//
// File layout (all numbers little-endian): entries one after the other, each starting on a
// 4-byte boundary. An entry is DataSize u32, HeaderSize u32, then TYPE and NAME, each either
// FFFF followed by a u16 ordinal or a NUL-terminated UTF-16 name, padding to 4 bytes, then
// DataVersion u32, MemoryFlags u16, LanguageId u16, Version u32, Characteristics u32.
// HeaderSize counts from the entry's start to its data; DataSize bytes of data follow. The
// first entry is the 32-byte empty one (no data, type 0, name 0).
//
// The file is untrusted: every size and name is checked against the entry and the file, and
// anything that does not fit is a malformed file.
#ifndef RDB_RES_FILE_H
#define RDB_RES_FILE_H

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

// A resource type or name: an ordinal, or a name matched without regard to ASCII case (the
// resource compiler stores names in capitals).
struct RdbResName {
    bool isOrdinal = true;
    uint16_t ordinal = 0;
    std::string name;
};

class RdbResFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The data of the first resource with this type and name (any language). Throws
// RdbResFileError for a malformed file or when no such resource is there.
std::vector<uint8_t> rdbFindResource(std::span<const uint8_t> file, const RdbResName& type,
                                     const RdbResName& name);

// "6", "\"VALUERES\"": for messages.
std::string rdbResNameText(const RdbResName& name);

#endif

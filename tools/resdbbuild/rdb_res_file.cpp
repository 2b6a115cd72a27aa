/*
 * Walks the entries of a compiled resource file front to back and copies out the data of the first
 * one whose type and name both match. Both sizes of an entry are checked against the bytes left
 * before its names are read. The walk goes on after a match, so a malformed later entry still
 * fails the whole call.
 */
#include "rdb_res_file.h"

#include <algorithm>
#include <optional>

namespace {

constexpr size_t kFixedTail = 16; // DataVersion, MemoryFlags, LanguageId, Version, Characteristics

uint32_t get16(std::span<const uint8_t> b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8;
}
uint32_t get32(std::span<const uint8_t> b, size_t at) {
    return get16(b, at) | get16(b, at + 2) << 16;
}

[[noreturn]] void malformed(const std::string& why) {
    throw RdbResFileError("malformed .res file: " + why);
}

// A type or name inside the header bytes [at, end); advances at past it.
struct StoredName {
    bool isOrdinal = true;
    uint16_t ordinal = 0;
    std::u16string name;
};

// Needs at <= end on entry. Each advance follows a check that the bytes are there, so the unsigned
// end - at cannot wrap.
StoredName readName(std::span<const uint8_t> b, size_t& at, size_t end) {
    StoredName n;
    if (end - at < 2) {
        malformed("name outside its header");
    }
    if (get16(b, at) == 0xFFFF) {
        if (end - at < 4) {
            malformed("ordinal outside its header");
        }
        n.ordinal = uint16_t(get16(b, at + 2));
        at += 4;
        return n;
    }
    n.isOrdinal = false;
    for (;;) {
        if (end - at < 2) {
            malformed("name without its terminator");
        }
        uint16_t c = uint16_t(get16(b, at));
        at += 2;
        if (c == 0) {
            return n;
        }
        n.name.push_back(char16_t(c));
    }
}

char upper(char16_t c) {
    return c >= u'a' && c <= u'z' ? char(c - u'a' + 'A') : char(c);
}

bool matches(const StoredName& stored, const RdbResName& wanted) {
    if (stored.isOrdinal != wanted.isOrdinal) {
        return false;
    }
    if (stored.isOrdinal) {
        return stored.ordinal == wanted.ordinal;
    }
    if (stored.name.size() != wanted.name.size()) {
        return false;
    }
    for (size_t i = 0; i < stored.name.size(); ++i) {
        // The range test comes first because upper() narrows to char: U+0141 would be cut to 0x41
        // and pass for 'A'. A name with a non-ASCII character therefore matches nothing.
        if (stored.name[i] > 0x7F || upper(stored.name[i]) != upper(uint8_t(wanted.name[i]))) {
            return false;
        }
    }
    return true;
}

// Rounds up to a multiple of 4: 61 becomes 64, and 64 stays 64.
size_t align4(size_t v) {
    return (v + 3) & ~size_t(3);
}

} // namespace

std::string rdbResNameText(const RdbResName& name) {
    return name.isOrdinal ? std::to_string(name.ordinal) : "\"" + name.name + "\"";
}

std::vector<uint8_t> rdbFindResource(std::span<const uint8_t> file, const RdbResName& type,
                                     const RdbResName& name) {
    std::optional<std::vector<uint8_t>> found;
    size_t at = 0;
    bool first = true;
    while (at < file.size()) {
        if (file.size() - at < 8) {
            malformed("entry cut short");
        }
        size_t dataSize = get32(file, at), headerSize = get32(file, at + 4);
        // The order matters: once headerSize is known to fit, the subtraction in the last test
        // cannot wrap.
        if (headerSize < 8 || headerSize > file.size() - at ||
            dataSize > file.size() - at - headerSize) {
            malformed("entry larger than the file");
        }
        size_t headerEnd = at + headerSize;
        size_t cursor = at + 8;
        StoredName t = readName(file, cursor, headerEnd);
        StoredName n = readName(file, cursor, headerEnd);
        cursor = align4(cursor);
        // Rounding up may step past headerEnd, so that is tested before the subtraction.
        if (cursor > headerEnd || headerEnd - cursor < kFixedTail) {
            malformed("header too small for its fields");
        }
        if (first) {
            // 32 is 8 bytes of sizes, two 4-byte ordinals and the 16-byte tail.
            if (dataSize != 0 || headerSize != 32 || !t.isOrdinal || t.ordinal != 0 ||
                !n.isOrdinal || n.ordinal != 0) {
                malformed("no empty first entry");
            }
            first = false;
        } else if (!found && matches(t, type) && matches(n, name)) {
            found.emplace(file.begin() + headerEnd, file.begin() + headerEnd + dataSize);
        }
        // The last entry's padding may be missing.
        at = std::min(align4(headerEnd + dataSize), file.size());
    }
    if (first) {
        malformed("empty file");
    }
    if (!found) {
        throw RdbResFileError("no resource " + rdbResNameText(type) + " " + rdbResNameText(name));
    }
    return std::move(*found);
}

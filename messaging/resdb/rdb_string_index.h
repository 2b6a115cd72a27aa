// The open database's string answers, kept in one flat table so that a warm RDBLoadString costs
// one probe and one copy instead of a walk through item, rule and data object.
//
// The index fills as strings are looked up: each answer (the text, or "no string") is stored
// under its id. It holds only while nothing has changed: the owner hands it the change stamp
// and the lookup target before every use (sync), and any difference empties it.
//
// Only texts of up to 255 characters are kept (the strings of menus, dialogs and messages);
// longer ones are read through the database each time, so they stay under its memory budget.
//
// Layout: fLines is one flat block of cache lines of two 32-byte slots, used as an
// open-addressing table of slots (linear probing from the first slot of a line, a power of two
// long). A slot holds the id (0: empty; id 0 is never a resource), the text's length and kind,
// and a text of up to kInlineLength characters in place, so that a warm look-up mostly touches
// one cache line; longer texts lie end to end in fText (at most kMaxText bytes) and the slot
// holds their offset. The table is kept up to four fifths full: the first two probes share a
// line and the next ones follow it, while a table twice as large would fall out of the caches
// and the page tables' reach for databases of tens of thousands of strings.
// Invariants: every stored offset + length lies inside fText; at most kMaxEntries ids.
//
// Plain C++, one thread (the host's user-interface thread).
#ifndef RDB_STRING_INDEX_H
#define RDB_STRING_INDEX_H

#include "rdb_lookup.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

class RdbStringIndex {
public:
    RdbStringIndex() = default;
    RdbStringIndex(const RdbStringIndex&) = delete;
    RdbStringIndex& operator=(const RdbStringIndex&) = delete;

    // Empties the index when stamp or target differ from those it was filled under.
    void sync(uint64_t stamp, RdbTarget target);
    // Moves the stamp the index holds under from 'from' to 'to' (a lookup's own reads moved it);
    // empties it when it held under any other stamp.
    void advance(uint64_t from, uint64_t to);

    struct Answer {
        bool present = false;  // false: the database holds no string for the id
        std::string_view text; // valid until the next add, sync or clear
    };
    // The stored answer for id, or nothing when the id has not been looked up since the last
    // change.
    std::optional<Answer> find(uint32_t id) const;
    // Stores the answer for id (nothing: no string). Ignores id 0, texts longer than
    // kMaxLength, texts that would take fText past kMaxText and new ids past kMaxEntries.
    // On allocation failure the index is left empty; nothing raises.
    void add(uint32_t id, std::optional<std::string_view> text) noexcept;
    // Forgets every answer.
    void clear() noexcept;

    size_t size() const { return fCount; }

    static constexpr size_t kMaxLength = 255;
    static constexpr size_t kMaxText = size_t(1) << 23;
    static constexpr size_t kInlineLength = 26;
    static constexpr size_t kMaxEntries = size_t(1) << 18;

private:
    enum : uint8_t { kAbsent, kInline, kStored };
    struct alignas(32) Slot {
        uint32_t id = 0;
        uint8_t length = 0;
        uint8_t kind = kAbsent;
        char text[kInlineLength] = {}; // the text, or (kStored) its offset in fText
    };
    static_assert(sizeof(Slot) == 32);
    struct alignas(64) Line {
        Slot slots[2];
    };

    size_t slotCount() const { return fLines.size() * 2; }
    Slot& slotAt(size_t i) { return fLines[i >> 1].slots[i & 1]; }
    const Slot& slotAt(size_t i) const { return fLines[i >> 1].slots[i & 1]; }
    size_t home(uint32_t id) const;
    void grow();

    std::vector<Line> fLines;
    std::vector<char> fText;
    size_t fCount = 0;
    uint64_t fStamp = 0; // change stamp the answers hold under
    RdbTarget fTarget;   // lookup target the answers were chosen for
};

#endif

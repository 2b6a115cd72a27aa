// The reader's keyed tables: fonts by number, colours by index, and the style sheet, which
// the reader never fills. Lookups are hashed; a key added twice keeps the later data.
#pragma once

#include "pg_rtf_records.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

template <typename Data> class dynamicTable {
public:
    dynamicTable() = default;
    dynamicTable(const dynamicTable&) = delete;
    dynamicTable& operator=(const dynamicTable&) = delete;
    virtual ~dynamicTable() = default;

    // The data stored under key, or null.
    Data* Find(int32_t key) const {
        const auto it = entries_.find(key);
        return it == entries_.end() ? nullptr : it->second.get();
    }
    // Stores data under key, replacing an entry with the same key; answers the stored data.
    // A new key past kPgRtfMaxTableEntries raises PgRtfFailure code 4.
    Data* Add(int32_t key, std::unique_ptr<Data> data) {
        auto it = entries_.find(key);
        if (it != entries_.end()) {
            it->second = std::move(data);
            return it->second.get();
        }
        if (entries_.size() >= kPgRtfMaxTableEntries)
            throw PgRtfFailure{4};
        return entries_.emplace(key, std::move(data)).first->second.get();
    }
    void Clear() { entries_.clear(); }
    size_t Count() const { return entries_.size(); }

private:
    std::unordered_map<int32_t, std::unique_ptr<Data>> entries_;
};

class PgRtfFontTable : public dynamicTable<PgRtfFontEntry> {};
class PgRtfColorTable : public dynamicTable<PgRtfColorEntry> {};
struct PgRtfStyleSheetEntry {};
class PgRtfStyleSheet : public dynamicTable<PgRtfStyleSheetEntry> {};

// A database whose hooks the tests observe: index adds and removes, dirty marks and purges.
#pragma once

#include "odb_database.h"

#include <functional>
#include <vector>

// Keeps a log of the hook calls, with index adds and removes as object IDs and dirty marks as
// levels, in call order. The index hooks stand in for the base work, while marking passes on to
// it.
class TestDatabase : public COdbDatabase {
public:
    void addObjectToIndexes(COdbPersist* object, COdbLocation*) override {
        added.push_back(object->fID);
        if (onAdd)
            onAdd(object);
    }
    void removeObjectFromIndexes(COdbPersist* object) override { removed.push_back(object->fID); }
    void markDirty(COdbPersist* object, int32_t level) override {
        marks.push_back(level);
        COdbDatabase::markDirty(object, level);
    }
    int32_t findIndexDescriptor(int32_t, OdbTag keyTag) override {
        return keyTag == OdbFourCC("ID  ") && idIndexed ? 0 : -1;
    }
    bool purge(uint32_t& amount) override {
        ++purges;
        // A handler replaces the base purge, so one that wants both has to call
        // COdbDatabase::purge itself.
        if (onPurge)
            return onPurge(amount);
        return COdbDatabase::purge(amount);
    }

    std::vector<uint32_t> added, removed;
    std::vector<int32_t> marks;
    std::function<void(COdbPersist*)> onAdd;
    std::function<bool(uint32_t&)> onPurge;
    bool idIndexed = false;
    int purges = 0;
};

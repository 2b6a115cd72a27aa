/*
 * Resolves a class id and resource id to bytes, and keeps alive the objects those bytes belong to.
 * RdbLookup finds the item, then takes either its own data or that of the rule picked by
 * RdbChoose, which ranks the rules with RdbScore. The references go into the record as soon as
 * they are obtained, so its release() is the one cleanup for failures, exceptions and normal use.
 */
#include "rdb_lookup.h"

#include "odb_class_index.h"
#include "odb_database.h"
#include "rdb_res_item.h"

#include <memory>

void RdbLookupRecord::release() {
    if (CVeloResData* data = fPinnedData) {
        fPinnedData = nullptr;
        // Unlock comes before release, because the lock lives inside the data object and releasing
        // may drop its last reference.
        data->fPin.unlock(data->fPart);
        data->release();
    } else if (fPinned && fItem != nullptr) {
        fItem->fPin.unlock(fItem->fDataPart);
    }
    fPinned = false;
    fSize = 0;
    fData = nullptr;
    if (CVeloResRule* rule = fRule) {
        fRule = nullptr;
        rule->release();
    }
    if (CVeloResItem* item = fItem) {
        fItem = nullptr;
        item->release();
    }
}

void RdbLookupRecord::pin() {
    // A second pin does nothing, which keeps one lock matched by the one unlock in release().
    if (fPinned || fData == nullptr)
        return;
    if (fRule != nullptr) {
        CVeloResData* data = fRule->loadData();
        if (data == nullptr)
            return;
        // The record holds the data object itself: the bytes stay even if the rule lets go.
        data->reference();
        fPinnedData = data;
        data->fPin.lock(data->fPart);
    } else if (fItem != nullptr) {
        fItem->fPin.lock(fItem->fDataPart);
    } else {
        return;
    }
    fPinned = true;
}

namespace {

uint32_t Points(uint32_t r, uint32_t t) {
    if (r == t)
        return 3;
    if (r == 0 || t == 0)
        return 1;
    return 0;
}

} // namespace

// For target (5, 0, 7), rule (5, 0, 0) scores 3 + 3 + 1 = 7, while rule (6, 0, 7) is rejected at
// its first value whatever the others are.
uint32_t RdbScore(const CVeloResRule& rule, RdbTarget target) {
    const uint32_t wanted[3] = {target.t1, target.t2, target.t3};
    uint32_t score = 0;
    for (int i = 0; i < 3; ++i) {
        uint32_t p = Points(rule.fTarget[i], wanted[i]);
        if (p == 0)
            return 0;
        score += p;
    }
    return score;
}

CVeloResRule* RdbChoose(CVeloResItem& item, RdbTarget target) {
    const uint32_t wanted[3] = {target.t1, target.t2, target.t3};
    if (CVeloResRule* known = item.rememberedChoice(wanted))
        return known;
    std::unique_ptr<COdbMemberIterator> it(item.fRules.newIterator(nullptr, true, true));
    CVeloResRule* best = nullptr;
    uint32_t bestScore = 0;
    try {
        // The list is bounded by its stored count: a damaged tree never walks forever.
        uint64_t steps = 0, limit = uint64_t(item.fRules.fCount) + 1;
        for (COdbPersist* o = it->currentObject(); o != nullptr && steps < limit;
             o = it->next(), ++steps) {
            auto* rule = dynamic_cast<CVeloResRule*>(o);
            if (rule == nullptr)
                continue;
            uint32_t s = RdbScore(*rule, target);
            // Strictly greater, so on a tie the earlier rule stays.
            if (s > 0 && s > bestScore) {
                // Held at once: loading later members may purge unheld objects.
                rule->reference();
                if (best != nullptr)
                    best->release();
                best = rule;
                bestScore = s;
            }
        }
    } catch (...) {
        if (best != nullptr)
            best->release();
        throw;
    }
    // Later lookups skip the walk until something changes.
    if (best != nullptr)
        item.rememberChoice(best, wanted);
    return best;
}

bool RdbLookup(RdbLookupRecord& record, COdbDatabase* db, int32_t classID, uint32_t id) {
    // Emptying the record first lets it be reused, and makes the early returns below leave it
    // empty.
    record.release();
    if (id == 0)
        return false;
    if (db == nullptr)
        db = gOdbCurrentDatabase;
    if (db == nullptr)
        return false;
    COdbPersist* found = OdbFindObjectByID(db, classID, id, false);
    if (found == nullptr)
        return false;
    auto* item = dynamic_cast<CVeloResItem*>(found);
    if (item == nullptr) {
        // The record has not taken this object over yet, so the finder's reference is dropped
        // here.
        found->release();
        return false;
    }
    record.fItem = item; // the finder's reference becomes the record's
    if (item->holdsData()) {
        const uint8_t* data = item->itemData();
        if (data == nullptr) {
            record.release();
            return false;
        }
        record.fData = data;
        record.fSize = item->itemSize();
        return true;
    }
    record.fRule = RdbChoose(*item, record.fTarget);
    if (record.fRule == nullptr) {
        record.release();
        return false;
    }
    CVeloResData* data = record.fRule->loadData();
    const uint8_t* bytes = data != nullptr ? data->data() : nullptr;
    if (bytes == nullptr) {
        record.release();
        return false;
    }
    // The bytes belong to the rule's data object and are not locked yet; pin() does that when they
    // must stay for longer.
    record.fData = bytes;
    record.fSize = data->size();
    return true;
}

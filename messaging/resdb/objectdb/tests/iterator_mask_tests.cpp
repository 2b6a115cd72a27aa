// Steered and unsteered walks against a model: every select mask (below, equal, above and their
// combinations) and ranges, forward and backward, around probe keys that are absent, present,
// below every key, above every key, and equal to the first and the last key. Each walk checks
// restart, next and previous to both ends and back, skipMatches over n matches both ways, and
// move by n entries, over a key-index tree with runs of equal keys (the base iterator) and over
// a part's tree (the member iterator); the class iterator walks a class's key index the same way,
// and the class search finds the same objects.
#include "odb_class_index.h"
#include "odb_class_iterator.h"
#include "odb_iterator.h"
#include "odb_key_index.h"
#include "odb_meta_class.h"
#include "odb_part.h"
#include "odb_select.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

struct Entry {
    int32_t key;
    uint32_t id;
    bool operator<(const Entry& o) const { return key != o.key ? key < o.key : id < o.id; }
};

// A select and what it accepts, by key.
struct SelectCase {
    std::string name;
    std::function<COdbSelectBase*()> make; // null: no select
    std::function<bool(int32_t)> accepts;
};

bool Related(uint32_t mask, int32_t key, int32_t value) {
    uint32_t relation = key < value ? 1 : key == value ? 2 : 4;
    return (mask & relation) != 0;
}

// The probe keys of a sorted key set.
std::map<std::string, int32_t> Probes(const std::vector<Entry>& sorted) {
    std::map<int32_t, int> counts;
    for (const Entry& e : sorted)
        ++counts[e.key];
    int32_t first = sorted.front().key, last = sorted.back().key;
    // The middle key with the longest run, and a middle value no entry has.
    int32_t present = first;
    int best = -1;
    for (auto [key, n] : counts)
        if (key != first && key != last && n > best) {
            best = n;
            present = key;
        }
    int32_t absent = sorted[sorted.size() / 2].key;
    while (counts.count(absent) != 0)
        ++absent;
    if (absent >= last)
        absent = first + 1;
    return {{"below", first - 3}, {"first", first}, {"absent", absent},
            {"present", present}, {"last", last},   {"above", last + 3}};
}

// Every mask around every probe, every range between two probes (inclusive and exclusive
// ends, empty ranges included), and no select.
std::vector<SelectCase> Cases(const std::vector<Entry>& sorted, bool leadCountFromIndex,
                              bool withoutSelect) {
    std::vector<SelectCase> cases;
    if (withoutSelect)
        cases.push_back({"no select", nullptr, [](int32_t) { return true; }});
    auto probes = Probes(sorted);
    for (const auto& [probeName, value] : probes) {
        for (uint32_t mask = 0; mask <= 7; ++mask) {
            int32_t v = value;
            cases.push_back(
                {"mask " + std::to_string(mask) + " at " + probeName + " " + std::to_string(v),
                 [v, mask] {
                     auto* s = new COdbLongSelect(kKeyTag, v);
                     s->fMask = mask;
                     return static_cast<COdbSelectBase*>(s);
                 },
                 [v, mask](int32_t key) { return Related(mask, key, v); }});
        }
    }
    // A reversed select accepts what its inner select accepts; its relations run backward.
    for (const char* probeName : {"present", "absent", "first"}) {
        for (uint32_t mask : {2u, 3u, 6u}) {
            int32_t v = probes[probeName];
            cases.push_back({"reversed mask " + std::to_string(mask) + " at " + probeName,
                             [v, mask] {
                                 auto* inner = new COdbLongSelect(kKeyTag, v);
                                 inner->fMask = mask;
                                 auto* s = new COdbReverseSelect();
                                 s->setInner(inner);
                                 return static_cast<COdbSelectBase*>(s);
                             },
                             [v, mask](int32_t key) { return Related(mask, key, v); }});
        }
    }
    for (const auto& [loName, lo] : probes)
        for (const auto& [hiName, hi] : probes)
            for (uint32_t loMask : {6u, 4u})
                for (uint32_t hiMask : {3u, 1u}) {
                    int32_t a = lo, b = hi;
                    cases.push_back({"range " + loName + "/" + std::to_string(loMask) + " .. " +
                                         hiName + "/" + std::to_string(hiMask),
                                     [a, b, loMask, hiMask, leadCountFromIndex] {
                                         auto* lower = new COdbLongSelect(kKeyTag, a);
                                         lower->fMask = loMask;
                                         auto* upper = new COdbLongSelect(kKeyTag, b);
                                         upper->fMask = hiMask;
                                         auto* range = new COdbAndSelect(lower);
                                         range->insertMember(upper);
                                         // Both bounds steer, as the index's key query settles it.
                                         if (!leadCountFromIndex)
                                             range->fLeadCount = 2;
                                         return static_cast<COdbSelectBase*>(range);
                                     },
                                     [a, b, loMask, hiMask](int32_t key) {
                                         return Related(loMask, key, a) && Related(hiMask, key, b);
                                     }});
                }
    return cases;
}

using MakeIterator = std::function<COdbIterator*(COdbSelectBase* select, bool forward)>;

uint32_t EntryID(void* entry) {
    return entry ? static_cast<OdbKeyEntry*>(entry)->fID : 0;
}

std::vector<uint32_t> Walk(COdbIterator& it, bool onward) {
    std::vector<uint32_t> ids;
    for (void* e = onward ? it.nextEntry() : it.previousEntry(); e != nullptr;
         e = onward ? it.nextEntry() : it.previousEntry())
        ids.push_back(EntryID(e));
    return ids;
}

// One select case in one direction against the model.
void CheckCase(const MakeIterator& make, const std::vector<Entry>& sorted, const SelectCase& c,
               bool forward) {
    SCOPED_TRACE(c.name + (forward ? ", forward" : ", backward"));
    std::vector<uint32_t> want;
    for (const Entry& e : sorted)
        if (c.accepts(e.key))
            want.push_back(e.id);
    if (!forward)
        std::reverse(want.begin(), want.end());
    std::vector<uint32_t> back(want.rbegin(), want.rend());
    const size_t n = want.size();

    std::unique_ptr<COdbSelectBase> select(c.make ? c.make() : nullptr);
    std::unique_ptr<COdbIterator> it(make(select.get(), forward));
    // Restart stands on the first match; next walks the rest, previous walks all back.
    ASSERT_EQ(EntryID(it->currentEntry()), n ? want[0] : 0u);
    std::vector<uint32_t> walked;
    if (n)
        walked.push_back(EntryID(it->currentEntry()));
    for (uint32_t id : Walk(*it, true))
        walked.push_back(id);
    ASSERT_EQ(walked, want);
    EXPECT_EQ(it->nextEntry(), nullptr);
    EXPECT_EQ(Walk(*it, false), back);
    EXPECT_EQ(it->previousEntry(), nullptr);
    EXPECT_EQ(EntryID(it->nextEntry()), n ? want[0] : 0u);

    // applyToMatches visits the matches from the first on, and only them.
    it->restart();
    std::vector<uint32_t> visited;
    it->applyToMatches(
        [](COdbNode* leaf, int32_t i, intptr_t, intptr_t list) -> intptr_t {
            reinterpret_cast<std::vector<uint32_t>*>(list)->push_back(EntryID(leaf->entryAt(i)));
            return 0;
        },
        reinterpret_cast<intptr_t>(&visited));
    EXPECT_EQ(visited, want);

    // From beyond either end, skipping back in re-enters on the edge match and passes k more.
    if (n >= 2) {
        it->restart();
        Walk(*it, true);
        EXPECT_TRUE(it->skipMatches(-1));
        EXPECT_EQ(EntryID(it->currentEntry()), want[n - 2]);
        Walk(*it, false);
        EXPECT_TRUE(it->skipMatches(1));
        EXPECT_EQ(EntryID(it->currentEntry()), want[1]);
        EXPECT_FALSE(it->skipMatches(-int32_t(n)));
        EXPECT_EQ(it->currentEntry(), nullptr);
    }

    // skipMatches over k matches from the first, then back from the last.
    for (size_t k : {size_t(1), size_t(2), n / 2, n - 1, n, n + 1}) {
        if (k == 0 || k > n + 1)
            continue;
        it->restart();
        bool passed = it->skipMatches(int32_t(k));
        EXPECT_EQ(passed, k < n) << "skip " << k;
        if (k < n) {
            EXPECT_EQ(EntryID(it->currentEntry()), want[k]) << "skip " << k;
        } else {
            EXPECT_EQ(it->currentEntry(), nullptr) << "skip " << k;
        }
    }
    if (n >= 2) {
        for (size_t k : {size_t(1), n / 2, n - 1, n}) {
            if (k == 0)
                continue;
            it->restart();
            ASSERT_TRUE(it->skipMatches(int32_t(n - 1)));
            bool passed = it->skipMatches(-int32_t(k));
            EXPECT_EQ(passed, k < n) << "skip back " << k;
            if (k < n) {
                EXPECT_EQ(EntryID(it->currentEntry()), want[n - 1 - k]) << "skip back " << k;
            }
        }
    }
}

void CheckAllCases(const MakeIterator& make, const std::vector<Entry>& sorted,
                   bool leadCountFromIndex, bool withoutSelect = true) {
    for (const SelectCase& c : Cases(sorted, leadCountFromIndex, withoutSelect))
        for (bool forward : {true, false})
            CheckCase(make, sorted, c, forward);
}

// move(n) counts entries in key order whatever the select and direction: it lands n entries
// on, or stops on the entry at the tree's edge and answers the entries it could not pass.
void CheckMoves(const MakeIterator& make, const std::vector<Entry>& sorted) {
    const int32_t count = int32_t(sorted.size());
    for (bool forward : {true, false}) {
        for (int32_t from : {0, 1, 31, 32, count / 2, count - 2, count - 1}) {
            for (int32_t n : {0, 1, -1, 2, -2, 33, -33, count - 1 - from, count - from,
                              count - from + 5, -from, -from - 1, -from - 7}) {
                if (from >= count)
                    continue;
                SCOPED_TRACE("from " + std::to_string(from) + " by " + std::to_string(n) +
                             (forward ? ", forward" : ", backward"));
                std::unique_ptr<COdbIterator> it(make(nullptr, forward));
                int32_t start = forward ? 0 : count - 1;
                ASSERT_EQ(it->move(from - start), 0);
                ASSERT_EQ(EntryID(it->currentEntry()), sorted[size_t(from)].id);
                int32_t to = from + n;
                int32_t rest = it->move(n);
                if (to >= 0 && to < count) {
                    EXPECT_EQ(rest, 0);
                    EXPECT_EQ(it->fStepState, 0);
                    EXPECT_EQ(EntryID(it->currentEntry()), sorted[size_t(to)].id);
                    continue;
                }
                int32_t edge = to < 0 ? 0 : count - 1;
                EXPECT_EQ(rest, to - edge);
                EXPECT_NE(it->fStepState, 0);
                // Going back in from beyond the edge finds the edge entry.
                bool pastEnd = (n > 0) == forward;
                void* e = pastEnd ? it->previousEntry() : it->nextEntry();
                EXPECT_EQ(EntryID(e), sorted[size_t(edge)].id);
            }
        }
    }
}

// Key sets: one leaf; equal keys scattered over many leaves, entered in random order; long runs
// of equal keys that span leaves, entered in order.
std::vector<std::pair<std::string, std::vector<Entry>>> KeySets(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<std::pair<std::string, std::vector<Entry>>> sets;
    sets.push_back({"one leaf", {{-5, 1}, {0, 2}, {0, 3}, {7, 4}, {12, 5}, {12, 6}, {12, 7}}});
    std::vector<Entry> scattered;
    for (uint32_t id = 1; id <= 220; ++id)
        scattered.push_back({-40 + 2 * int32_t(rng() % 50), id});
    std::shuffle(scattered.begin(), scattered.end(), rng);
    sets.push_back({"scattered", scattered});
    std::vector<Entry> runs;
    for (uint32_t id = 1; id <= 150; ++id)
        runs.push_back({id <= 10 ? 1 : id <= 75 ? 3 : id <= 140 ? 5 : 9, id});
    sets.push_back({"runs", runs});
    return sets;
}

using IteratorMaskTest = OdbTreeTest;

TEST_F(IteratorMaskTest, TheBaseIteratorWalksEveryMaskAndRangeLikeTheModel) {
    // A bare tree: its leaf class and key tag are the caller's to make current.
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, -7);
    OdbValueGuard<OdbTag> keyTag(gOdbCurrentKeyTag, kKeyTag);
    for (auto& [name, entries] : KeySets(TestSeed(91))) {
        SCOPED_TRACE(name);
        auto* owner = new TreeOwner();
        auto* root = new COdbLongIndex();
        root->fID = uint32_t(-7);
        root->fParent = owner;
        owner->root = root;
        for (const Entry& e : entries) {
            KeyItem item;
            item.fID = e.id;
            item.key = uint32_t(e.key);
            owner->take(COdbNode::addObjectToIndex(owner->root, &item));
        }
        std::vector<Entry> sorted = entries;
        std::sort(sorted.begin(), sorted.end());
        for (bool ordered : {true, false}) {
            SCOPED_TRACE(ordered ? "steered" : "unsteered");
            MakeIterator make = [&](COdbSelectBase* select, bool forward) {
                auto* it = new COdbIterator(db, owner->root, select, forward, 0, false);
                it->fScanAll = ordered && select != nullptr ? 0 : 1;
                it->restart();
                return it;
            };
            CheckAllCases(make, sorted, false);
            if (ordered)
                CheckMoves(make, sorted);
        }
        owner->root->release();
        owner->root = nullptr;
        owner->release();
    }
}

TEST_F(IteratorMaskTest, TheMemberIteratorWalksEveryMaskAndRangeLikeTheModel) {
    for (auto& [name, entries] : KeySets(TestSeed(92))) {
        SCOPED_TRACE(name);
        auto* owner = static_cast<COdbPartMgr*>(OdbMakePartMgr());
        db->addObject(owner, 1, nullptr);
        COdbPart& part = owner->fPart;
        part.fNodeClass = -7;
        part.fKeyTag = kKeyTag;
        part.fMemberClass = kKeyItemClass;
        part.fFlags |= kOdbPartDuplicates;
        // The database gives the members their IDs: the model takes them from there.
        std::vector<Entry> members;
        for (const Entry& e : entries) {
            auto* item = new KeyItem();
            item->key = uint32_t(e.key);
            part.addMember(item);
            members.push_back({e.key, item->fID});
            item->release();
        }
        ASSERT_EQ(part.fCount, entries.size());
        std::sort(members.begin(), members.end());
        MakeIterator make = [&](COdbSelectBase* select, bool forward) -> COdbIterator* {
            auto* it = part.newIterator(select, forward, true);
            // Every select of these cases is one the part's tree steers.
            EXPECT_EQ(it->fScanAll, select == nullptr ? 1u : 0u);
            return it;
        };
        CheckAllCases(make, members, true);
        CheckMoves(make, members);
        owner->release();
    }
}

// A class whose objects a signed key index on "keyv" holds.
constexpr int32_t kKeyedClass = 99;

// A database that keeps its class index (the tree fixture's database stands in for it).
class ClassIteratorMaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterTreeClasses();
        COdbMetaClass::registerClass(kKeyedClass, 1, "Keyed", &MakeKeyItemOf<kKeyedClass>, nullptr,
                                     kOdbTagNull,
                                     {{uint32_t(-7), uint32_t(kKeyedClass), kKeyTag, 1}});
        db = OpenAt(dir.path("k.db"), true);
        ASSERT_NE(db, nullptr);
    }
    void TearDown() override { CloseAndDelete(db); }

    ScratchDir dir;
    COdbDatabase* db = nullptr;
};

TEST_F(ClassIteratorMaskTest, TheClassIteratorWalksItsKeyIndexLikeTheModel) {
    auto sets = KeySets(TestSeed(93));
    // Both sets in one class, the runs' keys moved clear of the scattered ones.
    std::vector<Entry> objects;
    for (auto& [name, entries] : sets) {
        if (name == "one leaf")
            continue;
        for (const Entry& e : entries) {
            auto* item = new KeyItemOf<kKeyedClass>();
            item->key = uint32_t(name == "runs" ? 200 + e.key : e.key);
            db->addObject(item, 1, nullptr);
            objects.push_back({int32_t(item->key), item->fID});
            item->release();
        }
    }
    std::sort(objects.begin(), objects.end());
    MakeIterator make = [&](COdbSelectBase* select, bool forward) -> COdbIterator* {
        auto* it = new COdbClassIterator(db, kKeyedClass, select, false, forward, 0, true);
        EXPECT_EQ(it->indexClass(), -7);
        return it;
    };
    // Without a select the class iterator walks the ID index, not the key index.
    CheckAllCases(make, objects, true, false);
    // The class search finds the same objects through the same index.
    for (const SelectCase& c : Cases(objects, true, false)) {
        std::unique_ptr<COdbSelectBase> select(c.make());
        std::vector<COdbPersist*> list;
        EXPECT_EQ(OdbFindObject(db, kKeyedClass, select.get(), false, &list), nullptr);
        std::multiset<uint32_t> got, want;
        for (COdbPersist* o : list) {
            got.insert(o->fID);
            o->release();
        }
        for (const Entry& e : objects)
            if (c.accepts(e.key))
                want.insert(e.id);
        EXPECT_EQ(got, want) << c.name;
    }
}

} // namespace

// Key searches steered by the inner nodes' copies of first keys: every answer (leaf, index,
// status, code) equals the full probe's, for every mask, ranges and reversed selects, over
// random trees with many equal keys, through changes, purges and reopening; and a key lookup
// in a deep tree searches a number of nodes that grows with the depth only.
#include "odb_inode.h"
#include "odb_iterator.h"
#include "odb_key_index.h"
#include "odb_memory.h"
#include "odb_meta_class.h"
#include "odb_select.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Holds one index tree under a TreeOwner: owner->root is the loaded root node and owner->rootMark
// is the record it can be loaded from. Adding and removing entries may change the root, so tests
// ask root() again after a change instead of keeping an old pointer.
class KeySearchTest : public OdbTreeTest {
public:
    void SetUp() override {
        OdbTreeTest::SetUp();
        owner = new TreeOwner();
    }
    // The root is released while the database is still open, and the owner goes after it. The
    // search flag is set back to true because it is global and would otherwise carry over into
    // later tests.
    void TearDown() override {
        gOdbKeySearchCache = true;
        if (owner->root != nullptr)
            owner->root->release();
        owner->root = nullptr;
        closeDatabase();
        owner->release();
        OdbTreeTest::TearDown();
    }
    // Loads the root on first use after reopen(), when only the mark is left. With no root and a
    // mark of 0 there is no tree yet, and the result is null, which add() takes as the sign to
    // build one.
    COdbNode* root(int32_t indexClass) {
        if (owner->root == nullptr && owner->rootMark != 0)
            owner->take(COdbNode::loadNode(indexClass, owner->rootMark, owner, indexClass));
        return owner->root;
    }
    // The mark is read only after allocateRecord(), since the owner must keep the mark of the
    // record just allocated.
    void newRoot(COdbNode* node, int32_t indexClass) {
        node->fID = uint32_t(indexClass);
        node->fParent = owner;
        node->allocateRecord();
        owner->root = node;
        owner->rootMark = node->fMark;
    }
    // Creates the tree on the first entry, through the factory of the index class. The node that
    // addObjectToIndex returns goes to the owner as the root from then on.
    void add(int32_t indexClass, uint32_t key, uint32_t id) {
        KeyItem item;
        item.fID = id;
        item.key = key;
        if (root(indexClass) == nullptr) {
            auto* meta = COdbMetaClass::lookup(indexClass);
            newRoot(static_cast<COdbNode*>(meta->fFactory()), indexClass);
        }
        owner->take(COdbNode::addObjectToIndex(root(indexClass), &item));
    }
    // Finds the entry by key and ID together, so among many equal keys just the one with this ID
    // goes. Returns false if there is none. The tree must already exist, because the root is used
    // without a null check.
    bool remove(int32_t indexClass, uint32_t key, uint32_t id) {
        KeyItem item;
        item.fID = id;
        item.key = key;
        auto* select = reinterpret_cast<COdbSelectBase*>(
            COdbMetaClass::lookup(indexClass)
                ->fKeyProc(OdbFourCC("ngky"), reinterpret_cast<intptr_t>(&item), 0, 0));
        int32_t i = 0;
        COdbNode* leaf = root(indexClass)->findExact(select, i);
        delete select;
        if (leaf == nullptr)
            return false;
        owner->take(leaf->deleteEntry(i));
        return true;
    }
    // Commits the tree, then lets every cached child of the root go (the root keeps its copies).
    void commitAndPurgeChildren(int32_t indexClass) {
        ASSERT_NE(root(indexClass), nullptr);
        CommitTrees(db, {{owner->root, indexClass}});
        // The mark is read again after the commit, so that a later load starts from the record the
        // root has now.
        owner->rootMark = owner->root->fMark;
        // The root itself stays: only what hangs below it goes.
        OdbValueGuard<int32_t> atPurge(gOdbMemoryUsedAtPurge, 0);
        // This extra reference holds the root through the purge and is paired with the release()
        // below.
        owner->root->reference();
        uint32_t need = 0xFFFFFFFFu;
        owner->root->purge(need);
        owner->root->release();
    }

    // Only the mark survives: the root is committed, its mark noted, and the node released before
    // the database closes. The next root() call loads the tree from the file.
    void reopen(int32_t indexClass) {
        CommitTrees(db, {{owner->root, indexClass}});
        owner->rootMark = owner->root->fMark;
        owner->root->release();
        owner->root = nullptr;
        closeDatabase();
        openDatabase(false);
    }

    TreeOwner* owner = nullptr;
};

// Equality compares the leaf by pointer, so two searches agree only if they end at the same node
// object, not merely at one with the same contents.
struct Answer {
    COdbNode* leaf = nullptr;
    int32_t i = 0, status = 0, code = 0;
    bool operator==(const Answer&) const = default;
};

std::string Describe(const Answer& a) {
    return "leaf " + std::to_string(a.leaf ? a.leaf->fMark : 0) + " i " + std::to_string(a.i) +
           " status " + std::to_string(a.status) + " code " + std::to_string(a.code);
}

// Runs one search with the copies on or off. The flag is always left true afterwards, whatever it
// was before.
Answer Search(COdbNode* root, COdbSelectBase* select, bool cache) {
    gOdbKeySearchCache = cache;
    Answer a;
    a.leaf = root->search(select, a.i, a.status, a.code);
    gOdbKeySearchCache = true;
    return a;
}

// The cast goes to the select's own value type: where that is a signed 32-bit integer, 0xFFFFFFFF
// becomes -1. The given mask replaces the one the constructor set.
template <class Select> std::unique_ptr<COdbSelectBase> ValueSelect(uint32_t value, uint32_t mask) {
    auto select = std::make_unique<Select>(kKeyTag, static_cast<decltype(Select::fValue)>(value));
    select->fMask = mask;
    return select;
}

// Random selects of every kind the index meets: each mask, match-all, ranges, reversed, ID.
template <class Select>
std::unique_ptr<COdbSelectBase> RandomSelect(std::mt19937& rng, const std::vector<uint32_t>& keys) {
    // Half of the values are a listed key, the rest its neighbours, which may lie between keys.
    // The arithmetic wraps: 0 - 1 gives 0xFFFFFFFF, and 0x7FFFFFFF + 1 crosses the sign bit to
    // 0x80000000.
    auto value = [&]() -> uint32_t {
        uint32_t k = keys[rng() % keys.size()];
        switch (rng() % 4) {
        case 0:
            return k + 1;
        case 1:
            return k - 1;
        default:
            return k;
        }
    };
    // Six of ten selects are plain value selects; match-all, range, reversed and ID selects take
    // one of ten each.
    uint32_t kind = rng() % 10;
    if (kind < 6)
        return ValueSelect<Select>(value(), rng() % 8);
    if (kind == 6) {
        auto select = ValueSelect<Select>(value(), rng() % 8);
        select->setMatchAll(true);
        return select;
    }
    if (kind == 7) {
        // The two masks have only bit 2 in common. Both values are drawn independently, so the
        // bounds come in either order and may be equal.
        auto range = std::make_unique<COdbAndSelect>(ValueSelect<Select>(value(), 6).release());
        range->insertMember(ValueSelect<Select>(value(), 3).release());
        return range;
    }
    if (kind == 8) {
        auto reversed = std::make_unique<COdbReverseSelect>();
        reversed->setInner(ValueSelect<Select>(value(), rng() % 8).release());
        return reversed;
    }
    // IDs are drawn from 1 to 4000 whatever the tree holds. After the first round only 900 have
    // been given out, so many of these selects ask for an ID that is not there.
    auto id = std::make_unique<COdbIDSelect>(1 + rng() % 4000);
    id->fMask = rng() % 8;
    return id;
}

// One generator drives both the changes and the queries, so the traced seed repeats the whole run.
// The entries vector mirrors the tree and supplies pairs that remove() must find.
template <class Index, class Select> void CompareWithAndWithoutCopies(KeySearchTest& t) {
    const int32_t indexClass = Index().classID();
    uint32_t seed = TestSeed(9101 + uint32_t(-indexClass));
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    OdbValueGuard<int32_t> indexGuard(gOdbCurrentIndexClass, indexClass);
    OdbValueGuard<OdbTag> keyGuard(gOdbCurrentKeyTag, kKeyTag);
    // Few distinct keys (long runs of equal keys across nodes) and the signed/unsigned edges.
    const std::vector<uint32_t> keys = {0,  1,  2,  3,           5,           8,
                                        13, 21, 34, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    std::vector<std::pair<uint32_t, uint32_t>> entries; // (key, ID)
    uint32_t nextID = 1;
    int compared = 0;
    // Zeroed once here, so the fMisled check at the end covers the searches of every round.
    gOdbSearchCounts = {};
    for (int round = 0; round < 8; ++round) {
        // Grow, sometimes shrink, so the tree gains depth, splits and merges.
        int adds = round < 5 ? 900 : 150;
        for (int n = 0; n < adds; ++n) {
            // Two thirds of the draws take only keys 0 to 3, and the other third hits them 4 times
            // in 12, so about 7 of 9 entries share these four keys.
            uint32_t key = rng() % 3 == 0 ? keys[rng() % keys.size()] : keys[rng() % 4];
            uint32_t id = nextID++;
            t.add(indexClass, key, id);
            entries.emplace_back(key, id);
        }
        // The first five rounds gain 800 entries each, up to 4000; the last three lose 350 each,
        // less the one added in round 6, and end at 2951.
        int removes = round < 5 ? 100 : 500;
        for (int n = 0; n < removes && !entries.empty(); ++n) {
            size_t k = rng() % entries.size();
            ASSERT_TRUE(t.remove(indexClass, entries[k].first, entries[k].second));
            // The last pair fills the gap, as the order of this list does not matter.
            entries[k] = entries.back();
            entries.pop_back();
        }
        if (round == 3)
            t.reopen(indexClass);
        if (round % 2 == 1)
            t.commitAndPurgeChildren(indexClass);
        // Fetched only now, because the changes, and in round 3 the reopening, may have replaced
        // the root. The queries below leave the tree as it is, so the pointer holds for all of
        // them.
        COdbNode* root = t.root(indexClass);
        ASSERT_NE(root, nullptr);
        for (int q = 0; q < 400; ++q) {
            std::unique_ptr<COdbSelectBase> select = RandomSelect<Select>(rng, keys);
            // One select object serves all three searches, so a search must leave nothing in it
            // that alters the next answer.
            Answer probed = Search(root, select.get(), false);
            Answer steered = Search(root, select.get(), true);
            ASSERT_EQ(steered, probed) << "round " << round << " query " << q << ": "
                                       << Describe(steered) << " vs " << Describe(probed);
            // Again, now from the copies taken.
            ASSERT_EQ(Search(root, select.get(), true), probed) << "round " << round;
            ++compared;
        }
        if (round == 6) {
            // A change between queries: the copies no longer hold and are taken again.
            t.add(indexClass, keys[0], nextID);
            // Recorded as well, so that the last round may pick this entry for removal.
            entries.emplace_back(keys[0], nextID++);
            auto select = ValueSelect<Select>(keys[0], 2);
            ASSERT_EQ(Search(t.root(indexClass), select.get(), true),
                      Search(t.root(indexClass), select.get(), false));
        }
    }
    EXPECT_EQ(compared, 8 * 400);
    EXPECT_EQ(gOdbSearchCounts.fMisled, 0u);
    EXPECT_GE(t.root(indexClass)->firstLeaf()->depth(), 2);
}

TEST_F(KeySearchTest, UnsignedIndexAnswersAsTheFullProbe) {
    CompareWithAndWithoutCopies<COdbULongIndex, COdbULongSelect>(*this);
}

// Read as signed, 0x80000000 and 0xFFFFFFFF are negative and sort below 0, so the same key list
// gives another order than in the unsigned run.
TEST_F(KeySearchTest, SignedIndexAnswersAsTheFullProbe) {
    CompareWithAndWithoutCopies<COdbLongIndex, COdbLongSelect>(*this);
}

// An insertion tries the end of the tree first: wherever that answers, the full search must
// answer the same leaf and position, and it must answer for entries above every key.
TEST_F(KeySearchTest, AnInsertionAtTheEndGoesWhereTheSearchPutsIt) {
    for (int32_t indexClass : {-8, -7}) {
        SCOPED_TRACE("index class " + std::to_string(indexClass));
        if (owner->root != nullptr)
            owner->root->release();
        owner->root = nullptr;
        // Without this reset, root() would load the previous pass's tree from its mark.
        owner->rootMark = 0;
        OdbValueGuard<int32_t> indexGuard(gOdbCurrentIndexClass, indexClass);
        OdbValueGuard<OdbTag> keyGuard(gOdbCurrentKeyTag, kKeyTag);
        std::mt19937 rng(TestSeed(9104 + uint32_t(-indexClass)));
        uint32_t nextID = 1, appended = 0, searched = 0;
        uint32_t top = 0, topID = 0; // the largest entry so far
        for (int n = 0; n < 3000; ++n) {
            // Rising keys, equal keys and lower ones, with rising and falling IDs.
            uint32_t key = 0, id = 0;
            switch (rng() % 4) {
            case 0:
                key = top + 1 + rng() % 3;
                id = nextID++;
                break;
            case 1:
                key = top;
                id = nextID++;
                break;
            case 2:
                key = top;
                // Gives an ID below the largest entry's: with topID 10, one from 1 to 9. If topID
                // is 0 or 1 there is none below it, and a fresh ID is taken.
                id = topID > 1 ? 1 + rng() % (topID - 1) : nextID++;
                break;
            default:
                // Any key below top; the test for 0 also avoids a remainder by zero.
                key = top > 0 ? rng() % top : 0;
                id = nextID++;
            }
            KeyItem item;
            item.fID = id;
            item.key = key;
            if (COdbNode* r = root(indexClass)) {
                std::unique_ptr<COdbSelectBase> select(reinterpret_cast<COdbSelectBase*>(
                    COdbMetaClass::lookup(indexClass)
                        ->fKeyProc(OdbFourCC("ngky"), reinterpret_cast<intptr_t>(&item), 0, 0)));
                int32_t at = -1;
                COdbNode* end = COdbNode::appendPlace(r, select.get(), at);
                Answer full = Search(r, select.get(), n % 2 == 0);
                // Worked out from top and topID alone, without the tree. With top 5 and topID 9,
                // (5, 10) is above, while (5, 8) and (4, 11) are not. Keys rise by at most 3 a
                // step, so they stay within 9000 and both orders agree on them.
                bool above = indexClass == -8
                                 ? (key > top || (key == top && id > topID))
                                 : (int32_t(key) > int32_t(top) || (key == top && id > topID));
                EXPECT_EQ(end != nullptr, above) << "key " << key << " id " << id;
                if (end != nullptr) {
                    EXPECT_EQ(end, full.leaf);
                    EXPECT_EQ(at, full.i);
                    ++appended;
                } else {
                    ++searched;
                }
            }
            // Updated only after the checks, which need the largest entry already in the tree, not
            // the new one.
            if (indexClass == -8 ? key > top : int32_t(key) > int32_t(top))
                top = key, topID = id;
            else if (key == top && id > topID)
                topID = id;
            add(indexClass, key, id);
            if (n == 1500)
                commitAndPurgeChildren(indexClass); // the end is loaded again
        }
        // Two of the four cases go above the largest entry and the other two, except near the
        // start, do not, so about 1500 of each are expected and 500 leaves ample room.
        EXPECT_GT(appended, 500u);
        EXPECT_GT(searched, 500u);
        EXPECT_GE(root(indexClass)->firstLeaf()->depth(), 2);
        // Orders by key and then by ID, signed for class -7. It reads the global index class, so
        // the guard above must still be in force when the tree is checked.
        auto less = [](COdbNode* a, int32_t i, COdbNode* b, int32_t j) {
            const auto& x = static_cast<COdbKeyIndex*>(a)->fEntries[i];
            const auto& y = static_cast<COdbKeyIndex*>(b)->fEntries[j];
            bool isSigned = gOdbCurrentIndexClass == -7;
            if (x.fKey != y.fKey)
                return isSigned ? int32_t(x.fKey) < int32_t(y.fKey) : x.fKey < y.fKey;
            return x.fID < y.fID;
        };
        EXPECT_EQ(OdbCheckTree(root(indexClass), less), "");
    }
}

TEST_F(KeySearchTest, AKeyLookupSearchesOnePathOfADeepTree) {
    const int32_t indexClass = -8;
    OdbValueGuard<int32_t> indexGuard(gOdbCurrentIndexClass, indexClass);
    OdbValueGuard<OdbTag> keyGuard(gOdbCurrentKeyTag, kKeyTag);
    std::mt19937 rng(TestSeed(9103));
    const uint32_t count = 12000;
    // 7919 and 12000 have no common factor, so n * 7919 % 12000 takes each value below 12000 once.
    // Times 3, the keys begin 0, 23757, 11514, and no key leaves a remainder when divided by 3.
    for (uint32_t n = 0; n < count; ++n)
        add(indexClass, (n * 7919u) % count * 3, n + 1); // unique keys, not ascending
    COdbNode* top = root(indexClass);
    int32_t depth = top->firstLeaf()->depth();
    ASSERT_GE(depth, 2);
    struct Row {
        bool cache;
        uint64_t leaves = 0, inners = 0;
    } rows[] = {{false}, {true}};
    const int lookups = 200;
    for (Row& row : rows) {
        // Each row draws its own keys, so the rows are compared by their totals, not lookup by
        // lookup.
        std::mt19937 keysRng(rng());
        // Zeroed for each row, so after the loop the counts are those of the steered row alone.
        gOdbSearchCounts = {};
        for (int q = 0; q < lookups; ++q) {
            // Every fourth lookup asks for a multiple of 3 plus 1, which the tree cannot hold: 50
            // misses in 200.
            uint32_t key = keysRng() % count * 3 + (q % 4 == 0 ? 1 : 0); // some keys missing
            COdbULongSelect select(kKeyTag, key);
            Answer a = Search(top, &select, row.cache);
            if (q % 4 != 0) {
                ASSERT_EQ(a.status, 2) << key;
                EXPECT_EQ(static_cast<COdbKeyIndex*>(a.leaf)->fEntries[a.i].fKey, key);
            }
        }
        row.leaves = gOdbSearchCounts.fLeaf;
        row.inners = gOdbSearchCounts.fInner;
    }
    // Steered: at most two paths per lookup (a miss may end beside a child boundary).
    EXPECT_EQ(gOdbSearchCounts.fMisled, 0u);
    EXPECT_LE(rows[1].leaves, uint64_t(2 * lookups));
    EXPECT_LE(rows[1].inners, uint64_t(2 * depth * lookups));
    // Steering must save at least two thirds of the leaf searches: 400 steered would need more
    // than 1200 probed.
    EXPECT_LT(rows[1].leaves * 3, rows[0].leaves)
        << rows[1].leaves << " steered against " << rows[0].leaves << " probed";
}

} // namespace

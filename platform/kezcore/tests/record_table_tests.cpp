#include "record_table.h"
#include "heap_failure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <new>
#include <random>
#include <vector>

namespace {

using kezcore::RecordTable;

std::vector<uint8_t> Record(uint32_t id, size_t length) {
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<uint8_t>(id * 31 + i);
    return bytes;
}

bool Holds(const RecordTable& table, uint32_t id, const std::vector<uint8_t>& expected) {
    uint16_t length = 0;
    const uint8_t* bytes = table.Find(id, &length);
    return bytes != nullptr && length == expected.size() &&
           (length == 0 || std::memcmp(bytes, expected.data(), length) == 0);
}

// Random puts, rewrites and erasures of small, empty and arena records against a map, with the
// invariants checked after every step. Ids from a narrow range collide in their home buckets, so
// buckets fill, pass ids on and take them back.
TEST(RecordTable, RandomEditsAgreeWithAMap) {
    struct Case {
        const char* name;
        uint32_t idRange;
        uint32_t idStep;
    };
    const Case cases[] = {
        {"random ids", 0xFFFFFFFFu, 1},
        {"a counter", 600, 1},
        {"ids 4096 apart", 600, 4096},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordTable table;
        std::map<uint32_t, std::vector<uint8_t>> model;
        std::mt19937 random(7);
        for (int step = 0; step < 6000; ++step) {
            const uint32_t id = (random() % c.idRange) * c.idStep;
            const unsigned action = random() % 10;
            if (action < 6) {
                const size_t lengths[] = {0, 1, 16, 17, 300};
                const auto bytes = Record(id + step, lengths[random() % 5]);
                table.Put(id, bytes.data(), static_cast<uint16_t>(bytes.size()));
                model[id] = bytes;
            } else {
                EXPECT_EQ(table.Erase(id), model.erase(id) == 1);
            }
            ASSERT_TRUE(table.CheckInvariants()) << "step " << step;
            ASSERT_EQ(table.Count(), model.size());
        }
        for (const auto& [id, bytes] : model)
            EXPECT_TRUE(Holds(table, id, bytes)) << id;
        std::vector<uint32_t> ids;
        for (const auto& entry : model)
            ids.push_back(entry.first);
        EXPECT_EQ(table.Ids(), ids);
    }
}

TEST(RecordTable, MissingIdsAreNotFoundInAFullTable) {
    RecordTable table;
    const auto bytes = Record(1, 16);
    for (uint32_t id = 0; id < 20000; ++id)
        table.Put(id * 2, bytes.data(), 16);
    ASSERT_TRUE(table.CheckInvariants());
    uint16_t length = 7;
    for (uint32_t id = 0; id < 20000; ++id)
        ASSERT_EQ(table.Find(id * 2 + 1, &length), nullptr) << id;
    EXPECT_EQ(length, 7) << "a miss leaves the length alone";
    EXPECT_FALSE(table.Erase(1));
}

TEST(RecordTable, ALongRecordRewrittenShorterKeepsItsBytesAndClearEmptiesTheTable) {
    RecordTable table;
    const auto longer = Record(5, 400);
    const auto shorter = Record(6, 200);
    const auto small = Record(7, 3);
    table.Put(5, longer.data(), 400);
    table.Put(5, shorter.data(), 200);
    EXPECT_TRUE(Holds(table, 5, shorter));
    table.Put(5, small.data(), 3);
    EXPECT_TRUE(Holds(table, 5, small));
    table.Put(5, longer.data(), 400);
    EXPECT_TRUE(Holds(table, 5, longer));
    EXPECT_TRUE(table.CheckInvariants());
    table.Clear();
    EXPECT_EQ(table.Count(), 0u);
    uint16_t length = 0;
    EXPECT_EQ(table.Find(5, &length), nullptr);
    EXPECT_TRUE(table.CheckInvariants());
}

// Records of every kind, from empty to long, through many growths, then erased and rewritten
// across the inline size both ways: each reads back with its bytes after every stage.
TEST(RecordTable, ManyRecordsOfMixedLengthsSurviveGrowthErasureAndRewrites) {
    const size_t lengths[] = {0, 1, 7, 8, 15, 16, 17, 64, 1000};
    RecordTable table;
    std::map<uint32_t, std::vector<uint8_t>> model;
    std::mt19937 random(11);
    auto everyRecordHolds = [&] {
        for (const auto& [id, bytes] : model)
            if (!Holds(table, id, bytes))
                return false;
        return table.Count() == model.size() && table.CheckInvariants();
    };
    for (uint32_t n = 0; n < 60000; ++n) {
        const uint32_t id = random();
        const auto bytes = Record(id, lengths[n % 9]);
        table.Put(id, bytes.data(), static_cast<uint16_t>(bytes.size()));
        model[id] = bytes;
        if (n == 15 || n == 1000 || n == 20000) {
            ASSERT_TRUE(everyRecordHolds()) << n << " records";
        }
    }
    ASSERT_TRUE(everyRecordHolds());

    size_t index = 0;
    for (auto at = model.begin(); at != model.end(); ++index) {
        if (index % 3 == 0) {
            ASSERT_TRUE(table.Erase(at->first));
            at = model.erase(at);
            continue;
        }
        if (index % 3 == 1) {
            // Long to short, short to long, and long to another long.
            const size_t length = at->second.size() > 16 ? index % 17 : 17 + index % 500;
            at->second = Record(at->first + 1, length);
            table.Put(at->first, at->second.data(), static_cast<uint16_t>(length));
        }
        ++at;
    }
    ASSERT_TRUE(everyRecordHolds());
    for (uint32_t n = 0; n < 1000; ++n) {
        uint16_t length = 0;
        const uint32_t id = random();
        if (model.count(id) == 0) {
            EXPECT_EQ(table.Find(id, &length), nullptr);
        }
    }
}

// Every allocation of a put refused in turn: a new short record that makes the table grow, a
// new long one, a long one rewritten at another length, a short one rewritten long. Each refusal
// raises std::bad_alloc and leaves the table as it was; with no refusal the put lands.
TEST(RecordTable, ARefusedAllocationLeavesTheTableAsItWas) {
    RecordTable table;
    std::map<uint32_t, std::vector<uint8_t>> model;
    const auto small = Record(1, 16);
    // 32 is two thirds of the first 16 buckets: the next new id makes the table grow.
    for (uint32_t id = 1; id <= 32; ++id) {
        const auto bytes = Record(id, id % 2 != 0 ? 16 : 40);
        table.Put(id, bytes.data(), static_cast<uint16_t>(bytes.size()));
        model[id] = bytes;
    }
    struct Step {
        const char* name;
        uint32_t id;
        size_t length;
    };
    const Step steps[] = {
        {"a new short record that grows the table", 100, 16},
        {"a new long record", 101, 300},
        {"a long record rewritten longer", 2, 41},
        {"a short record rewritten long", 3, 17},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const auto bytes = Record(step.id + 7, step.length);
        bool landed = false;
        for (long allowed = 0; !landed && allowed < 10; ++allowed) {
            folio::FailHeapAllocation(uint64_t(allowed) + 1);
            try {
                table.Put(step.id, bytes.data(), static_cast<uint16_t>(bytes.size()));
                landed = true;
            } catch (const std::bad_alloc&) {
            }
            const bool refused = folio::HeapFailurePending() == 0;
            folio::FailHeapAllocation(0);
            ASSERT_EQ(landed, !refused) << allowed;
            if (landed)
                model[step.id] = bytes;
            ASSERT_TRUE(table.CheckInvariants()) << allowed;
            ASSERT_EQ(table.Count(), model.size()) << allowed;
            for (const auto& [id, expected] : model)
                ASSERT_TRUE(Holds(table, id, expected)) << allowed << " id " << id;
        }
        EXPECT_TRUE(landed);
    }
}

// A long record rewritten again and again at changing lengths, then erased, holds no more
// memory than one copy of it: replaced and erased bytes are given back.
TEST(RecordTable, RewrittenAndErasedLongRecordsGiveTheirMemoryBack) {
    RecordTable table;
    const auto first = Record(9, 300);
    table.Put(9, first.data(), 300);
    const int64_t held = folio::HeapBytesHeld();
    for (int round = 0; round < 1000; ++round) {
        const auto bytes = Record(round, 300 + round % 50);
        table.Put(9, bytes.data(), static_cast<uint16_t>(bytes.size()));
    }
    EXPECT_LE(folio::HeapBytesHeld(), held + 50);
    EXPECT_TRUE(table.Erase(9));
    EXPECT_LE(folio::HeapBytesHeld(), held - 300);
}

// A record put again from its own bytes, as Find gave them: the same length, shorter (long to
// long, long to inline) and inline to inline.
TEST(RecordTable, ARecordPutFromItsOwnBytesKeepsThem) {
    RecordTable table;
    const auto original = Record(4, 300);
    table.Put(4, original.data(), 300);
    for (uint16_t length : {300, 200, 16, 9}) {
        SCOPED_TRACE(length);
        uint16_t found = 0;
        const uint8_t* bytes = table.Find(4, &found);
        ASSERT_NE(bytes, nullptr);
        table.Put(4, bytes, length);
        EXPECT_TRUE(
            Holds(table, 4, std::vector<uint8_t>(original.begin(), original.begin() + length)));
    }
    EXPECT_TRUE(table.CheckInvariants());
}

} // namespace

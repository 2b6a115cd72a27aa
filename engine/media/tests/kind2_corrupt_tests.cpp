// Damaged choreographed documents: three small kind-2 documents cut at every byte, with every
// bit of their first 512 bytes flipped, as 100,000 seeded mutants, and with planted object
// counts, chunk sizes and partition output sizes. Every read, whole or fed to the
// demultiplexer, ends with a document, null or an exception of the engine's family, and asks
// for no block above 1032 x the input + 1 MB.
//
// The long sweeps run as shards (Shards/...), each a CTest entry of its own.
#include "kind2_fixture.h"

#include "vq_alloc.h"
#include "vq_exception.h"
#include "vq_stream_encoding.h"
#include "vq_unknown_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {
using namespace kind2_test;

constexpr int kMutantShards = KIND2_MUTANT_SHARDS;
constexpr int kMutants = 100000;

// Where the numbers of choreography data lie in a document.
struct DataMap {
    struct Number {
        size_t at;
        size_t length;
    };
    Number objectCount{};
    std::vector<Number> chunkSizes;
    std::vector<size_t> partitionHeads; // offsets of the 5-byte heads {method, u32 length}
};

// Reads one number at at (bias -16); false when it runs off the end.
bool ReadNumber(const std::string& bytes, size_t& at, int64_t& value, DataMap::Number* where) {
    const size_t start = at;
    uint64_t v = 0;
    for (int shift = 0; at < bytes.size() && shift < 35; shift += 7) {
        const auto b = static_cast<uint8_t>(bytes[at++]);
        v |= uint64_t(b & 0x7F) << shift;
        if (!(b & 0x80)) {
            value = static_cast<int64_t>(static_cast<uint32_t>(v)) - 16;
            if (where)
                *where = {start, at - start};
            return true;
        }
    }
    return false;
}

// Walks the choreography data of a sound document as the writer lays them out.
DataMap MapData(const std::string& bytes) {
    DataMap map;
    size_t at = 8;
    int64_t length = 0;
    EXPECT_TRUE(ReadNumber(bytes, at, length, nullptr));
    at = static_cast<size_t>(length);
    int64_t objects = 0;
    EXPECT_TRUE(ReadNumber(bytes, at, objects, &map.objectCount));
    std::vector<bool> partitioned;
    for (int64_t i = 0; i < objects; ++i) {
        int64_t reference = 0, flag = 0;
        ReadNumber(bytes, at, reference, nullptr);
        ReadNumber(bytes, at, flag, nullptr);
        partitioned.push_back(flag & 1);
    }
    for (;;) {
        int64_t count = 0;
        if (!ReadNumber(bytes, at, count, nullptr) || count == 0)
            break;
        std::vector<int64_t> sizes;
        for (int64_t s = 0; s < count; ++s) {
            int64_t header = 0;
            ReadNumber(bytes, at, header, nullptr);
            sizes.push_back(header / 2);
        }
        size_t total = 0;
        std::vector<int64_t> objectOf, chunkOf;
        for (int64_t size : sizes) {
            int64_t c = size;
            if (size != 0 && count > 1) {
                DataMap::Number chunk{};
                ReadNumber(bytes, at, c, &chunk);
                map.chunkSizes.push_back(chunk);
            }
            int64_t index = 0;
            ReadNumber(bytes, at, index, nullptr);
            objectOf.push_back(index);
            chunkOf.push_back(c);
            total += static_cast<size_t>(size);
        }
        // The second pass carries each specification's first chunk, in order: a partitioned
        // object's starts with its head.
        size_t first = at;
        for (size_t i = 0; i < sizes.size(); ++i) {
            const int64_t object = objectOf[i];
            if (object >= 0 && size_t(object) < partitioned.size() && partitioned[size_t(object)] &&
                std::min(chunkOf[i], sizes[i]) >= 5)
                map.partitionHeads.push_back(first);
            first += static_cast<size_t>(std::max<int64_t>(0, std::min(chunkOf[i], sizes[i])));
        }
        at += total;
    }
    return map;
}

std::string Encoded(int32_t value, uint8_t width) {
    uint8_t bytes[8];
    const size_t n = VqEncodeVarInt(value, width, -16, bytes);
    return std::string(reinterpret_cast<char*>(bytes), n);
}

class Kind2Corrupt : public Kind2Fixture {
protected:
    void SetUp() override {
        if (!Loaded())
            GTEST_SKIP() << "the player and compressor libraries were not built";
        if (corpus().empty())
            BuildCorpus();
    }

    void BuildCorpus() {
        Shape shapes[3];
        shapes[0].textBytes = 3000;
        shapes[1].textBytes = 0;
        shapes[1].backgroundStratum = 0;
        shapes[1].valueB = 1;
        shapes[1].pictures = 2;
        shapes[1].soundSamples = 0;
        shapes[2].textBytes = 5000;
        shapes[2].valueA = 0;
        shapes[2].pictures = 2;
        shapes[2].soundSamples = 0;
        shapes[2].backgroundStratum = 5;
        for (const Shape& shape : shapes) {
            NewDocument();
            Build(shape);
            ASSERT_TRUE(AdoptRead(Write(*document))); // as Kind2Document: written once read
            document->SetChoreographySettings({shape.valueA, shape.valueB});
            corpus().push_back(Write(*document));
            settings().push_back({shape.valueA, shape.valueB});
        }
        NewDocument();
    }

    static std::vector<std::string>& corpus() {
        static std::vector<std::string> documents;
        return documents;
    }
    // The choreography settings each document of the corpus was written with.
    static std::vector<ChoreographySettings>& settings() {
        static std::vector<ChoreographySettings> values;
        return values;
    }

    // Reads one input whole, and fed in 1 KB chunks when fed is set; fails the test on an
    // exception outside the engine's family and on an allocation above the bound.
    void ReadOne(const std::string& bytes, const std::string& what, bool fed = false) {
        // The host events of earlier reads would otherwise grow one record of the fake host
        // past the bound, counted against this input.
        services.hostEvents.clear();
        VqAllocHook hook;
        VqAllocHook::Install(&hook);
        try {
            std::unique_ptr<VqObject> read = ReadWhole(bytes);
            // A damaged class identifier may name an unregistered item class: the document
            // then reads as the unknown-document placeholder.
            if (read) {
                EXPECT_TRUE(dynamic_cast<foDocument*>(read.get()) ||
                            dynamic_cast<VqUnknownDocument*>(read.get()))
                    << what;
            }
        } catch (const VqException&) {
        } catch (...) {
            ADD_FAILURE() << what << ": read whole, an exception outside the engine's family";
        }
        if (fed) {
            try {
                ReadFed(bytes, [] { return size_t(1024); });
            } catch (const VqException&) {
            } catch (...) {
                ADD_FAILURE() << what << ": fed, an exception outside the engine's family";
            }
        }
        VqAllocHook::Remove();
        const size_t limit = 1032 * bytes.size() + (1u << 20);
        if (hook.largest > limit)
            ADD_FAILURE() << what << ": an allocation of " << hook.largest << " bytes";
        ++reads;
    }

    size_t reads = 0;
};

TEST_F(Kind2Corrupt, TheCorpusReadsBackAndHasWhatThePlantsNeed) {
    ASSERT_EQ(corpus().size(), 3u);
    size_t chunkSizes = 0, heads = 0;
    for (size_t d = 0; d < corpus().size(); ++d) {
        const std::string& bytes = corpus()[d];
        EXPECT_LT(bytes.size(), 24000u);
        std::unique_ptr<VqObject> read = ReadWhole(bytes);
        auto* copy = dynamic_cast<foDocument*>(read.get());
        ASSERT_NE(copy, nullptr);
        copy->SetChoreographySettings(settings()[d]);
        EXPECT_TRUE(Write(*copy) == bytes) << d;
        int early = 0;
        EXPECT_NE(ReadFed(
                      bytes, [] { return size_t(7); }, &early),
                  nullptr);
        EXPECT_EQ(early, 0);
        const DataMap map = MapData(bytes);
        EXPECT_GT(map.objectCount.length, 0u);
        chunkSizes += map.chunkSizes.size();
        heads += map.partitionHeads.size();
        for (size_t head : map.partitionHeads) {
            ASSERT_LE(head + 5, bytes.size());
            uint32_t output = 0;
            for (int i = 0; i < 4; ++i)
                output |= uint32_t(uint8_t(bytes[head + 1 + size_t(i)])) << (8 * i);
            EXPECT_GT(output, 0u) << "a partition head where the map puts it";
            EXPECT_LE(output, 6000u) << "a partition head where the map puts it";
        }
    }
    EXPECT_GT(chunkSizes, 0u) << "a group of several specifications";
    EXPECT_GT(heads, 0u) << "a partitioned object alone in its group";
}

TEST_F(Kind2Corrupt, PlantedCountsChunkSizesAndPartitionSizes) {
    const int32_t values[] = {0, 0x7FFFFFFF, static_cast<int32_t>(0xFFFFFFF0u)};
    for (size_t d = 0; d < corpus().size(); ++d) {
        const std::string& bytes = corpus()[d];
        const DataMap map = MapData(bytes);
        auto plant = [&](const DataMap::Number& field, const std::string& with,
                         const std::string& what) {
            std::string mutant = bytes;
            mutant.replace(field.at, field.length, with);
            ReadOne(mutant, "document " + std::to_string(d) + " " + what, true);
        };
        for (int32_t value : values) {
            const std::string v = std::to_string(value);
            plant(map.objectCount, Encoded(value, 0), "object count " + v);
            for (const DataMap::Number& chunk : map.chunkSizes)
                plant(chunk, Encoded(value, 0), "chunk size " + v);
            for (size_t head : map.partitionHeads) {
                std::string le(4, '\0');
                for (int i = 0; i < 4; ++i)
                    le[static_cast<size_t>(i)] = static_cast<char>(uint32_t(value) >> (8 * i));
                plant({head + 1, 4}, le, "partition size " + v);
            }
        }
    }
    EXPECT_GT(reads, 20u);
}

// A document record whose class number stays but whose minor version changes names a class
// that is not registered: the document becomes the unknown-document placeholder, which frees
// the background picture it read, never resolved, after the streams.
TEST_F(Kind2Corrupt, AnUnknownDocumentFreesItsUnresolvedBackgroundPicture) {
    for (int choreography : {0, 1}) {
        NewDocument();
        Shape shape;
        shape.textBytes = 0;
        shape.soundSamples = 0;
        shape.pictures = 0;
        Build(shape);
        VqMemoryStream out;
        instance.WriteDocument(*document, out, choreography);
        std::string bytes = BytesOf(out);
        ASSERT_EQ(static_cast<uint8_t>(bytes[16]) & 0x3C, 0x10) << "minor version 0";
        bytes[16] = static_cast<char>(bytes[16] ^ 0x04); // minor version 1
        ReadOne(bytes, "kind " + std::to_string(1 + choreography), true);
    }
}

class Kind2Sweep : public Kind2Corrupt, public ::testing::WithParamInterface<int> {};

TEST_P(Kind2Sweep, EveryTruncation) {
    const std::string& bytes = corpus()[static_cast<size_t>(GetParam())];
    for (size_t n = 0; n < bytes.size(); ++n) {
        ReadOne(bytes.substr(0, n), "truncated to " + std::to_string(n), n % 64 == 0);
        if (HasFailure())
            return;
    }
}

TEST_P(Kind2Sweep, EveryBitOfTheFirst512Bytes) {
    const std::string& bytes = corpus()[static_cast<size_t>(GetParam())];
    for (size_t i = 0; i < 512 && i < bytes.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string mutant = bytes;
            mutant[i] = static_cast<char>(mutant[i] ^ (1 << bit));
            ReadOne(mutant, "bit " + std::to_string(bit) + " of byte " + std::to_string(i));
            if (HasFailure())
                return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, Kind2Sweep, ::testing::Range(0, 3));

class Kind2Mutants : public Kind2Corrupt, public ::testing::WithParamInterface<int> {};

TEST_P(Kind2Mutants, SeededRandomMutants) {
    uint64_t state = 0x5EED0002u;
    auto next = [&state](uint32_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>((state >> 33) % bound);
    };
    for (int m = 0; m < kMutants; ++m) {
        // Every mutant draws the same numbers in every shard; a shard reads its own share.
        std::string mutant = corpus()[next(3)];
        const uint32_t count = 1 + next(8);
        const uint32_t at = next(static_cast<uint32_t>(mutant.size()));
        const uint32_t how = next(3);
        std::string inserted;
        for (uint32_t k = 0; k < count; ++k)
            inserted += static_cast<char>(next(256));
        if (m % kMutantShards != GetParam())
            continue;
        switch (how) {
        case 0: // overwrite
            mutant.replace(at, std::min<size_t>(count, mutant.size() - at), inserted, 0,
                           std::min<size_t>(count, mutant.size() - at));
            break;
        case 1: // insert
            mutant.insert(at, inserted);
            break;
        default: // delete
            mutant.erase(at, count);
            break;
        }
        ReadOne(mutant, "mutant " + std::to_string(m), m % 16 == 0);
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Shards, Kind2Mutants, ::testing::Range(0, kMutantShards));

} // namespace

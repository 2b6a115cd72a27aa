// Any input: ReadFromStream returns a document, returns null or raises an exception of the
// engine's family, and never allocates more than the input can justify.
#include "archive_bytes.h"

#include "corpus_builder.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "test_document.h"
#include "test_object.h"
#include "vq_alloc.h"
#include "vq_doc_instance.h"
#include "vq_exception.h"
#include "vq_item.h"
#include "vq_item_list.h"
#include "vq_stream_encoding.h"
#include "vq_temp_file_stream.h"
#include "vq_unknown_document.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Two item lists of three test items each, as document members.
void AddItemLists(TestDocument& document, CorpusKeep& keep) {
    for (int32_t l = 0; l < 2; ++l) {
        auto list = std::make_unique<VqItemList>();
        for (int32_t i = 0; i < 3; ++i) {
            auto item = std::make_unique<RecordingItem>();
            item->tag = 10 * l + i;
            list->AddTail(item.get());
            keep.push_back(std::move(item));
        }
        document.AddMember(list.get());
        keep.push_back(std::move(list));
    }
}

// A child item belongs to its parent, which frees it.
bool OwnedByParent(const VqObject* object) {
    const auto* item = dynamic_cast<const VqItem*>(object);
    return item && item->GetIsChildFlag() && item->GetParent(0) != nullptr;
}

class CorruptInput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        TestDocument::ownedByAnother = &OwnedByParent;
        FakeEngineServices services;
        VqDocInstance instance;
        CorpusShape shapes[] = {{3, 1024, 2}, {12, 6000, 3}, {45, 20000, 4}, {2, 0, 2}};
        // The last one carries a temporary file stream and item lists.
        shapes[3].tempStreams = 1;
        shapes[3].addMembers = AddItemLists;
        for (const CorpusShape& shape : shapes) {
            VqMemoryStream stream;
            BuildCorpusDocument(stream, shape);
            corpus().push_back(Contents(stream));
        }
    }

    static void TearDownTestSuite() { TestDocument::ownedByAnother = nullptr; }

    static std::vector<Bytes>& corpus() {
        static std::vector<Bytes> documents;
        return documents;
    }

    // Reads one input; fails the test on anything but a document, null or a VqException,
    // and on an allocation larger than 8 x the input + 1 MB. With failAt set, that request
    // (counting every block, those of new too) is refused. Answers the requests made.
    size_t ReadOne(const Bytes& bytes, const std::string& what, size_t failAt = 0) {
        VqMemoryStream stream;
        Fill(stream, bytes);
        int objectsBefore = TestObject::liveCount;
        int documentsBefore = TestDocument::liveCount;
        VqAllocHook hook;
        hook.failAt = failAt;
        VqAllocHook::Install(&hook);
        try {
            std::unique_ptr<VqObject> read(instance.ReadFromStream(stream, nullptr));
            if (read) {
                // A damaged class identifier may name an unregistered item class: its
                // document then reads as the unknown-document placeholder.
                EXPECT_TRUE(dynamic_cast<TestDocument*>(read.get()) ||
                            dynamic_cast<VqUnknownDocument*>(read.get()))
                    << what;
                // A refusal the read got past leaves the document whole.
                if (failAt != 0) {
                    auto* document = dynamic_cast<TestDocument*>(read.get());
                    EXPECT_TRUE(document && document->GetMemberCount() == wholeMembers) << what;
                    for (size_t i = 0; document && i < document->GetMemberCount(); ++i)
                        EXPECT_NE(nullptr, document->GetMember(i)) << what;
                }
            }
        } catch (const VqException& failure) {
            // Memory running out is no damage, and no damage is reported for it.
            if (failAt != 0 && !dynamic_cast<const VqMemoryException*>(&failure))
                ADD_FAILURE() << what << ": a refused allocation reported as another failure";
        } catch (...) {
            VqAllocHook::Remove();
            ADD_FAILURE() << what << ": an exception outside the engine's family";
            return hook.requests;
        }
        VqAllocHook::Remove();
        if (TestObject::liveCount != objectsBefore || TestDocument::liveCount != documentsBefore)
            ADD_FAILURE() << what << ": objects were leaked or freed twice";
        size_t limit = 8 * bytes.size() + (1u << 20);
        if (hook.largest > limit)
            ADD_FAILURE() << what << ": an allocation of " << hook.largest << " bytes";
        ++reads;
        return hook.requests;
    }

    FakeEngineServices services;
    VqDocInstance instance;
    size_t reads = 0;
    size_t wholeMembers = 0; // the members of the document read under refusals, read whole
};

TEST_F(CorruptInput, TheCorpusReadsBack) {
    ASSERT_EQ(4u, corpus().size());
    for (const Bytes& bytes : corpus()) {
        EXPECT_GE(bytes.size(), 600u);
        EXPECT_LE(bytes.size(), 21000u);
        VqMemoryStream stream;
        Fill(stream, bytes);
        std::unique_ptr<VqObject> read(instance.ReadFromStream(stream, nullptr));
        auto* document = dynamic_cast<TestDocument*>(read.get());
        ASSERT_NE(nullptr, document);
        EXPECT_GT(document->GetMemberCount(), 2u);
        for (size_t i = 0; i < document->GetMemberCount(); ++i)
            EXPECT_NE(nullptr, document->GetMember(i));
    }
    // The temporary file stream and the item lists come back whole.
    VqMemoryStream stream;
    Fill(stream, corpus()[3]);
    std::unique_ptr<VqObject> read(instance.ReadFromStream(stream, nullptr));
    auto* document = dynamic_cast<TestDocument*>(read.get());
    ASSERT_NE(nullptr, document);
    ASSERT_EQ(5u, document->GetMemberCount());
    EXPECT_NE(nullptr, dynamic_cast<VqTempFileStream*>(document->GetMember(2)));
    for (size_t i : {3u, 4u}) {
        auto* list = dynamic_cast<VqItemList*>(document->GetMember(i));
        ASSERT_NE(nullptr, list) << i;
        EXPECT_EQ(3u, list->GetCount());
    }
}

// Out of memory at every step of a read: each request in turn is refused, through the whole
// read of the small document and of the one with a temporary file and item lists.
TEST_F(CorruptInput, EveryAllocationRefusedInTurn) {
    for (size_t d : {0u, 3u}) {
        {
            VqMemoryStream stream;
            Fill(stream, corpus()[d]);
            std::unique_ptr<VqObject> read(instance.ReadFromStream(stream, nullptr));
            auto* document = dynamic_cast<TestDocument*>(read.get());
            ASSERT_NE(nullptr, document);
            wholeMembers = document->GetMemberCount();
        }
        const size_t total = ReadOne(corpus()[d], "document " + std::to_string(d));
        ASSERT_GT(total, 10u);
        for (size_t failAt = 1; failAt <= total; ++failAt) {
            ReadOne(corpus()[d],
                    "document " + std::to_string(d) + " refused at " + std::to_string(failAt),
                    failAt);
            if (HasFailure())
                return;
        }
    }
}

TEST_F(CorruptInput, EveryTruncation) {
    for (const Bytes& bytes : corpus())
        for (size_t n = 0; n < bytes.size(); ++n)
            ReadOne(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)),
                    "truncated to " + std::to_string(n));
}

TEST_F(CorruptInput, EveryBitFlipOfTheFirst512Bytes) {
    for (const Bytes& bytes : corpus()) {
        for (size_t i = 0; i < 512 && i < bytes.size(); ++i) {
            for (int bit = 0; bit < 8; ++bit) {
                Bytes mutant = bytes;
                mutant[i] ^= static_cast<uint8_t>(1 << bit);
                ReadOne(mutant, "bit " + std::to_string(bit) + " of byte " + std::to_string(i));
            }
        }
    }
}

// The item lists lie past the first 512 bytes of the document that holds them: a flip there can
// make one item the child of another, which then owns it.
TEST_F(CorruptInput, EveryBitFlipOfTheItemLists) {
    const Bytes& bytes = corpus()[3];
    for (size_t i = 512; i < bytes.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes mutant = bytes;
            mutant[i] ^= static_cast<uint8_t>(1 << bit);
            ReadOne(mutant, "bit " + std::to_string(bit) + " of byte " + std::to_string(i));
        }
    }
}

TEST_F(CorruptInput, SeededRandomMutants) {
    uint64_t state = 0x5EED5EEDu;
    auto next = [&state](uint32_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>((state >> 33) % bound);
    };
    for (int m = 0; m < 100000; ++m) {
        // One mutant in 32 comes from the document with a temporary file, whose reads cost a
        // file creation each; the others from the three plain ones.
        Bytes mutant = corpus()[m % 32 == 31 ? 3 : next(3)];
        uint32_t count = 1 + next(8);
        uint32_t at = next(static_cast<uint32_t>(mutant.size()));
        switch (next(3)) {
        case 0: // overwrite
            for (uint32_t k = 0; k < count && at + k < mutant.size(); ++k)
                mutant[at + k] = static_cast<uint8_t>(next(256));
            break;
        case 1: // insert
            for (uint32_t k = 0; k < count; ++k)
                mutant.insert(mutant.begin() + at, static_cast<uint8_t>(next(256)));
            break;
        default: // delete
            mutant.erase(mutant.begin() + at,
                         mutant.begin() + std::min<size_t>(mutant.size(), at + count));
            break;
        }
        ReadOne(mutant, "mutant " + std::to_string(m));
        if (HasFailure())
            return;
    }
}

// A small document written field by field, so that any one field can be planted with a value.
struct Sketch {
    enum Field {
        kDocumentLength,
        kDocumentId,
        kDocumentReference,
        kObjectLength,
        kObjectId,
        kStringLength,
        kStringLength2,
        kOtherReference,
        kStreamReference,
        kStreamLength,
        kStreamRecordLength,
        kStreamId,
        kStreamBodyLength,
        kFieldCount
    };

    Field planted = kFieldCount;
    Bytes plantedBytes;

    void Number(Bytes& out, Field field, int32_t value, uint8_t width) const {
        if (field == planted) {
            out.insert(out.end(), plantedBytes.begin(), plantedBytes.end());
            return;
        }
        uint8_t bytes[8];
        size_t n = VqEncodeVarInt(value, width, -16, bytes);
        out.insert(out.end(), bytes, bytes + n);
    }
    void Record(Bytes& out, Field lengthField, const Bytes& record) const {
        Number(out, lengthField, static_cast<int32_t>(record.size()), 4);
        out.insert(out.end(), record.begin(), record.end());
    }

    Bytes Build() const {
        Bytes document = Hex("D0 3F");
        Number(document, kDocumentId, 0, 0);
        document.push_back(0x11); // mode 1
        Number(document, kDocumentReference, 1, 0);
        document.push_back(0x0E); // -2
        document.push_back(0x10); // terminator

        Bytes object = Hex("90 3F");
        Number(object, kObjectId, 1, 0);
        object.push_back(0x11);
        object.push_back(0x10);
        Number(object, kStringLength, 3, 0);
        Number(object, kStringLength2, 3, 0);
        object.insert(object.end(), {'a', 'b', 'c'});
        object.insert(object.end(), {0x8E, 0x01});       // 1.0
        object.insert(object.end(), {0x8E, 0x01, 0x10}); // date
        Bytes spec = Hex("93 02");
        spec.resize(261, 0);
        object.insert(object.end(), spec.begin(), spec.end());
        Number(object, kOtherReference, 1, 0);
        Number(object, kStreamReference, 2, 0);

        Bytes stream = Hex("90 06");
        Number(stream, kStreamId, 2, 0);
        stream.push_back(0x11);
        stream.push_back(0x10);
        Number(stream, kStreamBodyLength, 4, 0);
        stream.insert(stream.end(), {'d', 'a', 't', 'a'});

        Bytes out = Hex("56 51 46 4F 11 00 11 00");
        Bytes body;
        Record(body, kDocumentLength, document);
        Record(body, kObjectLength, object);
        Record(body, kStreamRecordLength, stream);
        body.insert(body.end(), {0x10, 0, 0, 0});
        Number(out, kStreamLength, static_cast<int32_t>(12 + body.size()), 4);
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

TEST_F(CorruptInput, PlantedIdsLengthsAndLongNumbers) {
    {
        Sketch sound;
        VqMemoryStream stream;
        Fill(stream, sound.Build());
        std::unique_ptr<VqObject> read(instance.ReadFromStream(stream, nullptr));
        auto* document = dynamic_cast<TestDocument*>(read.get());
        ASSERT_NE(nullptr, document);
        ASSERT_EQ(1u, document->GetMemberCount());
        EXPECT_NE(nullptr, document->GetMember(0));
    }
    const int32_t values[] = {-17, -2, 0x7FFFFFFF, static_cast<int32_t>(0xFFFFFFF0u)};
    for (int field = 0; field < Sketch::kFieldCount; ++field) {
        Sketch sketch;
        sketch.planted = static_cast<Sketch::Field>(field);
        for (int32_t value : values) {
            for (uint8_t width : {uint8_t(0), uint8_t(4)}) {
                uint8_t bytes[8];
                size_t n = VqEncodeVarInt(value, width, -16, bytes);
                sketch.plantedBytes.assign(bytes, bytes + n);
                ReadOne(sketch.Build(),
                        "field " + std::to_string(field) + " value " + std::to_string(value));
            }
        }
        sketch.plantedBytes = Hex("FF FF FF FF FF 01"); // a six-byte number
        ReadOne(sketch.Build(), "six-byte number in field " + std::to_string(field));
        sketch.plantedBytes = Hex("80 80 80 80 80 80");
        ReadOne(sketch.Build(), "unterminated number in field " + std::to_string(field));
    }
    EXPECT_GT(reads, 100u);
}

} // namespace

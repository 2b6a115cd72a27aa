// The document record format: header, kind-1 bodies, unknown classes and failing records.
#include "archive_bytes.h"

#include "test_document.h"
#include "test_object.h"
#include "vq_archive_forms.h"
#include "vq_class_info.h"
#include "vq_doc_instance.h"
#include "vq_exception.h"
#include "vq_object_container.h"
#include "vq_stream_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// Numbers in the hex strings are stored with 16 added, seven bits a byte, low bits first, with the
// high bit set while more bits follow. So 10 is 0, 0F is -1, and 97 01 is 23 + 128 - 16 = 135.
// Fields of fixed width are padded with 00.
class RecordTest : public ::testing::Test {
protected:
    // Fill replaces the old contents and rewinds the stream, so one test can call this many times.
    // The caller owns the document, and a null result means that none was read.
    std::unique_ptr<VqObject> Read(const Bytes& bytes) {
        Fill(input, bytes);
        return std::unique_ptr<VqObject>(instance.ReadFromStream(input, nullptr));
    }

    VqDocInstance instance;
    VqMemoryStream input;
    VqMemoryStream output;
};

// Checks the writer against fixed bytes and then the reader against the same bytes, so a mistake
// made alike on both sides still shows.
TEST_F(RecordTest, TheTestDocumentWithOneStreamHasItsGoldenBytes) {
    VqMemoryStream stream;
    stream.Write("abc", 3);
    TestDocument document;
    document.AddMember(&stream);
    instance.WriteDocument(document, output, 0);
    // The length field 38 is 40, which counts the whole document from the magic to the end record.
    // Record 17 has 7 bytes and record 19 has 9: class 90 06, id 1, mode 1, a terminator, then
    // length 3 and "abc". The final 10 00 00 00 is a record of length 0, which ends the list.
    const Bytes golden = Hex("56 51 46 4F 11 00 11 00 38 00 00 00 17 00 00 00 D0 3F 10 11 11 0E "
                             "10 19 00 00 00 90 06 11 11 10 13 61 62 63 10 00 00 00");
    EXPECT_EQ(golden, Contents(output));

    std::unique_ptr<VqObject> read = Read(golden);
    auto* copy = dynamic_cast<TestDocument*>(read.get());
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(1u, copy->GetMemberCount());
    auto* readStream = dynamic_cast<VqMemoryStream*>(copy->GetMember(0));
    ASSERT_NE(nullptr, readStream);
    EXPECT_EQ(Bytes({'a', 'b', 'c'}), Contents(*readStream));
    // A stream that was read must stand at its start, ready for its user, and not behind the bytes
    // just loaded.
    EXPECT_EQ(0u, readStream->Tell());
    EXPECT_EQ(1, copy->GetStoredVersion());
    // The copy owns the stream created for it, whereas the document written above only pointed at
    // a local one.
    EXPECT_EQ(1u, copy->GetOwnedCount());
}

TEST_F(RecordTest, HeadersAreAcceptedOnlyWhenSound) {
    struct Case {
        const char* bytes;
        int accepted;
    } cases[] = {
        {"56 51 46 4F 10 00 11 00 38 00 00 00", 1}, // version 0
        {"56 51 46 4F 11 00 11 00 38 00 00 00", 1}, // version 1
        {"56 51 46 4F 12 00 11 00 38 00 00 00", 0}, // version 2
        {"56 51 46 4F 97 01 11 00 38 00 00 00", 0}, // version 135
        {"56 51 46 4F 11 00 11 00 10 00 00 00", 0}, // length 0
        {"56 51 46 4E 11 00 11 00 38 00 00 00", 0}, // wrong magic
    };
    for (const Case& c : cases) {
        Fill(input, Hex(c.bytes));
        // Both start at 0 so that the check for kind 1 below passes only if the header reader
        // stored a value, in the refused cases too.
        uint16_t version = 0, kind = 0;
        uint32_t length = 0;
        EXPECT_EQ(c.accepted, instance.ReadDocumentHeader(input, version, kind, length)) << c.bytes;
        EXPECT_EQ(12u, input.Tell()); // all four fields are read in any case
        EXPECT_EQ(1, kind);
    }
}

// Kind 3 quietly gives no document, while 0, 4 and the large value raise an exception. Callers
// have to handle both outcomes. The last check shows that an unsupported version also ends
// quietly.
TEST_F(RecordTest, KindsOtherThanOneAndTwoAreNotRead) {
    struct Case {
        const char* kind;
        bool unknownVersion;
    } cases[] = {{"13 00", false}, {"10 00", true}, {"14 00", true}, {"8F 7F", true}};
    for (const Case& c : cases) {
        Bytes bytes = Hex(std::string("56 51 46 4F 11 00 ") + c.kind + " 38 00 00 00 10 00 00 00");
        if (c.unknownVersion)
            EXPECT_THROW(Read(bytes), VqUnknownVersion) << c.kind;
        else
            EXPECT_EQ(nullptr, Read(bytes)) << c.kind;
    }
    EXPECT_EQ(nullptr, Read(Hex("56 51 46 4F 12 00 11 00 38 00 00 00")));
}

TEST_F(RecordTest, AnEmptyStructureIsNoDocument) {
    // The length 1C is 12, just the size of the header, so the structure has no room for a record.
    EXPECT_EQ(nullptr, Read(Hex("56 51 46 4F 11 00 11 00 1C 00 00 00 10 00 00 00")));
}

// ---- Kind 2 ----

// A choreography archive's stand-in: it keeps the streams handed to it and writes them after
// the structure as a count and each stream's length and bytes; LoadStep reads them back from
// the stream's position at its first call, a number only when 5 bytes follow it, as the real
// loader does, and answers 0 while bytes are missing.
class ListingArchive : public VqArchive {
public:
    // The kChoreography flag sets this archive apart from the plain ones in other tests, which
    // pass 0 there.
    ListingArchive(VqStream* stream, int loading) : VqArchive(stream, loading, kChoreography) {}

    // The expected arguments are the ones ListingInstance::RegisterStreams passes, so the two must
    // be changed together. The pointers are kept without ownership, and the streams must live
    // until WriteData has run.
    void AddStreamObject(VqStream* stream, int32_t stratum, int32_t first, int32_t second,
                         int32_t separate, int32_t partitioned) override {
        EXPECT_EQ(0, stratum);
        EXPECT_EQ(0, first);
        EXPECT_EQ(200, second);
        EXPECT_EQ(0, separate + partitioned);
        streams.push_back(stream);
        // Noting the position shows when registration happened relative to the output. The whole
        // list is copied out each time because the archive may be gone when the test looks at it.
        registeredAt.push_back(GetStream()->Tell());
        if (registered)
            *registered = registeredAt;
    }

    // The count takes as few bytes as it needs, while each length takes four. For "abc" alone this
    // gives 11, 13 00 00 00, 61 62 63 and the trailer 10 00 00 00.
    void WriteData() {
        WriteVarInt(static_cast<int32_t>(streams.size()), 0);
        for (VqStream* stream : streams) {
            Bytes bytes = Contents(dynamic_cast<VqMemoryStream&>(*stream));
            WriteVarInt(static_cast<int32_t>(bytes.size()), 4);
            Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        }
        WriteVarInt(0, 4); // the trailer that makes the last number readable
    }

    // Can be called again after answering 0. position_ moves on only once a whole number or a
    // whole stream has been taken, so a later call resumes at the first incomplete piece and
    // nothing is loaded twice.
    int LoadStep() override {
        VqStream& stream = *GetStream();
        // The start is taken at the first call and not in the constructor, because the structure
        // is read from the same stream before the data.
        if (!started_) {
            started_ = true;
            startedAt = position_ = stream.Tell();
        }
        for (;;) {
            const uint32_t available = stream.Length() - position_;
            // A count_ of -1 means that the count has not been read yet.
            if (count_ < 0) {
                if (available < 5)
                    return 0;
                stream.Seek(position_);
                count_ = stream.ReadVarInt(0, -16);
                position_ = stream.Tell();
                continue;
            }
            // All streams are in, but the answer is 1 only when the four trailer bytes are there
            // too. Data that lacks just its last byte therefore still counts as incomplete.
            if (static_cast<int32_t>(loaded.size()) == count_)
                return available >= 4 ? 1 : 0; // the trailer
            if (available < 4 + 5)
                return 0;
            stream.Seek(position_);
            const uint32_t n = static_cast<uint32_t>(stream.ReadVarInt(4, -16));
            // position_ still points at the length here, so the next call reads the length again.
            // Checking before the string is made also keeps a damaged length from asking for more
            // memory than the stream has bytes.
            if (stream.Length() - stream.Tell() < n)
                return 0;
            std::string bytes(n, '\0');
            stream.Read(bytes.data(), n);
            loaded.push_back(bytes);
            position_ = stream.Tell();
        }
    }

    std::vector<VqStream*> streams;
    std::vector<uint32_t> registeredAt;          // the stream's position at each registration
    std::vector<uint32_t>* registered = nullptr; // receives registeredAt when set
    std::vector<std::string> loaded;
    uint32_t startedAt = 0;

private:
    bool started_ = false;
    uint32_t position_ = 0;
    int32_t count_ = -1;
};

// The document instance of a program that has a choreography archive: its archive is the
// stand-in, and a test document's streams are its media.
class ListingInstance : public VqDocInstance {
public:
    // The caller owns the archive and destroys it, so the positions go to this instance's own
    // registeredAt, which the test can read afterwards.
    VqArchive* NewStrataArchive(VqStream& stream, int loading) override {
        archive = new ListingArchive(&stream, loading);
        archive->registered = &registeredAt;
        return archive;
    }
    // Members that are not streams are passed over. The streams are registered in member order,
    // which is also the order in which their data is written and loaded.
    void RegisterStreams(VqArchive& target, VqObject& item) override {
        auto& document = dynamic_cast<TestDocument&>(item);
        for (size_t i = 0; i < document.GetMemberCount(); ++i)
            if (auto* stream = dynamic_cast<VqStream*>(document.GetMember(i)))
                target.AddStreamObject(stream, 0, 0, 200, 0, 0);
    }
    void WriteChoreography(VqArchive& target) override {
        dynamic_cast<ListingArchive&>(target).WriteData();
    }

    // Copies the results out while the archive still exists. The start position is kept on failure
    // too, but the loaded streams only after the base class has finished without an exception.
    void FinishRead(VqObject& document, VqArchive& from, VqWindowLink window) override {
        auto& listingArchive = dynamic_cast<ListingArchive&>(from);
        try {
            VqDocInstance::FinishRead(document, from, window);
        } catch (...) {
            startedAt = listingArchive.startedAt;
            throw;
        }
        startedAt = listingArchive.startedAt;
        loaded = listingArchive.loaded;
    }

    // Dangles once the archive's owner has deleted it, so use the copies below after a read or
    // write has returned.
    ListingArchive* archive = nullptr; // the last one made, while its caller holds it
    // What the last archive saw.
    std::vector<uint32_t> registeredAt;
    std::vector<std::string> loaded;
    uint32_t startedAt = 0;
};

class KindTwoTest : public RecordTest {
protected:
    // The streams belong to the fixture, since the document in WriteTwoStreams is local and is
    // destroyed before the bytes are checked.
    KindTwoTest() { streams[0].Write("abc", 3), streams[1].Write("defgh", 5); }

    // Returns everything in output, which it does not clear first, so a second call in one test
    // would return both documents joined.
    Bytes WriteTwoStreams(ListingInstance& writer) {
        TestDocument document;
        document.AddMember(&streams[0]);
        document.AddMember(&streams[1]);
        writer.WriteDocument(document, output, 1);
        return Contents(output);
    }

    VqMemoryStream streams[2];
};

TEST_F(KindTwoTest, TheStreamsAreRegisteredBeforeTheStructureAndWrittenAfterIt) {
    ListingInstance listing;
    Bytes bytes = WriteTwoStreams(listing);
    ASSERT_GE(bytes.size(), 16u);
    // Version 1 and kind 2. Apart from the kind, the header has the same layout as in kind 1.
    EXPECT_EQ(Hex("56 51 46 4F 11 00 12 00"), Bytes(bytes.begin(), bytes.begin() + 8));
    uint32_t structureEnd = 0;
    {
        VqMemoryStream field;
        Fill(field, Bytes(bytes.begin() + 8, bytes.begin() + 12));
        // The length counts from the start of the document, so it serves directly as the offset
        // where the structure ends and the archive's data begins.
        structureEnd = static_cast<uint32_t>(field.ReadVarInt(4, -16));
    }
    // Position 12 follows the magic (4 bytes), version (2), kind (2) and length (4). Any larger
    // value would mean that a record had been written before the streams were known to the
    // archive.
    EXPECT_EQ(std::vector<uint32_t>({12, 12}), listing.registeredAt)
        << "registered after the length placeholder, before the first record";
    ASSERT_LT(structureEnd, bytes.size());
    EXPECT_EQ(Hex("10 00 00 00"), Bytes(bytes.begin() + structureEnd - 4,
                                        bytes.begin() + structureEnd)); // the end record
    Bytes data(bytes.begin() + structureEnd, bytes.end());
    // Count 2, then length 3 with "abc", length 5 with "defgh", and the trailer: 21 bytes in all.
    EXPECT_EQ(Hex("12 13 00 00 00 61 62 63 15 00 00 00 64 65 66 67 68 10 00 00 00"), data);
    // The streams' records carry no bytes of their own in a choreographed structure.
    EXPECT_EQ(bytes.begin() + structureEnd, std::search(bytes.begin(), bytes.begin() + structureEnd,
                                                        data.begin() + 5, data.begin() + 8));

    // Taken before the read, so the check after the reset shows that the document and nothing else
    // was created and destroyed.
    const int documents = TestDocument::liveCount;
    Fill(input, bytes);
    std::unique_ptr<VqObject> read(listing.ReadFromStream(input, nullptr));
    auto* copy = dynamic_cast<TestDocument*>(read.get());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(2u, copy->GetMemberCount());
    EXPECT_EQ(structureEnd, listing.startedAt);
    EXPECT_EQ(std::vector<std::string>({"abc", "defgh"}), listing.loaded);
    read.reset();
    EXPECT_EQ(documents, TestDocument::liveCount);
}

TEST_F(KindTwoTest, ChoreographyDataCutShortIsACorruptArchive) {
    ListingInstance listing;
    Bytes bytes = WriteTwoStreams(listing);
    const int documents = TestDocument::liveCount;
    // The cuts stop LoadStep at different places. Without the last byte, 3 of the 4 trailer bytes
    // remain. Without 6, 7 bytes are left for the second stream, fewer than the 9 needed. Without
    // 12, 8 bytes follow the count, too few for the first.
    for (size_t cut : {bytes.size() - 1, bytes.size() - 6, bytes.size() - 12}) {
        Fill(input, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
        // The delete only matters if no exception comes: the test then fails without leaking the
        // document.
        EXPECT_THROW(delete listing.ReadFromStream(input, nullptr), VqCorruptArchive) << cut;
        EXPECT_EQ(documents, TestDocument::liveCount) << "the document went with the failure";
    }
    // A header whose structure runs past the stream's end.
    Bytes longer = bytes;
    // FF 0F is 127 + 15 * 128 - 16 = 2031, far more than this short document holds.
    longer[8] = 0xFF, longer[9] = 0x0F;
    Fill(input, longer);
    EXPECT_THROW(delete listing.ReadFromStream(input, nullptr), VqCorruptArchive);
    EXPECT_EQ(documents, TestDocument::liveCount);
}

// The base class supplies no such archive. Writing kind 2 then raises VqNotImplemented, and
// reading it raises VqUnknownVersion, even for bytes that ListingInstance reads.
TEST_F(KindTwoTest, AProgramWithoutAChoreographyArchiveNeitherWritesNorReadsKindTwo) {
    TestDocument document;
    EXPECT_THROW(instance.WriteDocument(document, output, 1), VqNotImplemented);

    ListingInstance listing;
    Bytes bytes = WriteTwoStreams(listing);
    {
        VqDocInstance plain;
        Fill(input, bytes);
        EXPECT_THROW(delete plain.ReadFromStream(input, nullptr), VqUnknownVersion);
    }
}

// A document of 200 objects with every kind of reference, read back and compared.
TEST_F(RecordTest, ARoundTripKeepsValuesAndSharing) {
    constexpr size_t kCount = 200;
    std::vector<std::unique_ptr<TestObject>> objects;
    for (size_t i = 0; i < kCount; ++i) {
        auto object = std::make_unique<TestObject>();
        object->text = ("text " + std::to_string(i * 37)).c_str();
        // Zero would need i = 12.5. The values are multiples of 0.125, so they compare exactly
        // after the trip.
        object->number = 0.25 * static_cast<double>(i) - 3.125; // never 0.0, stored as 2.0
        object->date.SetSeconds(1000000.0 + 60.0 * static_cast<double>(i));
        // Runs from -100 to 99, so negative offsets, zero and positive ones are all stored.
        object->date.SetOffset(static_cast<int32_t>(i) - 100);
        object->file.SetPath(("C:\\dir\\file" + std::to_string(i) + ".txt").c_str());
        objects.push_back(std::move(object));
    }
    VqMemoryStream shared;
    shared.Write("shared bytes", 12);
    // Mostly backward references, such as 9 to 4, with a forward one at every seventh object, such
    // as 6 to 7. The last object gets none and so keeps a null reference.
    for (size_t i = 0; i + 1 < kCount; ++i)
        objects[i]->other.SetObject(objects[(i + 1) % 7 == 0 ? i + 1 : i / 2].get());
    // The lines from here on override some of the loop's choices, so they must come after it.
    objects[0]->other.SetObject(objects[150].get()); // forward, far
    objects[5]->other.SetObject(nullptr);            // null (-1)
    objects[10]->other.SetObject(objects[11].get()); // two references to one object
    objects[12]->other.SetObject(objects[11].get());
    for (size_t i : {3u, 60u, 199u})
        objects[i]->stream.SetObject(&shared); // one stream, three users, written once

    TestDocument document;
    for (auto& object : objects)
        document.AddMember(object.get());
    instance.WriteDocument(document, output, 0);

    // The stream's record appears once.
    Bytes bytes = Contents(output);
    // The length 1C is 12, followed by the text "shared bytes". Including the length byte ties the
    // match to a stream's body.
    Bytes streamBody = Hex("1C 73 68 61 72 65 64 20 62 79 74 65 73");
    size_t found = 0;
    for (size_t i = 0; i + streamBody.size() <= bytes.size(); ++i)
        if (std::equal(streamBody.begin(), streamBody.end(), bytes.begin() + static_cast<long>(i)))
            ++found;
    EXPECT_EQ(1u, found);

    std::unique_ptr<VqObject> read = Read(bytes);
    auto* copy = dynamic_cast<TestDocument*>(read.get());
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(kCount, copy->GetMemberCount());
    // The 200 objects and the one shared stream. A stream read once for each user would give 203.
    EXPECT_EQ(kCount + 1, copy->GetOwnedCount());
    // No reference may still be waiting for its target, so the forward ones, such as 0 to 150,
    // were all filled in.
    EXPECT_EQ(0u, copy->GetContainer().GetWaitingCount());
    std::vector<TestObject*> readObjects;
    for (size_t i = 0; i < kCount; ++i) {
        auto* object = dynamic_cast<TestObject*>(copy->GetMember(i));
        ASSERT_NE(nullptr, object) << i;
        readObjects.push_back(object);
    }
    for (size_t i = 0; i < kCount; ++i) {
        SCOPED_TRACE(i);
        const TestObject& before = *objects[i];
        const TestObject& after = *readObjects[i];
        EXPECT_EQ(before.text, after.text);
        EXPECT_EQ(before.number, after.number);
        // Dates are stored in single precision, so the expected value goes through float as well.
        EXPECT_EQ(static_cast<double>(static_cast<float>(before.date.Seconds())),
                  after.date.Seconds());
        EXPECT_EQ(before.date.Offset(), after.date.Offset());
        EXPECT_STREQ(before.file.Path(), after.file.Path());
        if (!before.other.GetObject()) {
            EXPECT_EQ(nullptr, after.other.GetObject());
        } else {
            // Finds the target's index in the original list, so that the copy is compared by
            // identity: the reference must lead to the object at the same index. The loop relies
            // on every non-null reference pointing into objects.
            size_t target = 0;
            while (objects[target].get() != before.other.GetObject())
                ++target;
            EXPECT_EQ(readObjects[target], after.other.GetObject());
        }
        EXPECT_EQ(before.stream.GetObject() != nullptr, after.stream.GetObject() != nullptr);
    }
    EXPECT_EQ(readObjects[10]->other.GetObject(), readObjects[12]->other.GetObject());
    VqObject* readShared = readObjects[3]->stream.GetObject();
    EXPECT_EQ(readShared, readObjects[60]->stream.GetObject());
    EXPECT_EQ(readShared, readObjects[199]->stream.GetObject());
    auto* sharedCopy = dynamic_cast<VqMemoryStream*>(readShared);
    ASSERT_NE(nullptr, sharedCopy);
    EXPECT_EQ(1, sharedCopy->SameContents(shared));

    // Writing the copy gives the same bytes.
    VqMemoryStream again;
    instance.WriteDocument(*copy, again, 0);
    // Equal bytes show that the order of records and their ids survived too, beyond the fields
    // compared above.
    EXPECT_EQ(bytes, Contents(again));
}

// A class registered only while a document is written.
class Ephemeral : public TestObject {
public:
    // Keeps only a reference, so the ClassInfo must outlive the object.
    explicit Ephemeral(const ClassInfo& info) : info_(info) {}
    const ClassInfo& GetClassInfo() const override { return info_; }

private:
    const ClassInfo& info_;
};

TEST_F(RecordTest, RecordsOfUnregisteredClassesAreSkipped) {
    TestObject before, after;
    before.text = "before";
    after.text = "after";
    Bytes bytes;
    {
        // Bit 0 of the key 0x1E80 is clear, so this is not an item class and gets no placeholder
        // when read. The inner block ends the registration before the read begins.
        ClassInfo nonItem(ClassKey(0x1E80), nullptr);
        Ephemeral unknown(nonItem);
        unknown.text = "unknown";
        TestDocument document;
        document.AddMember(&before);
        document.AddMember(&unknown);
        document.AddMember(&after);
        instance.WriteDocument(document, output, 0);
        bytes = Contents(output);
    }
    std::unique_ptr<VqObject> read = Read(bytes);
    auto* copy = dynamic_cast<TestDocument*>(read.get());
    ASSERT_NE(nullptr, copy);
    ASSERT_EQ(3u, copy->GetMemberCount());
    ASSERT_NE(nullptr, copy->GetMember(0));
    // The skipped record leaves a null at its index and does not shift the later members, so
    // callers must check each member.
    EXPECT_EQ(nullptr, copy->GetMember(1));
    auto* last = dynamic_cast<TestObject*>(copy->GetMember(2));
    ASSERT_NE(nullptr, last);
    EXPECT_EQ(VqString("after"), last->text);
}

TEST_F(RecordTest, AnUnregisteredFirstRecordGivesNoDocument) {
    // An item class (bit 0) nobody registered, whose record is too short for an item's own
    // part: its unknown-document placeholder fails to read, and so does the document.
    try {
        // D1 3C is 0x1E41, with bit 0 set. The record's 5 bytes hold just class, id 0, mode 1 and
        // the terminator. Either a null result or a VqException passes.
        EXPECT_EQ(nullptr, Read(Hex("56 51 46 4F 11 00 11 00 38 00 00 00 "
                                    "15 00 00 00 D1 3C 10 11 10 "
                                    "10 00 00 00")));
    } catch (const VqException&) {
    }
    // A test object as the first record is not a document: it is dropped.
    output.SetLength(0);
    {
        VqArchive archive(&output, 0, 0);
        TestObject object;
        // The header is written by hand because the record is not a document. The size 12 must be
        // given, as the text contains zero bytes.
        output.Write("VQFO\x11\x00\x11\x00\x38\x00\x00\x00", 12);
        archive.WriteObject(&object);
        output.WriteVarInt(0, 4, -16);
    }
    EXPECT_EQ(nullptr, Read(Contents(output)));
}

TEST_F(RecordTest, PersistModeFourInADocumentIsCorrupt) {
    TestObject object;
    object.SetPersistMode(4);
    TestDocument document;
    document.AddMember(&object);
    EXPECT_THROW(instance.WriteDocument(document, output, 0), VqArchiveException);

    VqArchive archive(&input, 1, 0);
    // Class 0x1F80, id -1, persist mode 4 and the terminator.
    Fill(input, Hex("90 3F 0F 14 10"));
    VqObject* made = nullptr;
    // made is assigned before the call and so is still set after the exception. A failed read
    // leaves the object with the caller, which is why the test deletes it.
    EXPECT_THROW(instance.ReadObjectBody(archive, made = new TestObject(), 0), VqCorruptArchive);
    delete made;
}

TEST_F(RecordTest, AFailingNestedRecordIsSwallowedAndSkipped) {
    // A nested record of 9 bytes whose object has persist mode 4, then a marker byte.
    Fill(input, Hex("19 00 00 00 90 3F 0F 14 10 AA AA AA AA 7E"));
    VqObjectContainer container;
    VqArchive archive(&input, 1, 0);
    archive.SetObjectContainer(&container);
    // A non-null start value that is never dereferenced. It shows that the call itself sets the
    // pointer to null.
    VqObject* object = reinterpret_cast<VqObject*>(1);
    instance.ReadObjectRecord(archive, object);
    EXPECT_EQ(nullptr, object);
    // Four length bytes and the 9 of the record. The reader skips to the record's end although it
    // failed earlier, at the mode, so the next record (here the 7E) can still be read.
    EXPECT_EQ(13u, input.Tell());

    Fill(input, Hex("10 00 00 00"));
    instance.ReadObjectRecord(archive, object);
    EXPECT_EQ(nullptr, object);

    // Lengths that cannot be right are thrown and not swallowed, since no next record can be found
    // from them. 0F is -1, and 40 is 48 with no bytes behind it.
    const char* refused[] = {"0F 00 00 00", "40 00 00 00", "8F FF FF FF"};
    for (const char* bytes : refused) {
        Fill(input, Hex(bytes));
        EXPECT_THROW(instance.ReadObjectRecord(archive, object), VqCorruptArchive) << bytes;
        // Still 4 bytes, so a refused length has not made the stream grow.
        EXPECT_EQ(4u, input.Length());
    }
}

// An object whose body reads another object record, nested as deep as the data goes.
class Nesting : public TestObject {
public:
    // Reads the child while its own record is still open, so each level adds one nested read. A
    // child that could not be read is null, which ends the chain.
    void SerializeBody(VqArchive& archive, uint32_t) override {
        if (archive.IsLoading())
            child.reset(archive.ReadObject(1));
    }
    std::unique_ptr<VqObject> child;
};

VqObject* CreateNesting(uint16_t* version) {
    *version = 0;
    return new Nesting();
}

TEST_F(RecordTest, NestedRecordsStopAtTheDepthLimit) {
    // Must stay alive during the whole read, as the nested records find CreateNesting through this
    // registration.
    ClassInfo nesting(ClassKey(0x1E40), CreateNesting);
    // Each level: length, class 0x1E40 (D0 3C), id -1, mode 1, terminator, then the next level.
    Bytes bytes;
    const int levels = 300;
    // Built from the inside out, because each length covers everything nested in it. The innermost
    // record is 5 bytes long (15 00 00 00), the next 5 + 9 = 14 (1E 00 00 00), and all 300 levels
    // take 2700 bytes.
    for (int i = levels; i >= 1; --i) {
        Bytes record = Hex("D0 3C 0F 11 10");
        record.insert(record.end(), bytes.begin(), bytes.end());
        Bytes length(8);
        // The buffer is larger than needed and is cut to the size that the encoder returns.
        size_t n = VqEncodeVarInt(static_cast<int32_t>(record.size()), 4, -16, length.data());
        length.resize(n);
        bytes = length;
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    Fill(input, bytes);
    VqArchive archive(&input, 1, 0);
    VqObject* object = nullptr;
    instance.ReadObjectRecord(archive, object);
    std::unique_ptr<VqObject> top(object);
    ASSERT_NE(nullptr, top);
    int depth = 0;
    for (auto* level = dynamic_cast<Nesting*>(top.get()); level;
         level = dynamic_cast<Nesting*>(level->child.get()))
        ++depth;
    // This tests the limit only while kMaxNesting is below the 300 levels built above. The record
    // beyond the limit is dropped and the levels outside it are kept.
    EXPECT_EQ(static_cast<int>(VqDocInstance::kMaxNesting), depth);
    // The depth counter must be back at 0 even though the innermost read was refused, or later
    // reads with this archive would reach the limit too early.
    EXPECT_EQ(0u, archive.readDepth);
}

} // namespace

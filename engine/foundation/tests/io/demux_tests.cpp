// The reentrant demultiplexer over documents of the corpus builder.
#include "io_test_util.h"

#include "test_document.h"
#include "test_object.h"
#include "vq_archive.h"
#include "vq_class_info.h"
#include "vq_exception.h"
#include "vq_reentrant_demultiplexer.h"
#include "vq_stream_encoding.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <typeinfo>

namespace {

// A test document that counts the archive hooks the demultiplexer runs.
class CountingDocument : public TestDocument {
public:
    // Patched turns a stored 0x1FC0 into this identifier by lowering one byte by one, so the two
    // values must stay exactly 0x80 apart.
    static constexpr int32_t kClassId = 0x1F40;
    // The counters are static because the class registry creates the object and the tests read the
    // results after the demultiplexer, and with it the document, may be gone. They outlive a test,
    // so the fixture's SetUp resets them.
    static inline int resolveCount = 0;
    static inline int endCount = 0;
    // The value -1 means that EndArchive has not run, which keeps that case apart from 0, where it
    // ran and found an object for every member.
    static inline int unresolvedAtEnd = -1; // members without an object when EndArchive ended

    const ClassInfo& GetClassInfo() const override;
    void ResolveAfterLoad(VqArchive& archive) override {
        ++resolveCount;
        TestDocument::ResolveAfterLoad(archive);
    }
    // The base class runs first, so the count describes the members as TestDocument leaves them.
    // The count restarts at zero on each call, so it reflects the latest document to end, while
    // endCount adds up over all of them.
    void EndArchive(VqArchive& archive) override {
        ++endCount;
        TestDocument::EndArchive(archive);
        unresolvedAtEnd = 0;
        for (size_t i = 0; i < GetMemberCount(); ++i)
            if (!GetMember(i))
                ++unresolvedAtEnd;
    }
};

// The class information below holds this function as its creator. The nothrow form of new answers
// null when memory is short, so the caller meets a null object here and not std::bad_alloc. The
// version is written before the allocation and is therefore set in either case.
VqObject* CreateCountingDocument(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) CountingDocument();
}

// A namespace-scope object, constructed before main runs the tests, so the class is known by the
// time a patched document asks for its identifier.
const ClassInfo gCountingDocumentClass(ClassKey(CountingDocument::kClassId),
                                       CreateCountingDocument);

const ClassInfo& CountingDocument::GetClassInfo() const {
    return gCountingDocumentClass;
}

// The choreography archive's stand-in: LoadStep reads whatever arrived after the body from a
// position of its own (the demultiplexer moves the stream's position to store chunks), and
// completes at the scripted call, or raises at one. Made with kAtFirstStep, it starts where the
// stream stands at its first step, as the real loader does.
class ScriptedArchive : public VqArchive {
public:
    // The largest 32-bit value serves as a marker and not as a position; LoadStep replaces it with
    // the real one before it compares anything with the stream's length.
    static constexpr uint32_t kAtFirstStep = UINT32_MAX;

    ScriptedArchive(VqStream* stream, uint32_t readFrom, int completeAt, int raiseAt)
        : VqArchive(stream, 1, kDocument), position_(readFrom), completeAt_(completeAt),
          raiseAt_(raiseAt) {}

    // Each call is one step, and the count rises before the script is consulted, so completeAt and
    // raiseAt are numbered from 1 and a raiseAt of 0 raises at no step. A raising step leaves the
    // stream, seen and position_ untouched. Once calls reaches completeAt, every further step
    // answers 1 as well.
    int LoadStep() override {
        ++calls;
        if (calls == raiseAt_)
            throw VqCorruptArchive();
        VqStream& stream = *GetStream();
        // Only this branch sets startedAt; an archive given an explicit readFrom keeps it at 0.
        if (position_ == kAtFirstStep)
            startedAt = position_ = stream.Tell();
        uint32_t length = stream.Length();
        // Nothing new means no read, but the step still counts towards completion. With a document
        // of 500 bytes and readFrom 500, the first step reads nothing; after two more bytes arrive
        // the length is 502, so the next step takes bytes 500 and 501 and moves position_ to 502.
        if (length > position_) {
            std::string more(length - position_, '\0');
            stream.Seek(position_);
            stream.Read(more.data(), length - position_);
            seen += more;
            position_ = length;
        }
        return calls >= completeAt_ ? 1 : 0;
    }

    int calls = 0;
    std::string seen; // bytes read after the body, in order
    uint32_t startedAt = 0;

private:
    uint32_t position_;
    int completeAt_;
    int raiseAt_;
};

class ScriptedDemux : public VqReentrantDemultiplexer {
public:
    ScriptedDemux(int completeAt, int raiseAt)
        : VqReentrantDemultiplexer(nullptr), completeAt_(completeAt), raiseAt_(raiseAt) {}

    // GetTotalLength is the length announced in the header, so the header must have been read
    // before this runs. Starting there makes the archive skip the whole document and collect just
    // the bytes sent after it. The raw pointer is kept for the tests to look at and dangles once
    // the demultiplexer is destroyed.
    VqArchive* MakeArchive() override {
        scripted =
            new ScriptedArchive(&GetReceiveStream(), GetTotalLength(), completeAt_, raiseAt_);
        return scripted;
    }

    ScriptedArchive* scripted = nullptr; // owned by the demultiplexer
private:
    int completeAt_;
    int raiseAt_;
};

// A demultiplexer whose MakeArchive has no memory.
class RefusingDemux : public VqReentrantDemultiplexer {
public:
    RefusingDemux() : VqReentrantDemultiplexer(nullptr) {}
    VqArchive* MakeArchive() override { return nullptr; }
};

// Encodes one number as the engine stores it, with -16 as the lower bound, the same bound that a
// reader must pass to ReadVarInt to get the value back. The tests patch encoded fields in place,
// which works because a field fills its whole width whatever its value.
Bytes Number(int32_t value, uint8_t width) {
    uint8_t bytes[8];
    size_t n = VqEncodeVarInt(value, width, -16, bytes);
    return Bytes(bytes, bytes + n);
}

// Builds the 12 bytes in front of a body: four of magic, two of version at offset 4, two of kind
// at offset 6 and four of length at offset 8. The length counts the header too, so a body of 4
// bytes is announced as 16.
Bytes Header(uint16_t version, uint16_t kind, uint32_t length) {
    Bytes out = {'V', 'Q', 'F', 'O'};
    for (const Bytes& part :
         {Number(version, 2), Number(kind, 2), Number(static_cast<int32_t>(length), 4)})
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

class Demux : public ::testing::Test {
protected:
    // Building the corpus needs a document instance, and this runs before the first fixture object
    // and its instance_ exist, so a temporary one is made. What stays behind is plain bytes, which
    // do not depend on that instance.
    static void SetUpTestSuite() {
        VqDocInstance instance;
        corpus() = BuildCorpus();
    }
    static std::vector<Bytes>& corpus() {
        static std::vector<Bytes> documents;
        return documents;
    }

    void SetUp() override {
        CountingDocument::resolveCount = 0;
        CountingDocument::endCount = 0;
        CountingDocument::unresolvedAtEnd = -1;
    }

    // The corpus document i with its kind and its document class patched.
    static Bytes Patched(size_t i, uint16_t kind, bool counting) {
        // Works on a copy, so the shared corpus stays as built for the other tests.
        Bytes bytes = corpus()[i];
        Bytes kindBytes = Number(kind, 2);
        std::copy(kindBytes.begin(), kindBytes.end(), bytes.begin() + 6);
        // Offset 16 is the 12-byte header plus the 4-byte length of the first record, where the
        // document's class identifier begins. Its second byte counts in steps of 0x80, so 0x3F to
        // 0x3E takes 0x80 from the identifier. The two checks catch a corpus whose first record
        // has another class or layout, where the patch would hit an unrelated byte.
        if (counting) {
            EXPECT_EQ(0xD0, bytes[16]);
            EXPECT_EQ(0x3F, bytes[17]); // 0x1FC0 -> 0x1F40
            bytes[17] = 0x3E;
        }
        return bytes;
    }

    static int Feed(VqReentrantDemultiplexer& demux, const Bytes& bytes, size_t from, size_t n) {
        return demux.AddBytes(bytes.data() + from, static_cast<uint32_t>(n));
    }

    // Constructed anew for each test and alive throughout it; the demultiplexer refuses a header
    // when no document instance exists.
    VqDocInstance instance_;
};

// Compares two read test documents field by field (references as member indexes).
void ExpectSameDocument(TestDocument& expected, TestDocument& actual, const std::string& what) {
    ASSERT_EQ(expected.GetMemberCount(), actual.GetMemberCount()) << what;
    // Turns a reference into something comparable across two separately loaded documents, whose
    // addresses differ. A null reference gives -1 and an object outside the member list gives -2,
    // so a lost reference and a stray one are told apart, but two stray ones count as equal.
    auto indexOf = [](TestDocument& document, VqObject* object) {
        for (size_t j = 0; j < document.GetMemberCount(); ++j)
            if (document.GetMember(j) == object)
                return static_cast<long>(j);
        return object ? -2l : -1l;
    };
    for (size_t i = 0; i < expected.GetMemberCount(); ++i) {
        auto* a = dynamic_cast<TestObject*>(expected.GetMember(i));
        auto* b = dynamic_cast<TestObject*>(actual.GetMember(i));
        ASSERT_NE(nullptr, a) << what;
        ASSERT_NE(nullptr, b) << what;
        EXPECT_STREQ(a->text.Text(), b->text.Text()) << what;
        EXPECT_EQ(a->number, b->number) << what;
        EXPECT_EQ(a->date.Seconds(), b->date.Seconds()) << what;
        EXPECT_STREQ(a->file.Path(), b->file.Path()) << what;
        EXPECT_EQ(indexOf(expected, a->other.GetObject()), indexOf(actual, b->other.GetObject()))
            << what;
        VqStream* sa = a->stream.Get();
        VqStream* sb = b->stream.Get();
        // Both streams must be present or both absent. Because a mismatch returns here, sb can be
        // dereferenced below whenever sa is set.
        ASSERT_EQ(sa == nullptr, sb == nullptr) << what;
        if (sa) {
            EXPECT_EQ(1, sa->SameContents(*sb)) << what;
        }
    }
}

// A plain TEST and not one of the Demux fixture, since the fixture's instance_ would supply the
// very instance whose absence is tested. The announced 100 bytes do not arrive; the failure comes
// from the header alone.
TEST(DemuxWithoutInstance, TheHeaderNeedsADocumentInstance) {
    ASSERT_EQ(nullptr, VqDocInstance::Current());
    Bytes bytes = Header(1, 1, 100);
    VqReentrantDemultiplexer demux(nullptr);
    try {
        demux.AddBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
        ADD_FAILURE() << "no exception";
    } catch (const VqException& e) {
        // The handler also catches derived exceptions, so the typeid comparison is what pins the
        // exact class: a VqCorruptArchive or VqUnknownVersion would fail here.
        EXPECT_EQ(typeid(VqException), typeid(e));
    }
    EXPECT_EQ(VqReentrantDemultiplexer::kFailed, demux.GetState());
}

// Feeds each document in three ways that must end alike: single bytes, one whole chunk through
// Start, and the header followed by the rest. A cut exactly at byte 12 is the boundary where the
// header is complete and no body byte has come yet.
TEST_F(Demux, ByteByByteOneChunkAndHeaderFirst) {
    for (size_t d = 0; d < corpus().size(); ++d) {
        const Bytes& bytes = corpus()[d];
        const std::string what = "document " + std::to_string(d);
        {
            VqReentrantDemultiplexer demux(nullptr);
            for (size_t i = 0; i + 1 < bytes.size(); ++i) {
                ASSERT_EQ(0, Feed(demux, bytes, i, 1)) << what << " byte " << i;
                // State 0 is kHeader and 1 is kBody. Index 11 is the twelfth byte, which completes
                // the header, so the state changes on that very call and not on the next one.
                ASSERT_EQ(i < 11 ? 0 : 1, demux.GetState()) << what << " byte " << i;
            }
            EXPECT_EQ(1, Feed(demux, bytes, bytes.size() - 1, 1)) << what;
            EXPECT_EQ(VqReentrantDemultiplexer::kDone, demux.GetState()) << what;
            EXPECT_EQ(bytes.size(), demux.GetReceived());
            EXPECT_EQ(bytes.size(), demux.GetTotalLength());
            EXPECT_EQ(1, demux.GetVersion());
            EXPECT_EQ(1, demux.GetKind());
        }
        {
            VqReentrantDemultiplexer demux(nullptr);
            EXPECT_EQ(VqReentrantDemultiplexer::kHeader, demux.GetState());
            EXPECT_EQ(1, demux.Start(bytes.data(), static_cast<uint32_t>(bytes.size()))) << what;
            EXPECT_EQ(VqReentrantDemultiplexer::kDone, demux.GetState()) << what;
            EXPECT_NE(nullptr, dynamic_cast<TestDocument*>(demux.GetDocument()));
        }
        {
            VqReentrantDemultiplexer demux(nullptr);
            EXPECT_EQ(0, Feed(demux, bytes, 0, 12)) << what;
            EXPECT_EQ(VqReentrantDemultiplexer::kBody, demux.GetState());
            EXPECT_EQ(1, Feed(demux, bytes, 12, bytes.size() - 12)) << what;
            EXPECT_EQ(VqReentrantDemultiplexer::kDone, demux.GetState());
        }
    }
}

// Checks that the receive buffer grows with what has arrived and not with what the header
// promises, here about 268 million bytes. After the first chunk 12 + 1000 bytes are in, so the
// capacity may be at most 8 * 1012 + 2048 = 10144.
TEST_F(Demux, AHugeAnnouncedLengthCostsNothingUntilTheBytesArrive) {
    Bytes bytes = Header(1, 1, 0x0FFFFFE0u); // the largest a 4-byte field holds
    VqReentrantDemultiplexer demux(nullptr);
    EXPECT_EQ(0, Feed(demux, bytes, 0, bytes.size()));
    EXPECT_EQ(VqReentrantDemultiplexer::kBody, demux.GetState());
    Bytes chunk(1000, 0x10);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(0, Feed(demux, chunk, 0, chunk.size()));
        EXPECT_LE(demux.GetReceiveStream().Capacity(), 8 * demux.GetReceived() + 2048);
    }
}

TEST_F(Demux, EmptyChunksChangeNothing) {
    const Bytes& bytes = corpus()[0];
    VqReentrantDemultiplexer demux(nullptr);
    // The stops lie inside the header (5) and inside the body (20), so both waiting states meet an
    // empty chunk. The second pass feeds just the 15 bytes still lacking. A null pointer counts as
    // empty even with a length of 5, and a valid pointer does with a length of 0.
    for (size_t fed : {size_t(5), size_t(20)}) {
        Feed(demux, bytes, demux.GetReceived(), fed - demux.GetReceived());
        int32_t state = demux.GetState();
        EXPECT_EQ(0, demux.AddBytes(nullptr, 5));
        EXPECT_EQ(0, demux.AddBytes(bytes.data(), 0));
        EXPECT_EQ(state, demux.GetState());
        EXPECT_EQ(fed, demux.GetReceived());
        EXPECT_EQ(fed, demux.GetReceiveStream().Length());
    }
    Feed(demux, bytes, 20, bytes.size() - 20);
    // An empty chunk repeats the current answer: 0 while bytes are awaited, 1 once the document is
    // complete.
    EXPECT_EQ(1, demux.AddBytes(nullptr, 0));
}

TEST_F(Demux, RejectedHeadersFail) {
    const Bytes& good = corpus()[0];
    const struct {
        const char* what;
        size_t at;
        Bytes bytes;
        // The version the exception must carry is the one in the header, whatever field caused the
        // refusal. It is therefore 1 in every case but the one that patches the version itself,
        // including the case with the wrong magic.
        uint16_t version;
    } cases[] = {
        {"wrong magic", 0, {'V', 'Q', 'F', 'X'}, 1},
        {"version 2", 4, Number(2, 2), 2},
        {"kind 0", 6, Number(0, 2), 1},
        {"kind 3", 6, Number(3, 2), 1},
        {"kind 7", 6, Number(7, 2), 1},
        {"length 0", 8, Number(0, 4), 1},
        {"a length inside the header", 8, Number(12, 4), 1},
    };
    for (const auto& c : cases) {
        Bytes bytes = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + static_cast<long>(c.at));
        VqReentrantDemultiplexer demux(nullptr);
        try {
            Feed(demux, bytes, 0, bytes.size());
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const VqUnknownVersion& e) {
            EXPECT_EQ(c.version, e.version) << c.what;
        }
        EXPECT_EQ(VqReentrantDemultiplexer::kFailed, demux.GetState()) << c.what;
        // Later chunks are stored and change nothing else.
        EXPECT_EQ(1, Feed(demux, bytes, 0, 100)) << c.what;
        // The chunk that raised counts in full, although the header was refused at its start:
        // bytes are stored before they are judged. The 100 later ones come on top, and the call
        // that brings them answers 1 without raising again.
        EXPECT_EQ(bytes.size() + 100, demux.GetReceived());
        EXPECT_EQ(bytes.size() + 100, demux.GetReceiveStream().Length());
        EXPECT_EQ(VqReentrantDemultiplexer::kFailed, demux.GetState());
        EXPECT_EQ(nullptr, demux.TakeDocument());
    }
}

TEST_F(Demux, BodiesWithoutADocumentFail) {
    struct Case {
        const char* what;
        Bytes body;
    };
    // This object lives through the whole test, so the live counts below are taken with it
    // included and compared for equality, not with zero.
    TestObject object;
    VqMemoryStream objectRecord;
    {
        // The 0 makes the archive a writing one. Its block closes before the contents are taken,
        // so the record is finished by then.
        VqArchive archive(&objectRecord, 0, VqArchive::kDocument);
        instance_.WriteObjectRecord(archive, &object);
    }
    Bytes notADocument = Contents(objectRecord);
    // A record length of zero ends the structure. Alone it makes a body with no records; after the
    // object's record it makes a well-formed body whose first object is of the wrong class.
    Bytes end = Number(0, 4);
    notADocument.insert(notADocument.end(), end.begin(), end.end());
    const Case cases[] = {{"an empty structure", Number(0, 4)},
                          {"a first object that is no document", notADocument}};
    for (const Case& c : cases) {
        Bytes bytes = Header(1, 1, static_cast<uint32_t>(12 + c.body.size()));
        bytes.insert(bytes.end(), c.body.begin(), c.body.end());
        int objects = TestObject::liveCount;
        VqReentrantDemultiplexer demux(nullptr);
        try {
            Feed(demux, bytes, 0, bytes.size());
            ADD_FAILURE() << c.what << ": no exception";
        } catch (const VqException& e) {
            EXPECT_EQ(typeid(VqException), typeid(e)) << c.what;
        }
        EXPECT_EQ(VqReentrantDemultiplexer::kFailed, demux.GetState()) << c.what;
        EXPECT_EQ(nullptr, demux.GetDocument()) << c.what;
        EXPECT_EQ(objects, TestObject::liveCount) << c.what;
    }
    // The corpus document has kind 1, so MakeArchive is asked for an archive for ordinary
    // documents too and not just for choreographies. A null answer becomes an allocation exception
    // and leaves the machine failed.
    RefusingDemux refusing;
    EXPECT_THROW(Feed(refusing, corpus()[0], 0, corpus()[0].size()), VqAllocationException);
    EXPECT_EQ(VqReentrantDemultiplexer::kFailed, refusing.GetState());
}

// The document instance of a program that has a choreography archive.
class ChoreographyInstance : public VqDocInstance {
public:
    // The demultiplexer's own MakeArchive, not overridden in this test, ends up here. The script
    // completes at the second step, which leaves the machine waiting after the document's own
    // bytes.
    VqArchive* NewStrataArchive(VqStream& stream, int loading) override {
        EXPECT_EQ(1, loading);
        made = new ScriptedArchive(&stream, ScriptedArchive::kAtFirstStep, 2, 0);
        return made;
    }
    ScriptedArchive* made = nullptr; // owned by the demultiplexer that asked for it
};

TEST_F(Demux, AChoreographyIsLoadedByTheInstancesArchiveFromTheStructuresEnd) {
    Bytes bytes = Patched(1, 2, true);
    // Declared after the fixture's instance_, so it is the newer of two live instances and the one
    // the load uses. It stands before the demultiplexer and so outlives it and the archive it
    // made.
    ChoreographyInstance instance;
    VqReentrantDemultiplexer demux(nullptr);
    // Header and structure in one chunk: the structure is read, the load begins at its end.
    EXPECT_EQ(0, Feed(demux, bytes, 0, bytes.size()));
    EXPECT_EQ(VqReentrantDemultiplexer::kChoreography, demux.GetState());
    ASSERT_NE(nullptr, instance.made);
    EXPECT_EQ(demux.GetArchive(), instance.made);
    EXPECT_EQ(1, instance.made->calls);
    // The first step found the stream at the end of the structure, which here is the end of the
    // fed bytes; the bytes "XY" sent next are then the first ones the archive sees.
    EXPECT_EQ(bytes.size(), instance.made->startedAt);
    EXPECT_EQ(1, CountingDocument::resolveCount);
    EXPECT_EQ(1, demux.AddBytes("XY", 2));
    EXPECT_EQ("XY", instance.made->seen);
    EXPECT_EQ(VqReentrantDemultiplexer::kDone, demux.GetState());
}

// Just the kind is patched, and the fixture's plain VqDocInstance provides no choreography
// archive. The header is acceptable as such, yet the load ends with the same exception as an
// unsupported header.
TEST_F(Demux, ChoreographyInAProgramWithoutItsArchiveIsAnUnknownVersion) {
    Bytes bytes = Patched(0, 2, false);
    VqReentrantDemultiplexer demux(nullptr);
    EXPECT_THROW(Feed(demux, bytes, 0, bytes.size()), VqUnknownVersion);
    EXPECT_EQ(VqReentrantDemultiplexer::kFailed, demux.GetState());
}

TEST_F(Demux, AChoreographyLoadTakesSeveralSteps) {
    Bytes bytes = Patched(1, 2, true);
    {
        // Complete at step 3, raise at none. The whole document brings step 1, "AB" step 2 and
        // "CD" step 3, which answers 1. The empty chunk between them takes no step; otherwise the
        // script would complete before "CD" was read.
        ScriptedDemux demux(3, 0);
        EXPECT_EQ(0, Feed(demux, bytes, 0, bytes.size()));
        EXPECT_EQ(VqReentrantDemultiplexer::kChoreography, demux.GetState());
        EXPECT_EQ(1, CountingDocument::resolveCount);
        ASSERT_NE(nullptr, demux.scripted);
        EXPECT_EQ(1, demux.scripted->calls);
        EXPECT_EQ(nullptr, demux.TakeDocument()); // not before the load is done
        EXPECT_EQ(0, demux.AddBytes("AB", 2));
        EXPECT_EQ(2, demux.scripted->calls);
        EXPECT_EQ(0, demux.AddBytes(nullptr, 0)); // no step without bytes
        EXPECT_EQ(1, demux.AddBytes("CD", 2));
        EXPECT_EQ(3, demux.scripted->calls);
        EXPECT_EQ("ABCD", demux.scripted->seen);
        EXPECT_EQ(VqReentrantDemultiplexer::kDone, demux.GetState());
        EXPECT_EQ(1, CountingDocument::resolveCount);
        // After completion the answer stays 1 and the archive is not stepped again, so "EF" does
        // not show up in seen.
        EXPECT_EQ(1, demux.AddBytes("EF", 2));
        EXPECT_EQ(3, demux.scripted->calls);
        // EndArchive waits for the destructor: the count is still 0 in the done state and becomes
        // 1 when the block closes.
        EXPECT_EQ(0, CountingDocument::endCount);
    }
    EXPECT_EQ(1, CountingDocument::endCount);
    EXPECT_EQ(0, CountingDocument::unresolvedAtEnd);
}

TEST_F(Demux, AFailingLoadStepLeavesTheDocumentTakeable) {
    Bytes bytes = Patched(1, 2, true);
    std::unique_ptr<VqObject> taken;
    {
        // Step 1 runs with the document's bytes and step 2, brought by "x", raises long before the
        // completing step 5. By then the structure has been read, which is why a document exists
        // to be taken.
        ScriptedDemux demux(5, 2);
        EXPECT_EQ(0, Feed(demux, bytes, 0, bytes.size()));
        EXPECT_THROW(demux.AddBytes("x", 1), VqCorruptArchive);
        EXPECT_EQ(VqReentrantDemultiplexer::kFailed, demux.GetState());
        taken.reset(demux.TakeDocument());
        EXPECT_NE(nullptr, dynamic_cast<CountingDocument*>(taken.get()));
        // Taking hands over ownership, so a second call answers null. The taken document lives on
        // in the unique_ptr after the demultiplexer is gone.
        EXPECT_EQ(nullptr, demux.TakeDocument());
    }
    EXPECT_EQ(0, CountingDocument::endCount);
}

TEST_F(Demux, DestructionEndsTheArchiveOnlyAfterSuccess) {
    Bytes bytes = Patched(2, 1, true);
    int objects = TestObject::liveCount;
    {
        VqReentrantDemultiplexer demux(nullptr);
        EXPECT_EQ(1, Feed(demux, bytes, 0, bytes.size()));
        EXPECT_EQ(0, CountingDocument::resolveCount); // kind 1: no choreography hook
    }
    EXPECT_EQ(1, CountingDocument::endCount);
    EXPECT_EQ(0, CountingDocument::unresolvedAtEnd);
    EXPECT_EQ(objects, TestObject::liveCount); // the untaken document went with its objects

    // A body whose later record is corrupt: the document was read, the load failed.
    Bytes broken = bytes;
    int32_t firstLength = 0;
    {
        // Reads the length of the first record, the document's own, from the 4 bytes behind the
        // header. If it is 40, the next record's length field lies at 12 + 4 + 40 = 56.
        // Overwriting that field leaves the document's record intact and makes the following one
        // claim far more bytes than the body has.
        VqMemoryStream probe;
        probe.Write(broken.data() + 12, 4);
        probe.Seek(0);
        firstLength = probe.ReadVarInt(4, -16);
    }
    size_t second = 12 + 4 + static_cast<size_t>(firstLength); // the next record's length
    Bytes huge = Number(0x7FFFFFF, 4);
    std::copy(huge.begin(), huge.end(), broken.begin() + static_cast<long>(second));
    {
        VqReentrantDemultiplexer demux(nullptr);
        EXPECT_THROW(Feed(demux, broken, 0, broken.size()), VqCorruptArchive);
        EXPECT_EQ(VqReentrantDemultiplexer::kFailed, demux.GetState());
        EXPECT_NE(nullptr, demux.GetDocument());
    }
    // Still the 1 from the first block: destroying a failed demultiplexer does not run EndArchive,
    // but it does free the document and the objects read so far.
    EXPECT_EQ(1, CountingDocument::endCount);
    EXPECT_EQ(objects, TestObject::liveCount);
}

TEST_F(Demux, RandomChunksGiveTheDocumentThatReadFromStreamGives) {
    // A fixed seed gives the same chunks on every run, so a failing round can be repeated. The
    // generator takes its result from the high bits because the low bits of such a power-of-two
    // generator repeat after short periods.
    uint64_t state = 0xC0FFEEu;
    auto next = [&state](uint32_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>((state >> 33) % bound);
    };
    for (size_t d = 0; d < corpus().size(); ++d) {
        const Bytes& bytes = corpus()[d];
        VqMemoryStream input;
        Fill(input, bytes);
        std::unique_ptr<VqObject> expected(instance_.ReadFromStream(input, nullptr));
        ASSERT_NE(nullptr, dynamic_cast<TestDocument*>(expected.get()));
        for (int round = 0; round < 20; ++round) {
            std::unique_ptr<VqObject> taken;
            {
                VqReentrantDemultiplexer demux(nullptr);
                size_t at = 0;
                int done = 0;
                while (at < bytes.size()) {
                    // Between 1 and 4096 bytes, cut to what is left, so no chunk is empty and the
                    // loop always advances.
                    size_t n = std::min<size_t>(1 + next(4096), bytes.size() - at);
                    done = Feed(demux, bytes, at, n);
                    at += n;
                    ASSERT_EQ(at == bytes.size() ? 1 : 0, done);
                    // The block is justified by the bytes received.
                    ASSERT_LE(demux.GetReceiveStream().Capacity(), 8 * at + 2048);
                }
                // The document is taken before the block closes and compared after it, so the
                // comparison also shows that it does not depend on the demultiplexer or its
                // receive buffer.
                taken.reset(demux.TakeDocument());
            }
            auto* document = dynamic_cast<TestDocument*>(taken.get());
            ASSERT_NE(nullptr, document);
            ExpectSameDocument(*static_cast<TestDocument*>(expected.get()), *document,
                               "document " + std::to_string(d) + " round " + std::to_string(round));
        }
    }
}

// Every mutant of the corrupt-input corpus, fed in random chunks: the machine ends failed, done
// or waiting, raising only the engine's own exceptions, and leaks nothing.
TEST_F(Demux, CorruptInputEndsFailedDoneOrWaiting) {
    uint64_t state = 0x5EED5EEDu;
    auto next = [&state](uint32_t bound) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>((state >> 33) % bound);
    };
    size_t fed = 0;
    // Feeds one input and goes on after an exception, since a failed machine must still accept
    // chunks. An exception is noted as answer 1, the answer a failed machine gives.
    auto run = [&](const Bytes& bytes, const std::string& what) {
        int objects = TestObject::liveCount;
        int documents = TestDocument::liveCount;
        {
            VqReentrantDemultiplexer demux(nullptr);
            size_t at = 0;
            int result = 0;
            bool raised = false;
            while (at < bytes.size()) {
                size_t n = std::min<size_t>(1 + next(4096), bytes.size() - at);
                try {
                    result = Feed(demux, bytes, at, n);
                } catch (const VqException&) {
                    raised = true;
                    result = 1;
                } catch (...) {
                    ADD_FAILURE() << what << ": an exception outside the engine's family";
                    return;
                }
                at += n;
            }
            int32_t end = demux.GetState();
            if (raised && end != VqReentrantDemultiplexer::kFailed)
                ADD_FAILURE() << what << ": raised but ended in state " << end;
            if (result == 1 && end != VqReentrantDemultiplexer::kFailed &&
                end != VqReentrantDemultiplexer::kDone)
                ADD_FAILURE() << what << ": answered 1 in state " << end;
            // An unfinished input may wait in the header or the body. Waiting in kChoreography is
            // a failure here because the fixture's instance has no such archive, so kind 2 raises
            // instead.
            if (result == 0 && end != VqReentrantDemultiplexer::kHeader &&
                end != VqReentrantDemultiplexer::kBody)
                ADD_FAILURE() << what << ": waiting in state " << end;
        }
        // Compared after the demultiplexer's block has closed, so whatever it still owned has been
        // released. A count above the old one means a leak, one below it a double release.
        if (TestObject::liveCount != objects || TestDocument::liveCount != documents)
            ADD_FAILURE() << what << ": objects were leaked or freed twice";
        ++fed;
    };
    // Every proper prefix from 1 byte to one short of the full length, so each possible cut is
    // met, including those inside the header and inside length fields.
    for (const Bytes& bytes : corpus())
        for (size_t n = 1; n < bytes.size(); ++n)
            run(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n)),
                "truncated to " + std::to_string(n));
    // Flips single bits in at most the first 512 bytes, up to 4096 runs per document, which covers
    // the header and the first record's length and class identifier.
    for (const Bytes& bytes : corpus())
        for (size_t i = 0; i < 512 && i < bytes.size(); ++i)
            for (int bit = 0; bit < 8; ++bit) {
                Bytes mutant = bytes;
                mutant[i] ^= static_cast<uint8_t>(1 << bit);
                run(mutant, "bit " + std::to_string(bit) + " of byte " + std::to_string(i));
            }
    // Stops after the first failure so that one defect does not produce thousands of messages.
    // Each mutant overwrites, inserts or removes 1 to 8 bytes at a random place; the removal is
    // cut at the end of the document, so at 98 of 100 bytes a count of 5 removes two.
    for (int m = 0; m < 20000 && !HasFailure(); ++m) {
        Bytes mutant = corpus()[next(3)];
        uint32_t count = 1 + next(8);
        uint32_t at = next(static_cast<uint32_t>(mutant.size()));
        switch (next(3)) {
        case 0:
            for (uint32_t k = 0; k < count && at + k < mutant.size(); ++k)
                mutant[at + k] = static_cast<uint8_t>(next(256));
            break;
        case 1:
            for (uint32_t k = 0; k < count; ++k)
                mutant.insert(mutant.begin() + at, static_cast<uint8_t>(next(256)));
            break;
        default:
            mutant.erase(mutant.begin() + at,
                         mutant.begin() + std::min<size_t>(mutant.size(), at + count));
            break;
        }
        run(mutant, "mutant " + std::to_string(m));
    }
    // The random mutants give 20000 runs, so more than 10000 must come from the truncations and
    // bit flips. This notices a corpus that has shrunk until the loops above test next to nothing.
    EXPECT_GT(fed, 30000u);
}

} // namespace

// The algorithms VqStream implements once for every stream, run through streams that do not
// override them: a plain surrogate over a memory stream and a counting stream.
#include "counting_stream.h"
#include "archive_bytes.h"

#include "vq_exception.h"
#include "vq_stream_surrogate.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A base-algorithm stream of some kind with its bytes.
struct Maker {
    const char* name;
    // Returns a bare pointer into keep, which owns the stream, so keep has to outlive every use of
    // the result.
    std::function<VqStream*(std::vector<std::unique_ptr<VqStream>>&, const Bytes&)> make;
};

// The surrogate gets only a bare pointer to its target, so both go into keep and the target lives
// on while the surrogate is used.
VqStream* MakeSurrogate(std::vector<std::unique_ptr<VqStream>>& keep, const Bytes& bytes) {
    auto target = std::make_unique<VqMemoryStream>();
    Fill(*target, bytes);
    auto surrogate = std::make_unique<VqStreamSurrogate>();
    surrogate->SetTarget(target.get());
    VqStream* result = surrogate.get();
    keep.push_back(std::move(target));
    keep.push_back(std::move(surrogate));
    return result;
}

VqStream* MakeCounting(std::vector<std::unique_ptr<VqStream>>& keep, const Bytes& bytes) {
    auto stream = std::make_unique<CountingStream>();
    stream->bytes = bytes;
    // Taken before the move, after which the local pointer is empty.
    VqStream* result = stream.get();
    keep.push_back(std::move(stream));
    return result;
}

const Maker kMakers[] = {{"surrogate", MakeSurrogate}, {"counting", MakeCounting}};

Bytes ReadAll(VqStream& stream) {
    Bytes out(stream.Length());
    VqStream::Positioner keep(&stream);
    stream.Seek(0);
    // An empty vector may have a null data pointer, so an empty stream is not read at all.
    if (!out.empty())
        stream.Read(out.data(), static_cast<uint32_t>(out.size()));
    return out;
}

TEST(StreamBase, DocumentedEdgeCasesThroughEveryBaseStream) {
    for (const Maker& maker : kMakers) {
        SCOPED_TRACE(maker.name);
        std::vector<std::unique_ptr<VqStream>> keep;
        // The first byte is the string's length plus 16, so 0x13 announces the three characters
        // that follow.
        VqStream& a = *maker.make(keep, Hex("13 61 62 63"));

        char buffer[4];
        // Three characters and the terminator need four bytes, so a buffer of three is refused.
        // The string has been passed over all the same, which leaves the position at 4.
        EXPECT_THROW(a.ReadString(buffer, 3), VqException);
        EXPECT_EQ(4u, a.Tell());
        a.Seek(0);
        EXPECT_EQ(3u, a.ReadString(buffer, 4));
        EXPECT_STREQ("abc", buffer);

        EXPECT_EQ(1, a.SameContents(a));
        VqStream& e1 = *maker.make(keep, {});
        VqStream& e2 = *maker.make(keep, {});
        EXPECT_EQ(1, e1.SameContents(e2));
        VqStream& same = *maker.make(keep, Hex("13 61 62 63"));
        VqStream& other = *maker.make(keep, Hex("13 61 62 64"));
        // Comparison covers the whole contents whatever the position is, and puts the position
        // back afterwards.
        same.Seek(2);
        EXPECT_EQ(1, a.SameContents(same));
        EXPECT_EQ(2u, same.Tell());
        EXPECT_EQ(1, a.Differs(other));

        // Appending a stream to itself or copying it onto itself changes nothing, while copying a
        // range onto itself throws.
        a.Append(a);
        a.CopyFrom(a);
        EXPECT_EQ(Hex("13 61 62 63"), ReadAll(a));
        EXPECT_THROW(a.CopyRange(a, 0, 0, 1), VqStreamException);

        a.Seek(4);
        EXPECT_EQ(0u, a.SeekFrom(-4, VqStream::kFromCurrent));
        EXPECT_EQ(4u, a.SeekFrom(0, VqStream::kFromEnd));
        // An origin other than the named ones counts from the start: the position is 4 here, so
        // counting from there or from the end would give 5 and not 1.
        EXPECT_EQ(1u, a.SeekFrom(1, 9));
        EXPECT_THROW(a.SeekFrom(-2, VqStream::kFromCurrent), VqBadPosition);
        EXPECT_THROW(a.SeekFrom(-5, VqStream::kFromEnd), VqBadPosition);
        // Both refused seeks aimed below zero, 1 - 2 and 4 - 5, and left the position where it
        // was.
        EXPECT_EQ(1u, a.Tell());
        EXPECT_EQ(4u, a.Length());
    }
}

TEST(StreamBase, CopiesMoveAtMost32KPerCall) {
    Bytes big(100000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7);
    struct Case {
        const char* how;
        // Takes the destination first and the source second; the range case then calls the
        // source's method with the destination as argument.
        std::function<void(CountingStream&, CountingStream&)> run;
        Bytes expected;
    } cases[] = {
        {"copy", [](CountingStream& d, CountingStream& s) { d.CopyFrom(s); }, big},
        {"append",
         [](CountingStream& d, CountingStream& s) {
             // Two bytes already present show that appending keeps them and writes behind them.
             d.bytes.assign(2, 1);
             d.bytes[1] = 2;
             d.Append(s);
         },
         [&] {
             Bytes b(big.size() + 2, 0);
             b[0] = 1;
             b[1] = 2;
             std::copy(big.begin(), big.end(), b.begin() + 2);
             return b;
         }()},
        {"range", [](CountingStream& d, CountingStream& s) { s.CopyRange(d, 0, 0, 100000); }, big},
        {"compare",
         [](CountingStream& d, CountingStream& s) {
             // Both sides start equal and comparing must not alter them, so the expected bytes are
             // the source's own.
             d.bytes = s.bytes;
             EXPECT_EQ(1, d.SameContents(s));
         },
         big},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.how);
        CountingStream source;
        source.bytes = big;
        // A start away from 0 shows that each operation covers the source from its beginning and
        // then restores the position.
        source.Seek(123);
        CountingStream destination;
        c.run(destination, source);
        EXPECT_EQ(c.expected, destination.bytes);
        EXPECT_EQ(123u, source.Tell());
        EXPECT_LE(source.largest, VqStream::kChunk);
        EXPECT_LE(destination.largest, VqStream::kChunk);
        // Three chunks of 32 KB carry 98304 bytes, so 100000 bytes need at least four reads.
        EXPECT_GE(source.reads, 4u);
    }
}

TEST(StreamBase, SnapshotLocksCopyTheBytes) {
    CountingStream stream;
    stream.bytes = {1, 2, 3, 4};
    // The arguments are length and then offset, so this locks bytes 1 and 2. Writing to the lock
    // changes the copy, and the stream's byte 1 is still 2.
    auto* copy = static_cast<uint8_t*>(stream.LockBuffer(2, 1));
    ASSERT_NE(nullptr, copy);
    copy[0] = 9;
    EXPECT_EQ(2, stream.bytes[1]);
    stream.UnlockBuffer(copy);
    EXPECT_EQ(nullptr, stream.CheckInvariants());
    CountingStream empty;
    EXPECT_EQ(nullptr, empty.LockBuffer(0, 0));

    CountingStream& a = stream;
    void* first = a.LockBuffer(3, 1);
    ASSERT_NE(nullptr, first);
    // A lock inside the range already held shares its copy: offset 2 lies one byte past the first
    // lock's offset 1. A range starting at 0 is not covered by that copy, so it is refused while
    // the locks are held.
    void* inner = a.LockBuffer(1, 2);
    EXPECT_EQ(static_cast<uint8_t*>(first) + 1, inner);
    EXPECT_THROW(a.LockBuffer(2, 0), VqBufferInUse);
    a.UnlockBuffer(inner);
    a.UnlockBuffer(first);
    EXPECT_THROW(a.UnlockBuffer(first), VqStreamException);
    // Offset 3 plus length 2 ends at 5, past the four bytes of the stream.
    EXPECT_THROW(a.LockBuffer(2, 3), VqBadPosition);
    EXPECT_THROW(a.LockBuffer(2, 0xFFFFFFFFu), VqBadPosition); // offset + length wraps
    {
        // The largest length stands for the rest of the stream, here 4 bytes. Leaving the block
        // gives the lock back, as the count of 0 below confirms.
        VqStream::Buffer whole(&stream, 0xFFFFFFFFu, 0);
        EXPECT_EQ(4u, whole.GetLength());
        EXPECT_NE(nullptr, whole.GetData(1));
    }
    EXPECT_EQ(0u, stream.GetLockCount());
    // Asking for 8 of 4 bytes does not throw in the constructor. The buffer stays empty, and the
    // argument of GetData decides between an exception (1) and null (0).
    VqStream::Buffer none(&stream, 8, 0);
    EXPECT_THROW(none.GetData(1), VqNoStreamBuffer);
    EXPECT_EQ(nullptr, none.GetData(0));
}

// A user that counts the change notices it hears and may leave the stream when it does.
class Listener : public VqObject {
public:
    VqObject* Clone() const override { return nullptr; }
    const ClassInfo& GetClassInfo() const override { throw VqException(); }
    void SerializeBody(VqArchive&, uint32_t) override {}
    void OnStreamChanged(void* change) override {
        ++heard;
        last = change;
        // Detaching here changes the stream's user list in the middle of a notification. The
        // pointer is cleared so that a later notice does not detach a second time.
        if (leave) {
            leave->DetachShared(this);
            leave = nullptr;
        }
        if (alsoRemove) {
            alsoRemove->DetachShared(removeUser);
            alsoRemove = nullptr;
        }
    }
    int heard = 0;
    void* last = nullptr;
    VqStream* leave = nullptr;
    VqStream* alsoRemove = nullptr;
    VqObject* removeUser = nullptr;
};

TEST(StreamBase, ChangeNoticesSurviveUsersLeaving) {
    // Created with new and never deleted here, because the stream deletes itself when its last
    // attachment goes.
    auto* stream = new VqMemoryStream();
    Listener a, b, c;
    stream->AttachShared(nullptr); // keeps it alive
    stream->AttachShared(&a);
    stream->AttachShared(&b);
    stream->AttachShared(&c);
    a.leave = stream;      // leaves while heard
    a.alsoRemove = stream; // and takes b out before b is reached
    a.removeUser = &b;
    int change = 42;
    stream->NotifyChanged(&change);
    EXPECT_EQ(1, a.heard);
    EXPECT_EQ(0, b.heard);
    EXPECT_EQ(1, c.heard);
    EXPECT_EQ(&change, c.last);
    // Four attachments less a and b leave two, the null one and c. A null attachment counts toward
    // the stream's lifetime but is not a user, so the user count is 1.
    EXPECT_EQ(2, stream->GetAttachCount());
    EXPECT_EQ(1u, stream->GetUserCount());
    stream->DetachShared(&c);
    stream->DetachShared(nullptr); // the last attachment deletes it
}

TEST(StreamBase, AttachmentCountsAndTheMarkWord) {
    auto* stream = new VqMemoryStream();
    stream->AttachShared(nullptr);
    EXPECT_EQ(1, stream->GetAttachCount());
    EXPECT_EQ(0u, stream->GetUserCount());
    EXPECT_EQ(7u, stream->SetMark(7));
    EXPECT_EQ(7u, stream->GetMark());
    EXPECT_EQ(0, stream->Reserved1(1, 2, 3));
    uint32_t word = 5;
    // The call hands back the pointer it was given and sets the word behind it to 0.
    EXPECT_EQ(&word, stream->Reserved2(&word));
    EXPECT_EQ(0u, word);
    { VqStream::WriteLock hold(*stream); }
    // This was the only attachment, so the stream is deleted and must not be used afterwards.
    stream->DetachShared(nullptr);
}

} // namespace

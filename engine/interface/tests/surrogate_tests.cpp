// Surrogates, shared streams, sub-streams, blocking reads, the stream complex and the
// temporary attacher.
#include "archive_bytes.h"

#include "vq_blocking_stream_surrogate.h"
#include "vq_class_info.h"
#include "vq_exception.h"
#include "vq_stream_complex.h"
#include "vq_stream_surrogate.h"
#include "vq_sub_stream.h"
#include "vq_temp_stream_attacher.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A stream that records its own deletion.
class WatchedStream : public VqMemoryStream {
public:
    // The flag must outlive the stream. It is not cleared here, so the caller starts it as false.
    explicit WatchedStream(bool* deleted) : deleted_(deleted) {}
    // Runs also when the engine deletes the stream through a base class pointer, which is the case
    // the tests want to see.
    ~WatchedStream() override { *deleted_ = true; }

private:
    bool* deleted_;
};

// A user that counts the notices it hears.
class Item : public VqObject {
public:
    VqObject* Clone() const override { return nullptr; }
    // There is no class information that a reference could be bound to, so asking for it throws.
    const ClassInfo& GetClassInfo() const override { throw VqException(); }
    void SerializeBody(VqArchive&, uint32_t) override {}
    void OnStreamChanged(void*) override { ++heard; }
    int heard = 0;
};

TEST(Surrogates, EveryRegisteredSurrogateWithoutTargetRefusesTransfers) {
    const int32_t ids[] = {0x3C0, 0x400, 0x480, 0x440};
    for (int32_t id : ids) {
        SCOPED_TRACE(id);
        // A 9 that turns into 0 shows that CreateObject has written the version.
        uint16_t version = 9;
        std::unique_ptr<VqObject> made(ClassInfo::CreateObject(ClassKey(id), &version));
        auto* stream = dynamic_cast<VqStream*>(made.get());
        ASSERT_NE(nullptr, stream);
        EXPECT_EQ(0, version);
        EXPECT_EQ(id, stream->GetClassInfo().Id());
        char byte = 0;
        // Without a target the length is simply 0, while the transfers below throw instead of
        // pretending to have moved bytes.
        EXPECT_EQ(0u, stream->Length());
        EXPECT_THROW(stream->Write("x", 1), VqStreamException);
        EXPECT_THROW(stream->Read(&byte, 1), VqStreamException);
        if (id != 0x480) { // a sub-stream's length is its own window
            EXPECT_THROW(stream->SetLength(3), VqStreamException);
        }
        EXPECT_THROW(stream->LockBuffer(1, 0), VqStreamException);
        // Cloning needs no target either.
        std::unique_ptr<VqObject> clone(stream->Clone());
        EXPECT_NE(nullptr, clone);
    }
}

TEST(Surrogates, TwoSharedStreamsReadIndependently) {
    // Never deleted here: the shared streams attach to it, and the last one to let go deletes it.
    auto* target = new VqMemoryStream();
    target->Write("abcdef", 6);
    // Puts the target's own position at 5, which the reads through the shared streams must leave
    // alone.
    target->Seek(5);
    VqSharedStream one(target, 0);
    VqSharedStream two(target, 3);
    char a[3] = {};
    char b[3] = {};
    one.Read(a, 2);
    two.Read(b, 2);
    EXPECT_EQ(std::string("ab"), std::string(a, 2));
    EXPECT_EQ(std::string("de"), std::string(b, 2));
    EXPECT_EQ(5u, target->Tell());
    EXPECT_EQ(2u, one.Tell());
    // The second stream stands at 5 of 6 bytes, so a read of 2 cannot be met. It throws and does
    // not move, as the next check shows.
    EXPECT_THROW(two.Read(b, 2), VqStreamEmpty);
    EXPECT_EQ(5u, two.Tell());
    EXPECT_EQ(5u, target->Tell());
}

TEST(Surrogates, SharedStreamsKeepTheirTargetAlive) {
    bool deleted = false;
    auto* target = new WatchedStream(&deleted);
    auto* one = new VqSharedStream(target, 0);
    auto* two = new VqSharedStream(target, 0);
    // One attachment for each shared stream. The target goes when this count has dropped to none.
    EXPECT_EQ(2, target->GetAttachCount());
    delete one;
    EXPECT_FALSE(deleted);
    auto* three = new VqSharedStream(nullptr, 0);
    three->Assign(two); // same target through another shared stream
    // The third stream holds the target itself and not the stream it was assigned from, which is
    // why it survives the deletion of the latter.
    EXPECT_EQ(target, three->GetTarget());
    delete two;
    EXPECT_FALSE(deleted);
    three->Assign(nullptr);
    EXPECT_TRUE(deleted);
    // Letting go again with no target left is allowed.
    three->Retarget(nullptr);
    delete three;
}

TEST(Surrogates, NoticesReachTheItemsOfEverySharedStream) {
    bool deleted = false;
    auto* target = new WatchedStream(&deleted);
    auto* one = new VqSharedStream(target, 0);
    auto* two = new VqSharedStream(target, 0);
    Item first, second;
    one->AttachShared(&first);
    two->AttachShared(&second);
    // The notice goes in at one shared stream and reaches the item of the other as well, because
    // both meet in the common target.
    one->NotifyChanged(one);
    EXPECT_EQ(1, first.heard);
    EXPECT_EQ(1, second.heard);
    one->SetMark(3);
    // The mark set through one stream shows at the target for both, but the other stream's own
    // mark stays 0.
    EXPECT_EQ(3u, two->GetTargetMark());
    EXPECT_EQ(0u, two->GetMark());
    one->DetachShared(&first); // deletes one
    two->DetachShared(&second);
    EXPECT_TRUE(deleted);
}

TEST(Surrogates, SubStreamWindows) {
    VqMemoryStream target;
    Bytes bytes(200);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i);
    Fill(target, bytes);
    // A window of 10 bytes from offset 100 that cannot grow. Each byte of the target holds its own
    // offset, so a value read tells where it came from.
    VqSubStream sub(&target, 100, 10, 0);
    // Seek answers with the place in the target, 100 + 4, whereas Tell counts from the start of
    // the window.
    EXPECT_EQ(104u, sub.Seek(4));
    EXPECT_EQ(4u, sub.Tell());
    uint8_t buffer[8];
    // From 4 there are 6 bytes left, so 7 are refused although the target has plenty. The read of
    // 6 that follows begins at 104, so the refusal did not move the position.
    EXPECT_THROW(sub.Read(buffer, 7), VqStreamEmpty);
    sub.Read(buffer, 6);
    EXPECT_EQ(104, buffer[0]);
    EXPECT_THROW(sub.Seek(11), VqStreamFull);
    EXPECT_THROW(sub.SetLength(11), VqStreamFull);
    sub.Seek(8);
    // 8 + 3 = 11 passes the window's end at 10.
    EXPECT_THROW(sub.Write("abc", 3), VqStreamFull);
    EXPECT_EQ(10u, sub.Length());

    // The last argument allows growth: the same seek to 11 that was refused above now gives 111.
    VqSubStream growable(&target, 100, 10, 1);
    EXPECT_EQ(111u, growable.Seek(11));
    EXPECT_EQ(20u, growable.SetLength(20));
    std::unique_ptr<VqObject> clone(growable.Clone());
    auto* copy = dynamic_cast<VqSubStream*>(clone.get());
    ASSERT_NE(nullptr, copy);
    // The clone looks at the same target with the grown length, and the bytes are not copied.
    EXPECT_EQ(&target, copy->GetTarget());
    EXPECT_EQ(20u, copy->Length());
    EXPECT_EQ(1, copy->IsGrowable());
    EXPECT_EQ(100u, copy->GetStart());
}

// A clock that advances 100 ms per reading and may write into a stream on a given reading.
struct ScriptedClock {
    // Static, so the values carry over from one test to the next. SetUp resets the time, the count
    // and the target; each test sets writeOnTick itself.
    static inline uint64_t now = 0;
    static inline int ticks = 0;
    static inline int writeOnTick = 0;
    static inline VqMemoryStream* target = nullptr;
    static uint64_t Tick() {
        // Counted before the comparison, so 1 means the first reading and 0 matches none.
        ++ticks;
        if (ticks == writeOnTick && target) {
            target->Seek(target->Length());
            target->Write("late", 4);
        }
        now += 100;
        return now;
    }
    // Does nothing, so time passes by readings alone and the tests do not really wait.
    static void Yield() {}
};

class BlockingRead : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedClock::now = 0;
        ScriptedClock::ticks = 0;
        ScriptedClock::target = &target;
        // Installed after the reset, so the first reading gives 100 in each test.
        VqBlockingClock::Install(&clock);
    }
    // Removes the clock before the fixture member it points to is destroyed.
    void TearDown() override { VqBlockingClock::Install(nullptr); }

    VqBlockingClock clock{ScriptedClock::Tick, ScriptedClock::Yield};
    VqMemoryStream target;
};

TEST_F(BlockingRead, ReturnsOnceAnotherPartyWroteTheBytes) {
    ScriptedClock::writeOnTick = 3;
    VqBlockingStreamSurrogate reader;
    reader.SetTarget(&target);
    char buffer[4];
    reader.ReadWithTimeout(VqTime(10.0), buffer, 4);
    EXPECT_EQ(std::string("late"), std::string(buffer, 4));
    // The bytes arrive during the third reading, and the read returns without asking for the time
    // again.
    EXPECT_EQ(3, ScriptedClock::ticks);
    EXPECT_EQ(4u, reader.Tell());
}

TEST_F(BlockingRead, GivesUpAtTheDeadlineWithAFailure) {
    ScriptedClock::writeOnTick = 0;
    VqBlockingStreamSurrogate reader;
    reader.SetTarget(&target);
    char buffer[4];
    EXPECT_THROW(reader.ReadWithTimeout(VqTime(1.0), buffer, 4), VqStreamEmpty);
    // The first reading gives 100, so a limit of 1.0, which is 1000 ms, is reached at 1100. The
    // upper bound leaves room for two more readings.
    EXPECT_GE(ScriptedClock::now, 1100u);
    EXPECT_LE(ScriptedClock::now, 1300u);
    EXPECT_EQ(0u, reader.Tell());
}

TEST(StreamComplex, DocumentedEdgeCases) {
    VqMemoryStream a;
    // An attachment of its own for a stream on the stack: without it the set would delete the
    // stream when it lets go.
    a.AttachShared(nullptr);
    VqStreamComplex set;
    set.Put(&a, 3);
    // Putting at index 3 makes the size 4, with three empty entries before the one in use.
    EXPECT_EQ(4u, set.GetSize());
    EXPECT_EQ(1u, set.GetCount());
    EXPECT_EQ(2, a.GetAttachCount());
    EXPECT_EQ(nullptr, set.Get(0, 0));
    // The second argument decides about an empty entry: 0 gives null, 1 throws.
    EXPECT_THROW(set.Get(1, 1), VqStreamComplexException);
    EXPECT_EQ(nullptr, set.Get(40, 0));
    // Removing past the end does nothing.
    set.Remove(40);

    bool deleted = false;
    auto* b = new WatchedStream(&deleted);
    set.Put(b, 1);
    set.Put(nullptr, 1); // b's last attachment
    EXPECT_TRUE(deleted);
    EXPECT_EQ(nullptr, set.CheckInvariants());

    bool keptAlive = false;
    auto* c = new WatchedStream(&keptAlive);
    Item owner;
    set.SetOwner(&owner);
    set.Put(c, 2);
    Item next;
    set.SetOwner(&next);
    // Changing the owner must not leave the stream without an attachment on the way, or it would
    // be deleted. Afterwards it has one user, so the old owner was replaced and not joined.
    EXPECT_FALSE(keptAlive);
    EXPECT_EQ(1u, c->GetUserCount());

    VqStreamComplex empty;
    empty.RemoveAll();
    EXPECT_EQ(0u, empty.GetSize());

    const int32_t refused[] = {4096, -1, 0x7FFFFFFF};
    for (int32_t index : refused) {
        EXPECT_THROW(set.Put(&a, index), VqCorruptArchive) << index;
        EXPECT_THROW(set.Reserve(index), VqCorruptArchive) << index;
    }
    // The highest index allowed, which makes the size exactly 4096; the same number as an index is
    // refused above.
    set.Put(&a, 4095);
    EXPECT_EQ(4096u, set.GetSize());
    set.Remove(4095);
    set.RemoveAll();
    EXPECT_TRUE(keptAlive);
    // What remains is the attachment made at the start, so the set has given back each of its own.
    EXPECT_EQ(1, a.GetAttachCount());
}

TEST(StreamComplex, IteratorSkipsEmptyEntries) {
    VqMemoryStream a, b;
    a.AttachShared(nullptr);
    b.AttachShared(nullptr);
    VqStreamComplex set;
    set.Put(&a, 1);
    set.Put(&b, 3);
    VqStreamComplex::Iterator it(set);
    // The index reported is the place in the set, not a running count: the entries at 0 and 2 are
    // passed over.
    int32_t index = -1;
    EXPECT_EQ(&a, it.First(&index));
    EXPECT_EQ(1, index);
    EXPECT_EQ(&b, it.Next(&index));
    EXPECT_EQ(3, index);
    EXPECT_EQ(nullptr, it.Next(&index));
    set.RemoveAll();
}

TEST(StreamComplex, CopiesHoldClones) {
    auto* target = new VqMemoryStream();
    auto* shared = new VqSharedStream(target, 0);
    VqStreamComplex set;
    set.Put(shared, 0);
    VqStreamComplex copy(set);
    VqStream* cloned = copy.Get(0, 1);
    EXPECT_NE(shared, cloned);
    // The copy has a shared stream of its own, but on the same target, so the target now counts
    // two attachments and its bytes exist once.
    EXPECT_EQ(target, static_cast<VqSharedStream*>(cloned)->GetTarget());
    EXPECT_EQ(2, target->GetAttachCount());
}

TEST(TempStreamAttacher, DeletesAnOtherwiseUnattachedStream) {
    bool deleted = false;
    {
        // The guard holds the only attachment, so the stream ends with the inner block.
        VqTempStreamAttacher guard(new WatchedStream(&deleted));
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);

    bool kept = false;
    auto* held = new WatchedStream(&kept);
    // With an attachment from elsewhere the stream survives the guard and is deleted when that one
    // is taken back.
    held->AttachShared(nullptr);
    { VqTempStreamAttacher guard(held); }
    EXPECT_FALSE(kept);
    held->DetachShared(nullptr);
    EXPECT_TRUE(kept);
}

} // namespace

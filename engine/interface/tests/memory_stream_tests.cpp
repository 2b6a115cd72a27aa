// The memory stream: its growth, ownership, locks and failures.
#include "archive_bytes.h"

#include "vq_alloc.h"
#include "vq_class_info.h"
#include "vq_exception.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Installs an allocation hook for one scope.
class HookScope {
public:
    // Only the hook's address is handed over, so the hook must be declared outside the scope and
    // outlive it.
    explicit HookScope(VqAllocHook& hook) { VqAllocHook::Install(&hook); }
    // Also runs when an exception or a failed ASSERT leaves the scope, so the hook cannot count or
    // fail allocations made by later code.
    ~HookScope() { VqAllocHook::Remove(); }
};

TEST(MemoryStream, TheDocumentedEdgeCases) {
    VqMemoryStream written;
    written.Write("0123456789", 10);
    EXPECT_EQ(10u, written.Length());
    // Growth reserves the needed length plus the default step of 1024: 10 + 1024 = 1034.
    EXPECT_EQ(1034u, written.Capacity());
    EXPECT_EQ(10u, written.Tell());
    EXPECT_EQ(1, written.Owns());

    VqMemoryStream sought;
    // Seeking past the end lengthens the stream instead of failing, and the block grows by the
    // same rule: 5000 + 1024 = 6024.
    EXPECT_EQ(5000u, sought.Seek(5000));
    EXPECT_EQ(5000u, sought.Length());
    EXPECT_EQ(6024u, sought.Capacity());

    // Position 8 lies beyond the new length of 3, so shortening pulls it back to 3. The block
    // keeps its size until the length becomes 0, which releases it.
    written.Seek(8);
    EXPECT_EQ(3u, written.SetLength(3));
    EXPECT_EQ(3u, written.Tell());
    EXPECT_EQ(1034u, written.Capacity());
    EXPECT_EQ(0u, written.SetLength(0));
    EXPECT_EQ(nullptr, written.Data());
    EXPECT_EQ(0u, written.Capacity());

    VqMemoryStream reader;
    reader.Write("abcdef", 6);
    // From position 3 of 6 only three bytes remain. A read of four throws with the requested
    // count, 4, and takes none of them, so the position stays at 3.
    reader.Seek(3);
    char buffer[4];
    try {
        reader.Read(buffer, 4);
        FAIL() << "read past the end";
    } catch (const VqStreamEmpty& e) {
        EXPECT_EQ(4, e.value);
    }
    EXPECT_EQ(3u, reader.Tell());

    // The arguments are size, then offset: four bytes from offset 4 would end at 8, past the
    // length of 6, so the answer is null.
    EXPECT_EQ(nullptr, reader.LockBuffer(4, reader.Length() - 2));
    void* locked = reader.LockBuffer(2, 1);
    ASSERT_NE(nullptr, locked);
    EXPECT_EQ(0, std::memcmp(locked, "bc", 2));
    std::memcpy(locked, "XY", 2); // the stream's own bytes
    // Length 0 would release the block the lock points into, so a locked stream throws and keeps
    // its bytes.
    EXPECT_THROW(reader.SetLength(0), VqStreamException);
    EXPECT_EQ(Bytes({'a', 'X', 'Y', 'd', 'e', 'f'}), Contents(reader));
    reader.UnlockBuffer(locked);

    VqMemoryStream source;
    source.Write("xyz", 3);
    VqMemoryStream copy;
    // The source stands at its end, yet all of it is copied: its own position does not limit the
    // copy and is unchanged afterwards.
    copy.CopyFrom(source);
    EXPECT_EQ(0u, copy.Tell());
    EXPECT_EQ(3u, source.Tell());
    EXPECT_EQ(Contents(source), Contents(copy));
}

TEST(MemoryStream, BytesAddedBySeekOrSetLengthReadAsZero) {
    VqMemoryStream stream;
    stream.Write("abcdefgh", 8);
    stream.SetLength(2); // the old bytes stay in the block
    struct Case {
        const char* how;
        uint32_t length;
    } cases[] = {{"seek", 6}, {"set length", 8}, {"seek far", 3000}};
    // The block holds 8 + 1024 bytes, so lengths 6 and 8 stay inside it while 3000 forces a new
    // one. The first case covers only bytes 2 to 5; the second also reaches 6 and 7, where "gh"
    // was written.
    for (const Case& c : cases) {
        if (std::strcmp(c.how, "set length") == 0)
            stream.SetLength(c.length);
        else
            stream.Seek(c.length);
        Bytes bytes = Contents(stream);
        ASSERT_EQ(c.length, bytes.size()) << c.how;
        for (size_t i = 2; i < bytes.size(); ++i)
            ASSERT_EQ(0, bytes[i]) << c.how << " at " << i;
        // Back to "ab", so that the next case has to lengthen the stream again.
        stream.SetLength(2);
    }
}

TEST(MemoryStream, GrowthIsExactUpTo64KAndGeometricBeyond) {
    VqAllocHook hook;
    VqMemoryStream stream;
    char chunk[1024];
    std::memset(chunk, 0x5A, sizeof chunk);
    size_t requestsAt64K = 0;
    {
        HookScope scope(hook);
        uint32_t expected = 0;
        for (int i = 0; i < 1024; ++i) {
            uint32_t before = stream.Capacity();
            stream.Write(chunk, sizeof chunk);
            uint32_t needed = stream.Length();
            // Only a write that outgrew the old capacity is checked. The first needs 1024 and gets
            // 2048, the second fits, the third needs 3072 and gets 4096. The last one checked
            // needs 64512 and gets 65536.
            if (needed > before && needed + 1024 <= 65536) {
                expected = needed + 1024;
                ASSERT_EQ(expected, stream.Capacity()) << "write " << i;
            }
            if (needed == 65536)
                requestsAt64K = hook.requests;
        }
    }
    EXPECT_EQ(1u << 20, stream.Length());
    // Growing by the fixed step would take a request at every second write, 480 for the remaining
    // 960 writes; fewer than 20 shows that the block grows by a proportion.
    EXPECT_LT(hook.requests - requestsAt64K, 20u);
    EXPECT_EQ(nullptr, stream.CheckInvariants());
}

TEST(MemoryStream, AFailedGrowthKeepsTheOldBytes) {
    VqMemoryStream stream;
    stream.Write("keep me", 7);
    Bytes before = Contents(stream);
    VqAllocHook hook;
    // The very first request under the hook fails. The block holds 7 + 1024 bytes and the write
    // needs 2055, so it cannot avoid asking for memory.
    hook.failAt = 1;
    {
        HookScope scope(hook);
        char big[2048] = {};
        EXPECT_THROW(stream.Write(big, sizeof big), VqAllocationException);
    }
    EXPECT_EQ(before, Contents(stream));
    // The write is all or nothing: the position does not move when the growth fails.
    EXPECT_EQ(7u, stream.Tell());
    EXPECT_EQ(nullptr, stream.CheckInvariants());
}

TEST(MemoryStream, PositionsPastFourGigabytesAreRefused) {
    VqMemoryStream stream;
    stream.Write("ab", 2);
    // Only the arithmetic is checked: nothing this large is ever allocated.
    VqMemoryStream over(const_cast<char*>("abcd"), 4, 0, 3);
    over.Seek(4);
    // 4 + 0xFFFFFFFF is 0x100000003, which wraps to 3 in 32 bits and would seem to fit the four
    // bytes held. The refusal must also come before any copying, as the source is only a short
    // literal.
    EXPECT_THROW(over.Write("x", 0xFFFFFFFFu), VqStreamFull);
    EXPECT_EQ(4u, over.Length());
}

TEST(MemoryStream, SeekingBeforeTheStartIsRefusedAndAllocatesNothing) {
    const struct {
        uint32_t from;
        int32_t offset;
        int32_t origin;
        // The position that was asked for, kept signed. INT32_MIN from the end of six bytes is
        // -2147483642; as an unsigned 32-bit value it would be 2147483654, a seek far forward.
        // Origin 9 is neither named constant and counts from the start, so -1 from position 2 is
        // still -1.
        int64_t position;
    } cases[] = {
        {0, -1, VqStream::kFromCurrent, -1},
        {3, -4, VqStream::kFromCurrent, -1},
        {0, -7, VqStream::kFromEnd, -1},
        {0, INT32_MIN, VqStream::kFromEnd, int64_t{6} + INT32_MIN},
        {2, -1, 9, -1},
        {2, INT32_MIN, 9, INT32_MIN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        VqMemoryStream stream;
        stream.Write("abcdef", 6);
        stream.Seek(c.from);
        VqAllocHook hook;
        {
            // Installed after the setup write, whose own allocation would otherwise spoil the
            // count of zero.
            HookScope scope(hook);
            try {
                stream.SeekFrom(c.offset, c.origin);
                ADD_FAILURE() << "the seek was taken";
            } catch (const VqBadPosition& e) {
                EXPECT_EQ(c.position, e.position);
                EXPECT_EQ(&stream, e.stream);
            }
        }
        EXPECT_EQ(0u, hook.requests);
        EXPECT_EQ(6u, stream.Length());
        EXPECT_EQ(c.from, stream.Tell());
    }
}

TEST(MemoryStream, ForeignMemoryGrowsIntoAnOwnedCopy) {
    char foreign[4] = {'w', 'x', 'y', 'z'};
    {
        VqMemoryStream stream(foreign, 4, 0, 3);
        EXPECT_EQ(0, stream.Owns());
        EXPECT_EQ(foreign, reinterpret_cast<const char*>(stream.Data()));
        // At the end of the four foreign bytes, one more byte needs a fifth place, which moves the
        // contents into a block the stream allocates and owns.
        stream.Seek(4);
        stream.Write("!", 1);
        EXPECT_EQ(1, stream.Owns());
        EXPECT_NE(foreign, reinterpret_cast<const char*>(stream.Data()));
        EXPECT_EQ(Bytes({'w', 'x', 'y', 'z', '!'}), Contents(stream));
    }
    EXPECT_EQ(0, std::memcmp(foreign, "wxyz", 4)); // never written, resized or freed
}

TEST(MemoryStream, DestroyingALockedStreamReturnsNormally) {
    // Made with new so that it can be destroyed while the locked pointer is still in use below.
    auto* stream = new VqMemoryStream();
    stream->Write("abc", 3);
    void* direct = stream->LockBuffer(3, 0);
    ASSERT_NE(nullptr, direct);
    delete stream; // reports and leaves the block: the caller still points into it
    EXPECT_EQ(0, std::memcmp(direct, "abc", 3));

    auto* snapshot = new VqMemoryStream();
    snapshot->Write("def", 3);
    // The base snapshot lock, reached through the base class's own operation.
    void* copy = snapshot->VqStream::LockBuffer(3, 0);
    ASSERT_NE(nullptr, copy);
    delete snapshot;
    EXPECT_EQ(0, std::memcmp(copy, "def", 3));
}

TEST(MemoryStream, ConstructorsCopiesAndAdoption) {
    // A grow step of 0 is replaced by the default of 1024.
    VqMemoryStream empty(0, 0);
    EXPECT_EQ(1024u, empty.GrowStep());
    VqMemoryStream sized(100, 16);
    EXPECT_EQ(100u, sized.Capacity());
    sized.Write("hello", 5);
    // A position other than 0 and the end shows whether the copies take it over and whether
    // copying disturbs it.
    sized.Seek(2);

    // The cast selects the constructor that takes any VqStream; without it the copy constructor
    // would be chosen.
    VqMemoryStream fromStream(static_cast<VqStream&>(sized));
    EXPECT_EQ(0u, fromStream.Tell());
    EXPECT_EQ(2u, sized.Tell());
    EXPECT_EQ(Contents(sized), Contents(fromStream));

    VqMemoryStream copied(sized);
    // The copy is sized from the length and step, 5 + 16 = 21, not from the source's capacity of
    // 100.
    EXPECT_EQ(5u + 16u, copied.Capacity());
    EXPECT_EQ(16u, copied.GrowStep());
    std::unique_ptr<VqObject> clone(sized.Clone());
    auto* cloned = dynamic_cast<VqMemoryStream*>(clone.get());
    ASSERT_NE(nullptr, cloned);
    EXPECT_EQ(Contents(sized), Contents(*cloned));

    // The stream takes this block over, so it comes from VqAlloc and is not freed here.
    void* block = VqAlloc(3);
    std::memcpy(block, "new", 3);
    sized.Adopt(block, 3);
    EXPECT_EQ(Bytes({'n', 'e', 'w'}), Contents(sized));
    EXPECT_EQ(0u, sized.Tell());
    // Adopting the block the stream already holds is refused.
    EXPECT_THROW(sized.Adopt(const_cast<uint8_t*>(sized.Data()), 3), VqException);
    void* locked = sized.LockBuffer(1, 0);
    EXPECT_THROW(sized.Adopt(VqAlloc(2), 2), VqStreamException);
    sized.UnlockBuffer(locked);
    EXPECT_THROW(sized.CopyRange(sized, 0, 0, 1), VqStreamException);
    VqMemoryStream target;
    // The source holds three bytes, so three from offset 1 would end at 4 and throw; two end
    // exactly at 3 and give "ew".
    EXPECT_THROW(sized.CopyRange(target, 1, 0, 3), VqStreamEmpty);
    sized.CopyRange(target, 1, 0, 2);
    EXPECT_EQ(Bytes({'e', 'w'}), Contents(target));
}

TEST(MemoryStream, IsRegisteredUnder0x300) {
    // Starts at a value other than 0, so the check below proves that CreateObject wrote the
    // version.
    uint16_t version = 7;
    std::unique_ptr<VqObject> made(ClassInfo::CreateObject(ClassKey(0x300), &version));
    EXPECT_NE(nullptr, dynamic_cast<VqMemoryStream*>(made.get()));
    EXPECT_EQ(0, version);
}

} // namespace

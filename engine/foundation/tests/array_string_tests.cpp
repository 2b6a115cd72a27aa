/*
 * Checks the growable arrays, the string class, the byte helpers and the memory janitor against
 * exact sizes, capacities and buffer addresses. CheckInvariants answers null for a consistent
 * object, so it is compared with nullptr after the operations of a test. In the array and string
 * tests a HookScope is set up after the earlier objects are built, so that its request count and
 * its chosen failure start with the next allocation.
 */
#include "vq_alloc.h"
#include "vq_bytes.h"
#include "vq_dword_array.h"
#include "vq_exception.h"
#include "vq_memory_janitor.h"
#include "vq_ptr_array.h"
#include "vq_string.h"
#include "vq_t_array.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Makes a distinguishable pointer from a number. It is stored and compared but must not be
// followed, since nothing lives at that address.
void* P(uintptr_t n) {
    return reinterpret_cast<void*>(n);
}

// The destructor takes the hook out even when a fatal assertion leaves the test early; otherwise
// later tests would allocate through a hook that no longer exists.
struct HookScope {
    VqAllocHook hook;
    HookScope() { VqAllocHook::Install(&hook); }
    ~HookScope() { VqAllocHook::Remove(); }
};

TEST(PtrArray, PutAtPastTheEndOfAnEmptyArrayGrowsWithNullEntries) {
    VqPtrArray a(10, 5);
    EXPECT_EQ(a.GetSize(), 0u);
    // Index 9 needs a size of 10, which the initial capacity of 10 just holds, so the growth step
    // of 5 does not come into play.
    EXPECT_EQ(a.PutAt(9, P(77)), P(77));
    EXPECT_EQ(a.GetSize(), 10u);
    EXPECT_EQ(a.GetCapacity(), 10u);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_EQ(a.GetAt(i), nullptr) << i;
    EXPECT_EQ(a.GetAt(9), P(77));
    EXPECT_EQ(a.Contains(P(77)), 1);
    EXPECT_EQ(a.Contains(P(78)), 0);
    EXPECT_EQ(a.CheckInvariants(), nullptr);
}

// One Resize of an empty array built with capacity and step. A newStep of -1 keeps the step the
// array has: in the first case 4 + 10 gives 14 although only 5 entries are asked for.
struct ResizeCase {
    size_t capacity, step;
    size_t resizeTo;
    ptrdiff_t newStep;
    size_t wantCapacity;
};

TEST(PtrArray, ResizeFollowsTheGrowthRule) {
    const ResizeCase cases[] = {
        {4, 10, 5, -1, 14},  // capacity + step
        {4, 10, 30, -1, 30}, // the size asked for when larger
        {4, 10, 3, -1, 4},   // within the capacity
        {4, 10, 6, 0, 6},    // a new step of 0: exactly the size
        {0, 10, 3, -1, 3},   // no block: exactly the size
        {4, 10, 0, -1, 0},   // 0 frees the block
    };
    for (const ResizeCase& c : cases) {
        VqPtrArray a(c.capacity, c.step);
        a.Resize(c.resizeTo, c.newStep);
        EXPECT_EQ(a.GetSize(), c.resizeTo);
        EXPECT_EQ(a.GetCapacity(), c.wantCapacity) << c.capacity << "->" << c.resizeTo;
        // The array has no block exactly when its capacity is 0.
        EXPECT_EQ(a.GetData() == nullptr, c.wantCapacity == 0);
        EXPECT_EQ(a.CheckInvariants(), nullptr);
    }
}

TEST(Arrays, ShrinkThenGrowWithinTheCapacityReadsZero) {
    VqTArray<int> pointers(8, 4);
    int x = 0;
    for (size_t i = 0; i < 6; ++i)
        pointers.PutAt(i, &x);
    // The block of 8 stays through the shrink, so slots 2 to 5 still lie in it with their old
    // pointers; growing again has to clear them.
    pointers.Resize(2);
    pointers.Resize(6);
    EXPECT_EQ(pointers.GetCapacity(), 8u);
    for (size_t i = 2; i < 6; ++i)
        EXPECT_EQ(pointers.GetAt(i), nullptr);
    EXPECT_EQ(pointers.GetAt(1), &x);

    VqDWordArray words;
    EXPECT_EQ(words.GetGrowthStep(), 0u);
    for (uint32_t i = 0; i < 6; ++i)
        words.PutAt(i, 0xABCD0000u + i);
    EXPECT_EQ(words.GetCapacity(), 6u); // step 0: each growth exactly to the size
    // The old values of slots 1 to 5 are dropped here. PutAt(4) then makes the size 5: slots 1 to
    // 3 must read 0, and slot 5, which once held 0xABCD0005, is outside the size and reads 0 too.
    words.Resize(1);
    words.PutAt(4, 9);
    EXPECT_EQ(words.GetAt(0), 0xABCD0000u);
    for (size_t i = 1; i < 4; ++i)
        EXPECT_EQ(words.GetAt(i), 0u);
    EXPECT_EQ(words.GetAt(4), 9u);
    EXPECT_EQ(words.GetAt(5), 0u); // past the size
    EXPECT_EQ(words.CheckInvariants(), nullptr);
}

TEST(Arrays, ShrinkToSizeReallocatesExactly) {
    VqPtrArray a(16, 16);
    // Storing at index 2 makes the size 3, so the capacity goes from 16 to 3. An array of size 0
    // gives up its block altogether, whether it was emptied by Resize or, like b, never filled.
    a.PutAt(2, P(5));
    a.ShrinkToSize();
    EXPECT_EQ(a.GetCapacity(), 3u);
    EXPECT_EQ(a.GetAt(2), P(5));
    a.Resize(0);
    a.ShrinkToSize();
    EXPECT_EQ(a.GetData(), nullptr);
    VqPtrArray b(4, 4);
    b.ShrinkToSize();
    EXPECT_EQ(b.GetCapacity(), 0u);
    EXPECT_EQ(b.CheckInvariants(), nullptr);
}

TEST(Arrays, ImpossibleSizesRaiseAndKeepTheArray) {
    VqPtrArray a(2, 2);
    a.PutAt(0, P(1));
    // Both indexes break the size arithmetic rather than the heap. SIZE_MAX / 4 + 1 pointers of 8
    // bytes need 2^65 bytes, more than size_t can count, and SIZE_MAX + 1 wraps to 0 entries.
    EXPECT_THROW(a.PutAt(SIZE_MAX / 4, P(2)), VqAllocationException);
    EXPECT_THROW(a.PutAt(SIZE_MAX, P(2)), VqAllocationException);
    {
        HookScope scope;
        // The next request is refused, which is the one that would enlarge the block from 2
        // entries to hold index 5. The inner scope removes the hook before the array is checked.
        scope.hook.failAt = 1;
        EXPECT_THROW(a.PutAt(5, P(3)), VqAllocationException);
    }
    EXPECT_EQ(a.GetSize(), 1u);
    EXPECT_EQ(a.GetAt(0), P(1));
    EXPECT_EQ(a.CheckInvariants(), nullptr);
}

TEST(String, AssignmentReallocatesOnlyWhenTheSourceIsLonger) {
    VqString s("abc");
    // The address is kept to tell reuse from reallocation; it stays valid as long as the texts fit
    // the capacity of 3.
    const char* buffer = s.Text();
    const VqString shorter("xy");
    s = shorter; // shorter: the same buffer
    EXPECT_EQ(s.Text(), buffer);
    EXPECT_STREQ(s.Text(), "xy");
    EXPECT_EQ(s.Capacity(), 3u);
    s.Assign("klm"); // as long as the capacity: still the same buffer
    EXPECT_EQ(s.Text(), buffer);
    HookScope scope;
    s.Assign("longer text");
    EXPECT_EQ(scope.hook.requests, 1u);
    EXPECT_EQ(scope.hook.largest, 12u); // exact: length + 1
    EXPECT_EQ(s.Capacity(), 11u);
    EXPECT_STREQ(s.Text(), "longer text");
    EXPECT_EQ(s.CheckInvariants(), nullptr);
}

TEST(String, EmptyStringsShareOneBuffer) {
    // Six ways to become empty: by default, from an empty literal, from a null pointer, by Clear,
    // by copying, and by assigning an empty text over a longer one.
    VqString a, b(""), c(static_cast<const char*>(nullptr)), d("x");
    VqString e(a);
    d.Clear();
    VqString f("y");
    f.Assign("");
    for (const VqString* s : {&a, &b, &c, &d, &e, &f}) {
        EXPECT_TRUE(s->UsesSharedEmptyBuffer());
        EXPECT_EQ(s->Text(), a.Text());
        EXPECT_EQ(s->Length(), 0u);
        EXPECT_EQ(s->CheckInvariants(), nullptr);
    }
    HookScope scope;
    VqString g, h(g);
    h = g;
    EXPECT_EQ(scope.hook.requests, 0u); // empty strings never allocate
}

TEST(String, AppendingGrowsExactlyAndHandlesItself) {
    VqString s("ab");
    s.AppendText("cd");
    EXPECT_STREQ(s.Text(), "abcd");
    EXPECT_EQ(s.Capacity(), 4u);
    // The source is the string's own buffer, which has to grow from 4 to 8 characters, so the old
    // text must remain readable until it has been copied.
    s.AppendString(s);
    EXPECT_STREQ(s.Text(), "abcdabcd");
    // The argument points into the buffer itself: from index 6 of the 8 characters it reads "cd",
    // giving 10 in all.
    s.AppendText(s.Text() + 6);
    EXPECT_STREQ(s.Text(), "abcdabcdcd");
    s.AppendText(nullptr);
    s.AppendString(VqString());
    EXPECT_EQ(s.Length(), 10u);
    EXPECT_EQ(s.CheckInvariants(), nullptr);
}

TEST(String, BufferAccessKeepsTheTextAndSyncsTheLength) {
    VqString s("hello");
    char* p = s.ReserveBuffer(20);
    EXPECT_STREQ(p, "hello");
    EXPECT_GE(s.Capacity(), 20u);
    // Five characters are kept and six are added, 11 in all and within the 20 reserved. The string
    // cannot see writes made through the pointer, so Length is right only after SyncLength.
    std::strcpy(p + 5, " world");
    s.SyncLength();
    EXPECT_EQ(s.Length(), 11u);
    p = s.ResizeBuffer(4);
    EXPECT_STREQ(p, "hell");
    s.SyncLength(1000); // clamped to the capacity
    EXPECT_EQ(s.Length(), s.Capacity());
    EXPECT_EQ(s.CheckInvariants(), nullptr);
    VqString empty;
    empty.SyncLength(5); // nothing to write into
    EXPECT_TRUE(empty.UsesSharedEmptyBuffer());
    char* own = empty.ReserveBuffer(0); // always writable: never the shared buffer
    own[0] = 0;
    empty.SyncLength();
    EXPECT_FALSE(empty.UsesSharedEmptyBuffer());
    EXPECT_EQ(empty.Length(), 0u);
    EXPECT_EQ(empty.CheckInvariants(), nullptr);
}

TEST(String, RefusedBufferRaisesAndKeepsTheText) {
    VqString s("abc");
    HookScope scope;
    // The hook came after s was built, so request 1 is the one made by Assign. The old buffer may
    // be given up only once the new one exists.
    scope.hook.failAt = 1;
    EXPECT_THROW(s.Assign("a much longer text"), VqAllocationException);
    EXPECT_STREQ(s.Text(), "abc");
    EXPECT_EQ(s.CheckInvariants(), nullptr);
}

TEST(Bytes, FillAndCompare) {
    unsigned char buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    FillBytes(buffer + 2, 0xEE, 4);
    const unsigned char want[8] = {1, 2, 0xEE, 0xEE, 0xEE, 0xEE, 7, 8};
    // Equality is answered as 1, the reverse of memcmp, where 0 means equal.
    EXPECT_EQ(BytesEqual(buffer, want, 8), 1);
    EXPECT_EQ(BytesEqual(buffer, want, 7), 1);
    buffer[7] = 0;
    EXPECT_EQ(BytesEqual(buffer, want, 8), 0);
    EXPECT_EQ(BytesEqual(buffer, buffer, 8), 1);
    FillBytes(nullptr, 0, 0);
}

TEST(Bytes, PascalStringConversions) {
    struct Case {
        std::string text;
        unsigned char lengthByte;
    };
    // The length byte holds 255 at most. A longer text gets 0, not its length modulo 256: 300
    // gives 0 rather than 44.
    const Case cases[] = {{"", 0},
                          {"a", 1},
                          {"Arial", 5},
                          {std::string(255, 'x'), 255},
                          {std::string(256, 'y'), 0},
                          {std::string(300, 'z'), 0}};
    for (const Case& c : cases) {
        std::vector<char> buffer(c.text.begin(), c.text.end());
        // The conversion works in place: the terminator's byte gives the room to move the text up
        // by one behind the length byte.
        buffer.push_back(0);
        EXPECT_EQ(CToPascalString(buffer.data()), buffer.data());
        EXPECT_EQ(static_cast<unsigned char>(buffer[0]), c.lengthByte) << c.text.size();
        EXPECT_EQ(std::memcmp(buffer.data() + 1, c.text.data(), c.text.size()), 0);
        PascalToCString(buffer.data());
        // Going back, the length byte decides how much text survives, so the texts of 256 and 300
        // characters come back empty.
        EXPECT_EQ(std::string(buffer.data()), c.text.substr(0, c.lengthByte));
    }
    EXPECT_EQ(CToPascalString(nullptr), nullptr);
}

TEST(MemoryJanitor, FreesUnlessReleased) {
    HookScope scope;
    void* kept = VqAlloc(32);
    {
        VqMemoryJanitor freed(VqAlloc(16));
        VqMemoryJanitor released(kept);
        // Release hands the block back and leaves the janitor holding null, so its destructor has
        // nothing to free at the end of the scope.
        EXPECT_EQ(released.Release(), kept);
        EXPECT_EQ(released.Get(), nullptr);
    }
    // The released block is still ours: writing it and freeing it once is sound.
    std::memset(kept, 0x5A, 32);
    VqFree(kept);
    VqMemoryJanitor none(nullptr);
}

} // namespace

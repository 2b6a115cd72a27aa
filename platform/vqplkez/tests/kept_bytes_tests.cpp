// The player's kept input: appended pieces stay whole and in order while the buffer commits
// pages and moves to larger reservations, its memory is counted, and a refused append keeps
// what was there.
#include "counted_memory.h"
#include "kept_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

using vqkez::KeptBytes;

namespace {

std::vector<uint8_t> Pattern(size_t bytes, uint32_t seed) {
    std::vector<uint8_t> out(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        seed = seed * 1103515245u + 12345u;
        out[i] = uint8_t(seed >> 16);
    }
    return out;
}

} // namespace

TEST(KeptBytes, PiecesStayWholeAcrossCommitsAndMoves) {
    struct Case {
        size_t firstReserve, piece, total;
    } const cases[] = {
        {64 << 10, 1, 70000},         // one byte at a time past a commit step and a move
        {64 << 10, 4096, 3 << 20},    // download pieces through several moves
        {64 << 10, 1 << 20, 5 << 20}, // pieces larger than the reservation
        {KeptBytes::kFirstReserve, 4096, 2 << 20}, // the default, committed step by step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reserve " << c.firstReserve << ", piece " << c.piece);
        const std::vector<uint8_t> bytes = Pattern(c.total, uint32_t(c.piece));
        const size_t before = vqkez::BytesNow();
        {
            KeptBytes kept(c.firstReserve);
            EXPECT_TRUE(kept.empty());
            for (size_t at = 0; at < bytes.size(); at += c.piece)
                kept.Append(bytes.data() + at, std::min(c.piece, bytes.size() - at));
            ASSERT_EQ(kept.size(), bytes.size());
            EXPECT_EQ(std::vector<uint8_t>(kept.data(), kept.data() + kept.size()), bytes);
            EXPECT_EQ(kept[c.total - 1], bytes.back());
            EXPECT_GE(kept.committed(), kept.size());
            EXPECT_EQ(vqkez::BytesNow() - before, kept.committed());
        }
        EXPECT_EQ(vqkez::BytesNow(), before);
    }
}

TEST(KeptBytes, EmptyPiecesAndRefusedLengthsKeepTheBytes) {
    KeptBytes kept(64 << 10);
    const std::vector<uint8_t> bytes = Pattern(1000, 7);
    kept.Append(bytes.data(), 0);
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(kept.committed(), 0u);
    kept.Append(bytes.data(), bytes.size());
    if (sizeof(size_t) > 4) {
        // Offsets into the bytes are 32-bit: a total past 4 GB is refused before anything moves.
        EXPECT_THROW(kept.Append(bytes.data(), KeptBytes::kMaxBytes - 999), std::bad_alloc);
        EXPECT_THROW(kept.Append(bytes.data(), SIZE_MAX), std::bad_alloc);
    }
    ASSERT_EQ(kept.size(), bytes.size());
    EXPECT_EQ(std::vector<uint8_t>(kept.data(), kept.data() + kept.size()), bytes);
}

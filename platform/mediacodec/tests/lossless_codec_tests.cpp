/*
 * Checks the lossless coder by round trips, damaged input, partitions and reuse of one compressor
 * state. Compress and Decompress wrap the exported calls, and Buffers supplies the shared inputs,
 * from empty to random. The partition test feeds the same coded bytes whole, singly and in random
 * pieces and expects the same output. The reuse tests compare a kept state with a fresh one byte
 * for byte. Random data comes from fixed seeds, so a failure repeats.
 */
#include "codec_formats.h"
#include "lossless_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace mediacodec;

namespace {

// Codes with a fresh state, which makes it the reference for the kept-state test. It returns a
// value, so it can use only the non-fatal EXPECT checks.
std::vector<uint8_t> Compress(const std::vector<uint8_t>& in) {
    VqLosslessParams params{};
    params.size = sizeof params;
    params.largestInput = 10000;
    std::vector<uint8_t> out(VqLosslessBound(uint32_t(in.size())));
    params.outCapacity = uint32_t(out.size());
    EXPECT_EQ(VqLosslessCompress(in.data(), uint32_t(in.size()), out.data(), &params), 0);
    out.resize(params.outLength);
    return out;
}

// Decompresses through the decoder library's entry points into a 7000-byte buffer.
int32_t Decompress(const std::vector<uint8_t>& in, std::vector<uint8_t>* out,
                   uint32_t capacity = 7000) {
    void* handle = nullptr;
    EXPECT_EQ(VqLosslessDecompressCreate(&handle), 0);
    EXPECT_EQ(VqLosslessDecompressReset(handle), 0);
    out->assign(capacity, 0);
    // Starts at a nonsense value so that the check after a failed call proves the decoder set it
    // to 0.
    uint32_t length = 12345;
    int32_t rc = VqLosslessDecompressBlock(handle, in.data(), uint32_t(in.size()), out->data(),
                                           capacity, &length);
    VqLosslessDecompressDestroy(handle);
    if (rc != 0) {
        EXPECT_EQ(length, 0u);
    }
    // After a failure the length is 0, so callers see an empty vector.
    out->resize(length);
    return rc;
}

// Covers no data, long runs, data that hardly compresses, repeated text and a single byte. All
// stay under the 7000 bytes Decompress allows by default. The order matters: the kept-state test
// takes the random buffer by its index, 2.
std::vector<std::vector<uint8_t>> Buffers() {
    std::mt19937 rng(7);
    std::vector<std::vector<uint8_t>> all;
    all.push_back({});
    all.push_back(std::vector<uint8_t>(5000, 0));
    std::vector<uint8_t> random(5000);
    for (auto& b : random)
        b = uint8_t(rng());
    all.push_back(random);
    std::string text;
    while (text.size() < 4900)
        text += "The quick brown fox jumps over the lazy dog. ";
    all.push_back(std::vector<uint8_t>(text.begin(), text.end()));
    all.push_back({42});
    return all;
}

TEST(LosslessCodec, RoundTripsEmptyZeroRandomAndText) {
    for (const auto& buffer : Buffers()) {
        std::vector<uint8_t> out;
        ASSERT_EQ(Decompress(Compress(buffer), &out), 0);
        EXPECT_EQ(out, buffer);
    }
}

TEST(LosslessCodec, OutputOverCapacityIsRefused) {
    // One byte over the capacity is refused and an exact fit accepted. The call with capacity 0
    // shows that even three bytes need room.
    std::vector<uint8_t> big(7001, 'a');
    std::vector<uint8_t> out;
    EXPECT_EQ(Decompress(Compress(big), &out), kCodecNoRoom);
    std::vector<uint8_t> exact(7000, 'a');
    EXPECT_EQ(Decompress(Compress(exact), &out), 0);
    EXPECT_EQ(out.size(), 7000u);
    EXPECT_EQ(Decompress(Compress({1, 2, 3}), &out, 0), kCodecNoRoom);
}

TEST(LosslessCodec, EveryTruncationAndFlippedByteFails) {
    for (const auto& buffer : Buffers()) {
        std::vector<uint8_t> packed = Compress(buffer);
        // Covers the cuts from nothing up to one byte short of the whole, so a stream without its
        // proper end must be refused even if its data is already out.
        for (size_t cut = 0; cut < packed.size(); ++cut) {
            std::vector<uint8_t> part(packed.begin(), packed.begin() + cut), out;
            ASSERT_NE(Decompress(part, &out), 0) << cut;
        }
        std::vector<uint8_t> longer = packed, out;
        // A byte after the end is an error too, not ignored.
        longer.push_back(0);
        EXPECT_NE(Decompress(longer, &out), 0);
        // Hits the first three bytes, the middle and the last. The fixed positions need at least
        // three packed bytes, even for the empty buffer.
        for (size_t at : {size_t(0), size_t(1), size_t(2), packed.size() / 2, packed.size() - 1}) {
            for (uint8_t mask : {0x01, 0x80, 0xFF}) {
                std::vector<uint8_t> damaged = packed;
                damaged[at] ^= mask;
                int32_t rc = Decompress(damaged, &out);
                // A flip may still leave a valid stream only if it decodes to the same bytes.
                if (rc == 0) {
                    EXPECT_EQ(out, buffer) << at;
                } else {
                    EXPECT_TRUE(out.empty());
                }
            }
        }
    }
}

TEST(LosslessCodec, PartitionsFedByteByByteDecodeAsWhenFedWhole) {
    std::mt19937 rng(11);
    // Empty partitions sit between filled ones, and one holds a single byte.
    std::vector<uint32_t> sizes = {300, 0, 5000, 1, 0, 2000};
    std::vector<uint8_t> plain;
    // Partition 2 is random so that it stays stored; the others repeat seven letters and compress
    // well.
    for (size_t p = 0; p < sizes.size(); ++p)
        for (uint32_t i = 0; i < sizes[p]; ++i)
            plain.push_back(p == 2 ? uint8_t(rng()) : uint8_t('a' + i % 7));
    std::vector<uint8_t> buffer = plain;
    // Partitions are coded in place, so the buffer gets room for one head per partition beyond the
    // plain bytes.
    buffer.resize(plain.size() + kPartitionHead * sizes.size());
    // Holds the plain sizes going in and the coded sizes coming out.
    std::vector<uint32_t> lengths = sizes;
    size_t total = 0;
    ASSERT_EQ(
        CompressPartitions(buffer.data(), buffer.size(), lengths.data(), lengths.size(), &total),
        kCodecOk);
    size_t sum = 0;
    for (size_t p = 0; p < sizes.size(); ++p) {
        // An empty partition takes no bytes at all, not even a head, so the decoder counts 4
        // partitions for the 6 sizes.
        EXPECT_EQ(lengths[p] == 0, sizes[p] == 0);
        sum += lengths[p];
    }
    EXPECT_EQ(sum, total);
    // Partition 1 is empty, so the random partition 2 starts right after partition 0, with its
    // method byte first.
    EXPECT_EQ(buffer[lengths[0] + 0] == kPartitionStored, true) << "random data stays stored";
    buffer.resize(total);

    PartitionDecoder whole(1 << 20);
    ASSERT_EQ(whole.Feed(buffer.data(), buffer.size()), kCodecOk);
    EXPECT_EQ(whole.Output(), plain);
    EXPECT_EQ(whole.PartitionCount(), 4u);
    EXPECT_TRUE(whole.AtBoundary());

    PartitionDecoder bytes(1 << 20);
    size_t heads = 0;
    for (size_t i = 0; i < buffer.size(); ++i) {
        ASSERT_EQ(bytes.Feed(&buffer[i], 1), kCodecOk);
        if (bytes.PartitionCount() > heads) {
            // The plain length must be known as soon as a partition is counted. The decoder's
            // numbers 0 to 3 stand for sizes 0, 2, 3 and 5, as the empty ones are skipped.
            EXPECT_EQ(bytes.PartitionLength(heads), sizes[heads == 0   ? 0
                                                          : heads == 1 ? 2
                                                          : heads == 2 ? 3
                                                                       : 5]);
            heads = bytes.PartitionCount();
        }
    }
    EXPECT_EQ(bytes.Output(), plain);
    EXPECT_EQ(bytes.CompletePartitions(), 4u);

    // Random piece sizes, and every cut leaves a prefix of the output and no error.
    for (int round = 0; round < 20; ++round) {
        PartitionDecoder pieces(1 << 20);
        // The cut is below the buffer size, so the last byte is never fed and input may stop
        // inside a partition.
        size_t cut = rng() % buffer.size();
        for (size_t at = 0; at < cut;) {
            size_t n = std::min<size_t>(1 + rng() % 700, cut - at);
            ASSERT_EQ(pieces.Feed(buffer.data() + at, n), kCodecOk);
            at += n;
        }
        // Must hold before the comparison, which would otherwise read past the end of plain.
        ASSERT_LE(pieces.Output().size(), plain.size());
        EXPECT_TRUE(std::equal(pieces.Output().begin(), pieces.Output().end(), plain.begin()));
    }
    // The first 300 bytes fit a limit of 1000, but the 5000 of the next partition do not.
    PartitionDecoder small(1000);
    EXPECT_EQ(small.Feed(buffer.data(), buffer.size()), kCodecNoRoom);
    std::vector<uint8_t> bad = buffer;
    // Replaces the first partition's method byte with one the decoder must refuse.
    bad[0] = 7;
    PartitionDecoder badMethod(1 << 20);
    EXPECT_EQ(badMethod.Feed(bad.data(), bad.size()), kCodecBadData);
}

TEST(LosslessCodec, OneStateForManyBuffersCodesEachAsAlone) {
    void* handle = nullptr;
    ASSERT_EQ(VqLosslessCompressCreate(&handle), 0);
    VqLosslessParams params{};
    params.size = sizeof params;
    params.largestInput = 10000;
    // Twice over, with a buffer that does not fit in between: the failure leaves nothing behind
    // for the next buffer.
    for (int round = 0; round < 2; ++round) {
        for (const auto& in : Buffers()) {
            std::vector<uint8_t> out(VqLosslessBound(uint32_t(in.size())));
            params.outCapacity = uint32_t(out.size());
            ASSERT_EQ(VqLosslessCompressBlock(handle, in.data(), uint32_t(in.size()), out.data(),
                                              &params),
                      0);
            out.resize(params.outLength);
            // Any state left from an earlier buffer or from the failed call would show as
            // different bytes here.
            EXPECT_EQ(out, Compress(in)) << in.size() << " bytes, round " << round;
        }
        // 5000 random bytes cannot fit into 16, so the call fails partway through a stream and the
        // second round tests the recovery.
        std::vector<uint8_t> random = Buffers()[2], tight(16);
        params.outCapacity = uint32_t(tight.size());
        EXPECT_EQ(VqLosslessCompressBlock(handle, random.data(), uint32_t(random.size()),
                                          tight.data(), &params),
                  kCodecNoRoom);
        EXPECT_EQ(params.outLength, 0u);
    }
    VqLosslessCompressDestroy(handle);
    // Destroying a null handle must be harmless, while creating into or compressing with null is a
    // bad argument.
    VqLosslessCompressDestroy(nullptr);
    EXPECT_EQ(VqLosslessCompressCreate(nullptr), kCodecBadArgument);
    EXPECT_EQ(VqLosslessCompressBlock(nullptr, nullptr, 0, nullptr, &params), kCodecBadArgument);
}

// A kept state at a level codes each buffer as a fresh stream at that level; a level outside 1
// to 9 gives no state.
TEST(LosslessCodec, AKeptStateAtALevelCodesAsAFreshOne) {
    for (int level : {1, 5, 9}) {
        LosslessCompressor kept(level);
        ASSERT_TRUE(kept.Ready());
        // The second round starts from a state that has already coded all the buffers.
        for (int round = 0; round < 2; ++round)
            for (const auto& in : Buffers()) {
                std::vector<uint8_t> a(LosslessBound(in.size())), b(a.size());
                size_t na = 0, nb = 0;
                ASSERT_EQ(kept.Compress(in.data(), in.size(), a.data(), a.size(), &na), kCodecOk);
                ASSERT_EQ(
                    LosslessCompressLevel(in.data(), in.size(), b.data(), b.size(), &nb, level),
                    kCodecOk);
                a.resize(na);
                b.resize(nb);
                EXPECT_EQ(a, b) << level << ", " << in.size() << " bytes";
            }
    }
    for (int level : {0, 10, -1}) {
        LosslessCompressor bad(level);
        EXPECT_FALSE(bad.Ready()) << level;
        uint8_t out[64];
        // Starts at 1 so that the final check proves the refused call set it to 0.
        size_t n = 1;
        // A state that is not ready answers as if memory had run out, also when the level was the
        // cause.
        EXPECT_EQ(bad.Compress(reinterpret_cast<const uint8_t*>("abc"), 3, out, sizeof out, &n),
                  kCodecNoMemory);
        EXPECT_EQ(n, 0u);
    }
}

} // namespace

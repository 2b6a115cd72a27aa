/*
 * Compresses sets of byte arrays into one buffer of partitions and decodes them again, checking
 * that the bytes survive and that damage is reported. Pack calls the compressor, which works in
 * place and replaces the original lengths with packed ones. Unpack then drives the decoder through
 * begin, head, output and a final end check, with the input cut into pieces. The damage tests
 * alter the packed bytes between the two steps and expect a known failure code, with no more
 * output than the heads announced. The last test checks which arguments the compressor refuses.
 */
#include "medialib_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <set>

namespace {

using namespace medialib;

struct Packed {
    Bytes bytes;
    std::vector<uint32_t> sizes;  // original sizes
    // The first entry is also the offset at which the second partition starts, which the cutting
    // test relies on.
    std::vector<uint32_t> packed; // packed sizes
};

Packed Pack(const std::vector<Bytes>& parts) {
    Packed p;
    std::vector<uint32_t> lengths;
    for (const Bytes& part : parts) {
        p.bytes.insert(p.bytes.end(), part.begin(), part.end());
        lengths.push_back(uint32_t(part.size()));
        p.sizes.push_back(uint32_t(part.size()));
    }
    // The compressor writes over its own input, so the buffer needs room for growth: 5 bytes of
    // head per partition and one more. Parts of 3000 and 2000 bytes get 5011. With no parts there
    // is still one byte, so data() points at real storage.
    p.bytes.resize(p.bytes.size() + 5 * parts.size() + 1);
    VqmPartitionParams params{};
    params.size = 28;
    params.largestInput = 0x7FFF;
    EXPECT_EQ(VqmLosslessCompressPartitioned(0, lengths.data(), int32_t(lengths.size()),
                                             p.bytes.data(), &params),
              0);
    p.bytes.resize(params.outLength);
    // By now the call has replaced each original length with the packed one, which is why the sum
    // below must equal outLength.
    p.packed = lengths;
    uint32_t sum = 0;
    for (uint32_t l : lengths)
        sum += l;
    EXPECT_EQ(sum, params.outLength);
    return p;
}

// Decodes as the choreography reader does: the input arrives in pieces of step bytes; at each
// piece the partitions are begun, their heads read and their output produced as far as it
// goes. Answers the first failure, or the end check's answer.
int32_t Unpack(const Bytes& packed, size_t step, Bytes* out, uint32_t* announced) {
    VqpDecoderHandle d = nullptr;
    if (VqpOpenDecoder(&d))
        return VQP_ERR_DECODER;
    VqpDecoderState st{};
    st.size = 28;
    size_t received = 0, consumed = 0;
    // False whenever the next thing to read is a head; size and produced describe the partition
    // being decoded.
    bool begun = false;
    uint32_t size = 0, produced = 0;
    *announced = 0;
    int32_t r = 0;
    while (received < packed.size() && r == 0) {
        received = std::min(packed.size(), received + step);
        while (consumed < received && r == 0) {
            // The current partition is complete once all its announced bytes are out, so the
            // decoder must be told to begin another before it reads a head.
            if (!begun || produced == size) {
                if ((r = VqpNextBlock(d)) != 0)
                    break;
                // A null output with no room reads the head and produces nothing.
                r = VqpDecode(d, packed.data() + consumed, int32_t(received - consumed), nullptr, 0,
                              &st);
                consumed += st.consumed;
                // An outputSize of 0 means the head is not whole yet or the partition is empty.
                // Either way there is no output to fetch, and the next pass starts with
                // VqpNextBlock again.
                begun = st.outputSize != 0;
                if (begun) {
                    size = st.outputSize;
                    *announced += size;
                    produced = 0;
                }
                if (r || !begun)
                    continue;
            }
            // Room for what is missing, in pieces, so a damaged length cannot ask for gigabytes.
            size_t at = out->size();
            size_t room = std::min<size_t>(size - produced, 1 << 20);
            out->resize(at + room);
            r = VqpDecode(d, packed.data() + consumed, int32_t(received - consumed),
                          out->data() + at, int32_t(room), &st);
            // Gives back the room that was not filled, so out holds decoded bytes only and the
            // next pass appends right after them.
            out->resize(at + st.lastProduced);
            consumed += st.consumed;
            produced += st.lastProduced;
            // No progress means the decoder needs more input. Leaving the inner loop lets the next
            // piece arrive; without this the loop would spin forever.
            if (st.consumed == 0 && st.lastProduced == 0)
                break;
        }
    }
    // The call with no input asks whether the data ended at a partition boundary. This is what
    // reports a stream that was merely cut short.
    if (r == 0)
        r = VqpDecode(d, nullptr, 0, nullptr, 0, &st);
    VqpCloseDecoder(d);
    return r;
}

// Builds 0 to 4 parts, each empty, a single byte, repeated text that packs well, or random bytes
// that hardly pack. A set with no parts is a valid case too.
std::vector<Bytes> RandomSet(std::mt19937& rng) {
    std::vector<Bytes> parts;
    int count = int(rng() % 5);
    for (int i = 0; i < count; ++i) {
        Bytes b;
        switch (rng() % 4) {
        case 0:
            break; // empty
        case 1:
            b.push_back(uint8_t(rng()));
            break;
        case 2:
            while (b.size() < 100000) {
                const char* words = "media streams carry sound, music and pictures. ";
                // 47 is the length of the sentence without its terminator. Whole sentences are
                // added until 100000 is reached, so the part has 2128 * 47 = 100016 bytes.
                b.insert(b.end(), words, words + 47);
            }
            break;
        default:
            b.resize(rng() % 100000);
            for (uint8_t& c : b)
                c = uint8_t(rng());
        }
        parts.push_back(std::move(b));
    }
    return parts;
}

TEST(Partitions, RoundTripInPiecesOfAnySize) {
    // The fixed seed gives the same sets on every run, so a failing round can be repeated.
    std::mt19937 rng(30);
    for (int round = 0; round < 12; ++round) {
        std::vector<Bytes> parts = RandomSet(rng);
        Bytes original;
        for (const Bytes& p : parts)
            original.insert(original.end(), p.begin(), p.end());
        Packed packed = Pack(parts);
        // A step of 1 splits heads across calls, 7 falls out of line with them, and the size plus
        // one delivers everything at once.
        for (size_t step : {size_t(1), size_t(7), packed.bytes.size() + 1}) {
            if (step == 1 && packed.bytes.size() > 20000)
                continue; // byte by byte only for the small sets
            Bytes out;
            uint32_t announced = 0;
            EXPECT_EQ(Unpack(packed.bytes, step, &out, &announced), 0) << round << "/" << step;
            EXPECT_EQ(out, original) << round << "/" << step;
        }
    }
}

TEST(Partitions, CutOrFlippedBytesFailCleanly) {
    std::vector<Bytes> parts = {Bytes(3000, 'a'), Bytes(2000, 'b')};
    // Gives the second part some variety, so that it is not one repeated byte like the first.
    for (size_t i = 0; i < 500; ++i)
        parts[1][i] = uint8_t(i * 7);
    Packed packed = Pack(parts);
    const std::set<int32_t> allowed = {VQP_ERR_UNSUPPORTED, VQP_ERR_DECODER, VQP_ERR_CORRUPT};
    for (size_t cut = 1; cut < packed.bytes.size(); ++cut) {
        Bytes in(packed.bytes.begin(), packed.bytes.begin() + ptrdiff_t(cut));
        Bytes out;
        uint32_t announced = 0;
        int32_t r = Unpack(in, 64, &out, &announced);
        // The one cut inside the data that falls on a boundary: the first partition is whole and
        // the second has not begun, so this is a valid shorter stream.
        if (cut == packed.packed[0]) {
            EXPECT_EQ(r, 0) << "a cut between partitions leaves whole partitions";
            EXPECT_EQ(out, parts[0]);
            continue;
        }
        EXPECT_TRUE(allowed.count(r)) << "cut at " << cut << ": " << r;
        // Holds after a failure as well: bytes decoded before the damage was noticed may remain,
        // but not beyond the announced total.
        EXPECT_LE(out.size(), announced);
    }
    for (size_t at = 0; at < packed.bytes.size(); ++at) {
        Bytes in = packed.bytes;
        // Flips two bits of one byte. Each position is tried on a fresh copy.
        in[at] ^= 0x41;
        Bytes out;
        uint32_t announced = 0;
        int32_t r = Unpack(in, 64, &out, &announced);
        // Some flips may still decode without an error. Those must at least have produced output.
        EXPECT_TRUE(r == 0 || allowed.count(r)) << at;
        EXPECT_LE(out.size(), announced) << at;
        if (r == 0) {
            EXPECT_FALSE(out.empty()) << at;
        }
    }
}

// Partitions whose head lies about the size, fed one byte at a time into a small window with
// guard bytes after it: nothing is written beyond the room given or beyond the announced size,
// and the lie ends in VQP_ERR_CORRUPT.
TEST(Partitions, HostileSizeFieldsFedByteByByte) {
    const Bytes text(600, 't');
    Packed honest = Pack({text});
    ASSERT_EQ(honest.bytes[0], 1); // deflated
    // Overwrites the 32-bit size after the kind byte, lowest byte first: 601 becomes 59 02 00 00
    // in hexadecimal.
    auto withSize = [](Bytes b, uint32_t size) {
        for (int i = 0; i < 4; ++i)
            b[1 + i] = uint8_t(size >> (8 * i));
        return b;
    };
    // A stored partition written by hand: kind 0, a size filled in per case, then 40 plain bytes.
    // Announcing 41 is one more than it holds.
    Bytes stored = {0, 0, 0, 0, 0};
    stored.insert(stored.end(), 40, 's');
    const struct {
        const char* name;
        Bytes bytes;
        uint32_t announced;
    } cases[] = {
        {"deflated, 4 GB announced", withSize(honest.bytes, 0xFFFFFFFFu), 0xFFFFFFFFu},
        {"deflated, more than it holds", withSize(honest.bytes, 601), 601},
        {"deflated, less than it holds", withSize(honest.bytes, 599), 599},
        {"deflated, one byte announced", withSize(honest.bytes, 1), 1},
        {"stored, 4 GB announced", withSize(stored, 0xFFFFFFFFu), 0xFFFFFFFFu},
        {"stored, more than it holds", withSize(stored, 41), 41},
    };
    constexpr size_t kRoom = 64, kGuard = 16;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VqpDecoderHandle d = nullptr;
        ASSERT_EQ(VqpOpenDecoder(&d), 0);
        VqpDecoderState st{};
        st.size = 28;
        uint8_t window[kRoom + kGuard];
        uint64_t produced = 0;
        int32_t r = VqpNextBlock(d);
        for (size_t at = 0; at < c.bytes.size() && r == 0; ++at) {
            // Refilled before each call, so a stray write is pinned to the input byte that caused
            // it.
            std::memset(window, 0xEE, sizeof window);
            r = VqpDecode(d, &c.bytes[at], 1, window, int32_t(kRoom), &st);
            EXPECT_LE(st.lastProduced, kRoom);
            for (size_t g = kRoom; g < sizeof window; ++g)
                ASSERT_EQ(window[g], 0xEE) << "written beyond the room at input byte " << at;
            produced += st.lastProduced;
            // The decoder's own running total must agree with the sum of what each call reported.
            EXPECT_EQ(st.produced, produced);
            EXPECT_LE(produced, c.announced);
            if (r == 0 && st.consumed == 0 && st.outputSize != 0 && st.produced == st.outputSize)
                r = VqpNextBlock(d); // a whole partition: only its trailer may follow
        }
        // Too large a size may go unnoticed while bytes still arrive: the stored case announced as
        // 41 is simply one short when the input ends. The end check must then give the error.
        if (r == 0)
            r = VqpDecode(d, nullptr, 0, nullptr, 0, &st);
        EXPECT_EQ(r, VQP_ERR_CORRUPT);
        // A decoder that failed stays failed.
        EXPECT_NE(VqpNextBlock(d), 0);
        // Even well-formed data is refused after the failure, so a caller cannot resume on the
        // same handle.
        EXPECT_NE(VqpDecode(d, honest.bytes.data(), int32_t(honest.bytes.size()), window,
                            int32_t(kRoom), &st),
                  0);
        VqpCloseDecoder(d);
    }
}

TEST(Partitions, BadRecordsAndSizes) {
    uint32_t lengths[2] = {10, 10};
    uint8_t data[40] = {};
    VqmPartitionParams p{};
    // The record states its own size, and 27 is refused where 28 is accepted.
    p.size = 27;
    EXPECT_EQ(VqmLosslessCompressPartitioned(0, lengths, 2, data, &p), VQM_ERR_PARTITIONS);
    p.size = 28;
    // Two parts of 10 bytes do not fit a capacity of 25 once a 5-byte head is added to each, which
    // makes 30.
    p.capacity = 25;
    EXPECT_EQ(VqmLosslessCompressPartitioned(0, lengths, 2, data, &p), VQM_ERR_PARTITIONS);
    // A capacity of 0 is not taken as no room: the last call below succeeds with it.
    p.capacity = 0;
    EXPECT_EQ(VqmLosslessCompressPartitioned(0, lengths, -1, data, &p), VQM_ERR_PARTITIONS);
    EXPECT_EQ(VqmLosslessCompressPartitioned(1, lengths, 2, data, &p), VQM_ERR_PARTITIONS);
    // In 32 bits these lengths add up to only 0xF0, so a wrapped sum would look small. The refusal
    // has to come from the lengths alone, since data holds just 40 bytes.
    uint32_t huge[2] = {0xFFFFFFF0u, 0x100};
    EXPECT_EQ(VqmLosslessCompressPartitioned(0, huge, 2, data, &p), VQM_ERR_PARTITIONS);
    EXPECT_EQ(VqmLosslessCompressPartitioned(0, lengths, 2, data, &p), 0);
}

} // namespace

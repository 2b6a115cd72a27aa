// Packed partitions (a 5-byte head {method, u32 output length}, then the stored bytes or one
// zlib stream) decoded as a reader of arriving data decodes them: the bytes come 1 KB at a time,
// and at each piece the reader begins partitions, reads their heads and takes their output as
// far as the piece goes, through the library's ordinals 20 (next block) and 17 (decode). The
// anchor is zlib's inflate of the same bodies fed in the same pieces into the same output; a
// decoder that copied or rescanned what it had already taken would grow faster than it.
#include "partition_decoding.h"

#include "bench_report.h"
#include "lossless_codec.h"
#include "vq_player_library.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kPiece = 1024;
constexpr size_t kPartition = 64 * 1024;

struct PackedSet {
    std::vector<uint8_t> original;
    std::vector<uint8_t> packed;
};

// Three partitions of words to one of noise, so both the deflated and the stored paths run.
PackedSet MakeSet(size_t bytes) {
    static const char* const kWords[] = {"media ", "streams ",  "carry ", "sound, ",     "music ",
                                         "and ",   "pictures ", "in ",    "partitions. "};
    std::mt19937 rng(static_cast<uint32_t>(bytes));
    PackedSet set;
    set.original.reserve(bytes);
    std::vector<uint32_t> lengths;
    while (set.original.size() < bytes) {
        const size_t n = std::min(kPartition, bytes - set.original.size());
        const bool noise = lengths.size() % 4 == 3;
        const size_t end = set.original.size() + n;
        while (set.original.size() < end) {
            if (noise) {
                set.original.push_back(static_cast<uint8_t>(rng()));
                continue;
            }
            const char* word = kWords[rng() % (sizeof kWords / sizeof *kWords)];
            const size_t take = std::min(std::strlen(word), end - set.original.size());
            set.original.insert(set.original.end(), word, word + take);
        }
        lengths.push_back(static_cast<uint32_t>(n));
    }
    set.packed = set.original;
    set.packed.resize(bytes + mediacodec::kPartitionHead * lengths.size());
    size_t total = 0;
    if (mediacodec::CompressPartitions(set.packed.data(), set.packed.size(), lengths.data(),
                                       lengths.size(), &total) != mediacodec::kCodecOk)
        total = 0;
    set.packed.resize(total);
    return set;
}

// The packed bytes through the library, arriving kPiece at a time; out must hold the whole
// output. Answers the bytes written, or 0 after any failure or output beyond out.
size_t DecodeArriving(const VqPlayerLibrary& lib, const std::vector<uint8_t>& packed,
                      std::vector<uint8_t>& out) {
    VqpDecoderHandle decoder = nullptr;
    if (lib.OpenDecoder(&decoder) != 0)
        return 0;
    VqpDecoderState state{};
    state.size = sizeof state;
    size_t received = 0, consumed = 0, written = 0;
    bool inPartition = false;
    uint32_t size = 0, produced = 0;
    int32_t r = 0;
    while (received < packed.size() && r == 0) {
        received = std::min(packed.size(), received + kPiece);
        while (consumed < received && r == 0) {
            const uint8_t* in = packed.data() + consumed;
            const auto available = static_cast<int32_t>(received - consumed);
            if (!inPartition) {
                if ((r = lib.NextOutputBlock(decoder)) != 0)
                    break;
                r = lib.Decode(decoder, in, available, nullptr, 0, &state);
                consumed += state.consumed;
                if (r != 0 || state.outputSize == 0)
                    continue; // the head is still arriving
                inPartition = true;
                size = state.outputSize;
                produced = 0;
                if (size > out.size() - written)
                    r = -1;
                continue;
            }
            r = lib.Decode(decoder, in, available, out.data() + written,
                           static_cast<int32_t>(size - produced), &state);
            consumed += state.consumed;
            written += state.lastProduced;
            produced += state.lastProduced;
            if (produced == size)
                inPartition = false;
            else if (state.consumed == 0 && state.lastProduced == 0)
                break; // waits for the next piece
        }
    }
    if (r == 0)
        r = lib.Decode(decoder, nullptr, 0, nullptr, 0, &state);
    lib.CloseDecoder(decoder);
    return r == 0 ? written : 0;
}

// The anchor: the same bodies through zlib's inflate (stored ones copied), in pieces of kPiece.
size_t InflateArriving(z_stream& z, const std::vector<uint8_t>& packed, std::vector<uint8_t>& out) {
    size_t at = 0, written = 0;
    while (at + mediacodec::kPartitionHead <= packed.size()) {
        const uint8_t method = packed[at];
        const uint32_t size = packed[at + 1] | packed[at + 2] << 8 | packed[at + 3] << 16 |
                              static_cast<uint32_t>(packed[at + 4]) << 24;
        at += mediacodec::kPartitionHead;
        if (method == mediacodec::kPartitionStored) {
            for (size_t done = 0; done < size; done += kPiece) {
                const size_t n = std::min<size_t>(kPiece, size - done);
                std::memcpy(out.data() + written + done, packed.data() + at + done, n);
            }
            at += size;
            written += size;
            continue;
        }
        inflateReset(&z);
        z.next_out = out.data() + written;
        z.avail_out = size;
        int rc = Z_OK;
        while (rc == Z_OK && at < packed.size()) {
            z.next_in = const_cast<uint8_t*>(packed.data() + at);
            z.avail_in = static_cast<uInt>(std::min(kPiece, packed.size() - at));
            const uInt offered = z.avail_in;
            rc = inflate(&z, Z_NO_FLUSH);
            at += offered - z.avail_in;
        }
        if (rc != Z_STREAM_END)
            return 0;
        written += size;
    }
    return written;
}

std::string WindowsPath(const char* path) {
    std::string p = std::string("Z:") + path;
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

} // namespace

void PartitionDecodingFigures(const char* path) {
    HMODULE module = LoadLibraryA(WindowsPath(path).c_str());
    if (!bench::Check("the player library loads", module != nullptr))
        return;
    const VqPlayerLibrary lib = BindPlayerLibrary(module);
    z_stream z{};
    inflateInit(&z);

    bench::Sample ours[2], anchor[2];
    const size_t sizes[2] = {size_t(1) << 20, size_t(32) << 20};
    for (int i = 0; i < 2; ++i) {
        const PackedSet set = MakeSet(sizes[i]);
        std::vector<uint8_t> out(sizes[i]);
        size_t decoded = 0, inflated = 0;
        ours[i] =
            bench::PerUnit(bench::Measure([&] { decoded = DecodeArriving(lib, set.packed, out); }),
                           double(sizes[i]));
        const bool same = decoded == sizes[i] && out == set.original;
        std::fill(out.begin(), out.end(), 0);
        anchor[i] =
            bench::PerUnit(bench::Measure([&] { inflated = InflateArriving(z, set.packed, out); }),
                           double(sizes[i]));
        const std::string mb = std::to_string(sizes[i] >> 20) + " MB";
        bench::Check(("partitions decode to their source, " + mb).c_str(),
                     !set.packed.empty() && same && inflated == sizes[i] && out == set.original);
        bench::PrintSample(("partition decoding per byte, " + mb).c_str(), ours[i], 1e9, "ns");
        bench::PrintSample(("zlib inflate per byte, " + mb).c_str(), anchor[i], 1e9, "ns");
    }
    bench::CheckGrowth("partition decoding per byte from 1 MB to 32 MB", ours[0], ours[1],
                       anchor[0], anchor[1]);
    inflateEnd(&z);
}

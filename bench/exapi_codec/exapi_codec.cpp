// The file-transfer packet coding: decoding into a sink through the 16 KB buffer and encoding
// with compression, 1 MB and 16 MB of data with escapes and runs. The anchor is memcpy of the
// same bytes. Target: our growth per byte, 1 MB to 16 MB, at most 1.30 × memcpy's, for decoding
// and for encoding. The decoded bytes are checked against the source.
#include "bench_main.h"
#include "bench_report.h"
#include "transfer_codec.h"

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class MemorySink : public transfer::BlockSink {
public:
    explicit MemorySink(size_t capacity) { bytes.reserve(capacity); }
    bool Append(const uint8_t* data, size_t size) override {
        bytes.insert(bytes.end(), data, data + size);
        return true;
    }
    bool TakeBack(size_t count, uint8_t* out) override {
        if (bytes.size() < count)
            return false;
        std::memcpy(out, bytes.data() + bytes.size() - count, count);
        bytes.resize(bytes.size() - count);
        return true;
    }
    Bytes bytes;
};

// Data as a download carries it: mostly plain bytes, a few bytes that need escapes, some runs.
Bytes Source(size_t size) {
    std::mt19937 random(static_cast<uint32_t>(size));
    Bytes bytes;
    bytes.reserve(size + 64);
    while (bytes.size() < size) {
        const uint32_t draw = random();
        if (draw % 16 == 0)
            bytes.insert(bytes.end(), 4 + draw / 16 % 60, static_cast<uint8_t>(draw >> 8));
        else
            bytes.push_back(static_cast<uint8_t>(draw >> 8));
    }
    bytes.resize(size);
    return bytes;
}

// The coded stream cut into packets of up to 1000 coded bytes, each with its end byte.
std::vector<Bytes> Packets(const Bytes& source) {
    std::vector<Bytes> packets;
    size_t at = 0;
    while (at < source.size()) {
        Bytes packet(1024);
        size_t produced = 0;
        at += transfer::EncodeSome(source.data() + at, source.size() - at, true, packet.data(),
                                   1000, &produced);
        packet.resize(produced);
        packet.push_back(transfer::kPacketEnd);
        packets.push_back(std::move(packet));
    }
    return packets;
}

// Decodes into the sink, which keeps its memory between runs as a file would.
bool Decode(const std::vector<Bytes>& packets, MemorySink& sink) {
    sink.bytes.clear();
    transfer::PacketDecoder decoder;
    decoder.Start(0, false, false);
    for (const Bytes& packet : packets) {
        if (decoder.Packet(packet.data(), packet.size(), sink) != transfer::DecodeStatus::Ok)
            return false;
    }
    return true;
}

size_t EncodeAll(const Bytes& source, Bytes* out) {
    size_t at = 0;
    size_t total = 0;
    while (at < source.size()) {
        size_t produced = 0;
        at += transfer::EncodeSome(source.data() + at, source.size() - at, true, out->data(), 1000,
                                   &produced);
        total += produced;
    }
    return total;
}

} // namespace

static void RunBenchmark() {
    const size_t sizes[2] = {1u << 20, 16u << 20};
    bench::Sample decode[2], encode[2], anchor[2];
    for (int i = 0; i < 2; ++i) {
        const size_t size = sizes[i];
        const Bytes source = Source(size);
        const std::vector<Bytes> packets = Packets(source);
        MemorySink decoded(size);
        bench::Check(i == 0 ? "1 MB decodes to its source" : "16 MB decodes to its source",
                     Decode(packets, decoded) && decoded.bytes == source);
        Bytes scratch(1024);
        Bytes copy(size);
        volatile size_t sink = 0;
        decode[i] = bench::PerUnit(bench::Measure([&] { sink = sink + Decode(packets, decoded); }),
                                   double(size));
        encode[i] = bench::PerUnit(
            bench::Measure([&] { sink = sink + EncodeAll(source, &scratch); }), double(size));
        anchor[i] = bench::PerUnit(bench::Measure([&] {
                                       std::memcpy(copy.data(), source.data(), size);
                                       sink = sink + copy[size / 2];
                                   }),
                                   double(size));
        const char* label = i == 0 ? "1 MB" : "16 MB";
        char name[64];
        std::snprintf(name, sizeof name, "decoding %s MB/s", label);
        std::printf("figure %s: %.1f\n", name, 1.0 / (decode[i].median * 1048576.0));
        std::snprintf(name, sizeof name, "encoding %s MB/s", label);
        std::printf("figure %s: %.1f\n", name, 1.0 / (encode[i].median * 1048576.0));
        std::snprintf(name, sizeof name, "memcpy %s MB/s", label);
        std::printf("figure %s: %.1f\n", name, 1.0 / (anchor[i].median * 1048576.0));
    }
    bench::CheckGrowth("decoding per byte, 1 MB to 16 MB", decode[0], decode[1], anchor[0],
                       anchor[1], 1.30);
    bench::CheckGrowth("encoding per byte, 1 MB to 16 MB", encode[0], encode[1], anchor[0],
                       anchor[1], 1.30);
}

int main() {
    return bench::Main(RunBenchmark);
}

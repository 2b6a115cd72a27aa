// The stream player's work, in the same run:
//   - VqStreamPlayer::Idle per entry with 5 and 50 playing entries, over a player library that
//     only keeps what it is given (so the figures are the engine's own work): its growth within
//     1.3 times that of a plain walk over the same entries calling one virtual function each;
//   - feeding sound streams of 1 MB and 10 MB that arrive in 4 KB pieces to the real player
//     library and playing them to the end on its manual clock (sound_feeding.cpp);
//   - decoding 1 MB and 32 MB of packed partitions arriving 1 KB at a time through the player
//     library's decoder (partition_decoding.cpp).
// Every entry must stay playing through the idle turns.
#include "bench_main.h"
#include "bench_report.h"
#include "fake_engine_services.h"
#include "partition_decoding.h"
#include "sound_feeding.h"
#include "vq_memory_stream.h"
#include "vq_player_library.h"
#include "vq_stream_player.h"
#include "vq_stream_surrogate.h"
#include "vq_xrt_player_entry.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The bench's streams: "BNCH", a flags byte and four bytes; pictures are 16 x 16.
struct Handle {
    size_t taken = 0;
    bool eof = false;
    bool playing = false;
};

int32_t Query(const void* data, int32_t length, void* record) {
    if (length < 9 || std::memcmp(data, "BNCH", 4) != 0)
        return 1;
    auto* q = static_cast<StreamQuery*>(record);
    q->ready = 1;
    q->type = 0x58525466;
    q->flags = static_cast<const uint8_t*>(data)[4];
    q->width = q->height = 16;
    return 0;
}
int32_t Open(VqpHandle* handle, const PlayerSetup*) {
    *handle = reinterpret_cast<VqpHandle>(new Handle);
    return 0;
}
int32_t Close(VqpHandle handle) {
    delete reinterpret_cast<Handle*>(handle);
    return 0;
}
int32_t Input(VqpHandle handle, const void*, int32_t length) {
    reinterpret_cast<Handle*>(handle)->taken += static_cast<size_t>(length);
    return 0;
}
int32_t Eof(VqpHandle handle) {
    reinterpret_cast<Handle*>(handle)->eof = true;
    return 0;
}
int32_t Start(VqpHandle handle) {
    reinterpret_cast<Handle*>(handle)->playing = true;
    return 0;
}
int32_t Stop(VqpHandle handle) {
    reinterpret_cast<Handle*>(handle)->playing = false;
    return 0;
}
int32_t Report(VqpHandle handle, PlayerReport* report) {
    const Handle* h = reinterpret_cast<Handle*>(handle);
    *report = PlayerReport{};
    report->size = sizeof *report;
    report->index = 0xFFFF;
    // Playing until the end mark came and everything was taken.
    report->playing = h->playing && !h->eof;
    return 0;
}
int32_t Ok(VqpHandle) {
    return 0;
}
int32_t Position(VqpHandle, int32_t) {
    return 0;
}
int32_t NoBlock(VqpHandle, void**) {
    return 1;
}
int32_t Caps(VqpCapabilities*) {
    return 0;
}
int32_t NoDecoder(VqpDecoderHandle*) {
    return 1;
}
int32_t DecoderOp(VqpDecoderHandle) {
    return 1;
}
int32_t Decode(VqpDecoderHandle, const void*, int32_t, void*, int32_t, VqpDecoderState*) {
    return 1;
}

const VqPlayerLibrary kLibrary = {Caps,  Query, Open,      Close,     Input,   Eof,      Position,
                                  Start, Stop,  Ok,        Report,    NoBlock, NoBlock,  Ok,
                                  Ok,    Ok,    NoDecoder, DecoderOp, Decode,  DecoderOp};

std::string Header(uint8_t flags) {
    return std::string("BNCH") + static_cast<char>(flags) + std::string(4, '\0');
}

VqXrtPlayerEntry* NewEntry(VqMemoryStream* memory, uint8_t flags) {
    const std::string h = Header(flags);
    memory->Write(h.data(), static_cast<uint32_t>(h.size()));
    auto* entry = new VqXrtPlayerEntry(new VqSharedStream(memory, 0), 0);
    entry->AddRef();
    return entry;
}

// Idle turns over n silent playing entries; seconds per entry of one turn.
bench::Sample IdleTurns(size_t n, int turns) {
    VqStreamPlayer player;
    std::vector<VqXrtPlayerEntry*> entries;
    for (size_t i = 0; i < n; ++i) {
        entries.push_back(NewEntry(new VqMemoryStream(), 0));
        player.AddEntry(entries.back());
    }
    const bench::Sample s = bench::Measure([&] {
        for (int t = 0; t < turns; ++t)
            player.Idle();
    });
    bool allPlaying = player.GetEntryCount() == n;
    for (VqXrtPlayerEntry* e : entries)
        allPlaying = allPlaying && e->GetState() == kEntryPlaying;
    bench::Check(("every entry plays through the turns, " + std::to_string(n)).c_str(), allPlaying);
    for (VqXrtPlayerEntry* e : entries) {
        player.RemoveEntry(e);
        e->Release();
    }
    return bench::PerUnit(s, static_cast<double>(n) * turns);
}

struct Walked {
    virtual ~Walked() = default;
    virtual int State() { return 1; }
};

bench::Sample WalkTurns(size_t n, int turns) {
    std::vector<Walked*> items;
    for (size_t i = 0; i < n; ++i)
        items.push_back(new Walked);
    volatile int sink = 0;
    const bench::Sample s = bench::Measure([&] {
        for (int t = 0; t < turns; ++t)
            for (Walked* w : items)
                sink = sink + w->State();
    });
    for (Walked* w : items)
        delete w;
    return bench::PerUnit(s, static_cast<double>(n) * turns);
}

} // namespace

static void RunBenchmark() {
    SetPlayerLibrary(&kLibrary);
    FakeEngineServices services; // hands out a real stream player
    services.useRealPlayer = 1;

    const bench::Sample idle5 = IdleTurns(5, 4000);
    const bench::Sample idle50 = IdleTurns(50, 400);
    const bench::Sample walk5 = WalkTurns(5, 400000);
    const bench::Sample walk50 = WalkTurns(50, 40000);
    bench::PrintSample("Idle per entry, 5 entries", idle5, 1e6, "us");
    bench::PrintSample("Idle per entry, 50 entries", idle50, 1e6, "us");
    bench::CheckGrowth("Idle per entry from 5 to 50 entries", idle5, idle50, walk5, walk50);

    SetPlayerLibrary(nullptr);

    SoundFeedingFigures(VQPLKEZ_PATH);
    PartitionDecodingFigures(VQPLKEZ_PATH);
}

int main() {
    return bench::Main(RunBenchmark);
}

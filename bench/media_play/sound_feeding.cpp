// Sound streams fed to the stream player as a download feeds them and played to the end, beside
// the same work done plainly, in the same run:
//   - ours: the stream's bytes arrive in 4 KB pieces, each appended to the item's memory stream
//     and announced to the entry (which idles the player, pumps the library and hands it the new
//     bytes); the last piece completes the stream; then the library's manual clock moves on a
//     minute at a time while the stream player idles, until the entry has played out and left
//     the player;
//   - anchor: the same pieces appended to a std::vector, then every sound frame of the stream
//     decoded by the sound codec, as a reader that plays the stream itself would.
// Every run checks that every byte reached the library, that the library's recording sink got
// every sample of the stream, and that the entry left the player only then.
#include "sound_feeding.h"

#include "bench_report.h"
#include "block_cursor.h"
#include "fake_engine_services.h"
#include "info_record.h"
#include "recording_item.h"
#include "sound_codec.h"
#include "vq_memory_stream.h"
#include "vq_player_library.h"
#include "vq_stream_notice.h"
#include "vq_stream_player.h"
#include "vq_stream_surrogate.h"
#include "vq_xrt_player_entry.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kPiece = 4096;
constexpr uint32_t kClockStep = 60000; // ms of the manual clock per idle turn

struct SoundStream {
    Bytes bytes;
    std::vector<std::pair<size_t, size_t>> frames; // offset and length of every frame sub-block
    uint64_t samples = 0;
};

void AppendBlock(Bytes& s, int type, const Bytes& payload) {
    uint8_t header[3];
    size_t n = 0;
    mediatools::WriteBlockHeader(type, uint32_t(payload.size()), header, &n);
    s.insert(s.end(), header, header + n);
    s.insert(s.end(), payload.begin(), payload.end());
}

// A stream of at least `bytes`: header, information block (sound), then one sound block per
// second of an 8000 Hz tone (about 4 KB each), and the end block.
SoundStream MakeSoundStream(size_t bytes) {
    SoundStream out;
    Bytes& s = out.bytes;
    s = {'V', 'Q', 4, 14, 0, 0, 0, 0};
    mediatools::XrtInfoRecord info;
    info.soundPresent = 1;
    uint8_t record[mediatools::kMaxInfoPayload];
    size_t n = 0;
    mediatools::EncodeInfoRecord(info, record, sizeof record, &n);
    AppendBlock(s, mediatools::kBlockInfo, Bytes(record, record + n));

    mediacodec::SoundEncoderSettings settings;
    settings.quality = 5;
    mediacodec::SoundEncoder encoder(settings);
    Bytes pcm(encoder.InputBytesPerFrame());
    uint8_t sub[mediacodec::kMaxSoundSubBlock];
    uint64_t sample = 0;
    for (bool first = true; s.size() < bytes; first = false) {
        Bytes payload;
        std::vector<std::pair<size_t, size_t>> frames;
        if (first) {
            n = encoder.WriteHeader(sub, sizeof sub);
            payload.push_back(uint8_t(n));
            payload.insert(payload.end(), sub, sub + n);
        }
        for (int f = 0; f < 20; ++f) {
            for (size_t i = 0; i < pcm.size() / 2; ++i, ++sample) {
                auto v = int16_t(9000 * std::sin(double(sample) * 2 * 3.14159265 * 440 / 8000));
                pcm[2 * i] = uint8_t(uint16_t(v) >> 8);
                pcm[2 * i + 1] = uint8_t(v);
            }
            n = encoder.EncodeFrame(pcm.data(), pcm.size(), sub, sizeof sub);
            payload.push_back(uint8_t(n));
            frames.emplace_back(payload.size(), n);
            payload.insert(payload.end(), sub, sub + n);
        }
        AppendBlock(s, mediatools::kBlockSound, payload);
        const size_t at = s.size() - payload.size();
        for (const auto& [offset, length] : frames)
            out.frames.emplace_back(at + offset, length);
    }
    out.samples = sample;
    s.push_back(0xCB);
    return out;
}

// The player library's test controls.
struct Controls {
    void (*setClock)(int32_t, uint32_t) = nullptr;
    void (*setDevices)(int32_t, int32_t) = nullptr;
    void (*recordSink)(int32_t) = nullptr;
    uint32_t (*sinkEvents)(uint32_t, VqpSinkEvent*, uint32_t) = nullptr;

    explicit Controls(HMODULE module) {
        auto find = [module](const char* name) {
            return reinterpret_cast<void*>(GetProcAddress(module, name));
        };
        setClock = reinterpret_cast<decltype(setClock)>(find("VqpTestSetClock"));
        setDevices = reinterpret_cast<decltype(setDevices)>(find("VqpTestSetDevices"));
        recordSink = reinterpret_cast<decltype(recordSink)>(find("VqpTestRecordSink"));
        sinkEvents = reinterpret_cast<decltype(sinkEvents)>(find("VqpTestSinkEvents"));
    }
    bool Found() const { return setClock && setDevices && recordSink && sinkEvents; }

    // Samples of the recorded sound events.
    uint64_t RecordedSamples() const {
        VqpSinkEvent events[512];
        uint64_t samples = 0;
        for (uint32_t start = 0;;) {
            const uint32_t total = sinkEvents(start, events, 512);
            const uint32_t got = std::min<uint32_t>(512, total - std::min(total, start));
            for (uint32_t i = 0; i < got; ++i)
                if (events[i].kind == 1)
                    samples += events[i].value;
            start += got;
            if (got == 0 || start >= total)
                return samples;
        }
    }
};

// One download of the stream into a fresh item's entry, played to the end; true when every
// byte reached the library, every sample reached the sink and the entry then left the player.
bool FeedAndPlay(VqStreamPlayer& player, const Controls& controls, const SoundStream& stream) {
    controls.recordSink(1); // clears what an earlier run recorded
    controls.setClock(1, 0);
    RecordingItem item;
    item.SetSize(VqPoint(24, 24), 0, 0);
    auto* memory = new VqMemoryStream();
    item.SetStream(memory, 0);
    auto* entry = new VqXrtPlayerEntry(&item, 1);
    entry->AddRef();
    VqSharedStream* shared = entry->GetStream();

    const Bytes& bytes = stream.bytes;
    size_t total = std::min(kPiece, bytes.size());
    memory->Write(bytes.data(), uint32_t(total));
    const bool started = player.AddEntry(entry) != 0;
    while (total < bytes.size()) {
        const size_t n = std::min(kPiece, bytes.size() - total);
        memory->Seek(memory->Length());
        memory->Write(bytes.data() + total, uint32_t(n));
        total += n;
        VqStreamNotice notice{shared, total == bytes.size()};
        shared->NotifyChanged(&notice);
    }
    const bool fedWhole = entry->GetFed() == bytes.size();
    // The sound lasts a second per block; a turn plays a minute of it.
    const uint64_t turns = stream.samples / 8000 / (kClockStep / 1000) + 2;
    uint32_t now = 0;
    for (uint64_t turn = 0; turn < turns && player.IsRegistered(entry); ++turn) {
        now += kClockStep;
        controls.setClock(1, now);
        player.Idle();
    }
    const bool finished = !player.IsRegistered(entry) && !entry->HasFailed();
    player.RemoveEntry(entry);
    entry->Release();
    return started && fedWhole && finished && controls.RecordedSamples() == stream.samples;
}

// The same pieces appended to a vector, then every frame decoded; answers the samples decoded.
uint64_t AppendAndDecode(const SoundStream& stream) {
    const Bytes& bytes = stream.bytes;
    Bytes all;
    for (size_t at = 0; at < bytes.size(); at += kPiece)
        all.insert(all.end(), bytes.begin() + at,
                   bytes.begin() + std::min(bytes.size(), at + kPiece));
    int16_t samples[2048];
    uint64_t decoded = 0;
    for (const auto& [offset, length] : stream.frames) {
        size_t written = 0;
        if (mediacodec::DecodeSoundFrame(all.data() + offset, length, 16,
                                         reinterpret_cast<uint8_t*>(samples), sizeof samples,
                                         &written) == mediacodec::kCodecOk)
            decoded += written / 2;
    }
    return decoded;
}

std::string WindowsPath(const char* path) {
    std::string p = std::string("Z:") + path;
    std::replace(p.begin(), p.end(), '/', '\\');
    return p;
}

} // namespace

void SoundFeedingFigures(const char* path) {
    HMODULE module = LoadLibraryA(WindowsPath(path).c_str());
    const Controls controls(module);
    if (!bench::Check("the player library and its test controls load",
                      module != nullptr && controls.Found()))
        return;
    const VqPlayerLibrary library = BindPlayerLibrary(module);
    const VqPlayerLibrary* previous = SetPlayerLibrary(&library);
    controls.setDevices(1, 1);
    FakeEngineServices services; // hands out the real stream player
    services.useRealPlayer = 1;

    const SoundStream streams[2] = {MakeSoundStream(size_t(1) << 20),
                                    MakeSoundStream(size_t(10) << 20)};
    bool played[2] = {true, true};
    uint64_t decoded[2] = {0, 0};
    std::vector<std::function<void()>> works;
    for (int i = 0; i < 2; ++i)
        works.push_back([&, i] {
            played[i] = FeedAndPlay(services.realPlayer, controls, streams[i]) && played[i];
        });
    for (int i = 0; i < 2; ++i)
        works.push_back([&, i] { decoded[i] = AppendAndDecode(streams[i]); });
    const std::vector<bench::Sample> s = bench::MeasureInTurns(works, 11);

    const char* const mb[2] = {"1 MB", "10 MB"};
    bench::Sample ours[2], anchor[2];
    for (int i = 0; i < 2; ++i) {
        const double n = double(streams[i].bytes.size());
        ours[i] = bench::PerUnit(s[i], n);
        anchor[i] = bench::PerUnit(s[2 + i], n);
        bench::Check(
            (std::string("every byte reached the player and every sample was played, ") + mb[i])
                .c_str(),
            played[i]);
        bench::Check((std::string("the plain decoding gave every sample, ") + mb[i]).c_str(),
                     decoded[i] == streams[i].samples);
        bench::PrintSample((std::string("feed and play per byte, ") + mb[i]).c_str(), ours[i], 1e9,
                           "ns");
        bench::PrintSample((std::string("append and decode per byte, ") + mb[i]).c_str(), anchor[i],
                           1e9, "ns");
    }
    bench::CheckGrowth("feed and play per byte from 1 MB to 10 MB", ours[0], ours[1], anchor[0],
                       anchor[1]);

    controls.recordSink(0);
    controls.setDevices(-1, -1);
    controls.setClock(0, 0);
    SetPlayerLibrary(previous);
}

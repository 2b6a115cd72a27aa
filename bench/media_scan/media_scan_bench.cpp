// The stream tools against memcpy of the same bytes, and the MIDI compressor against zlib's
// compress2 over the same output, in the same run:
//   - scanning a stream of sound, 10 and 100 MB: at least half memcpy's throughput;
//   - removing the sound from a stream of sound and MIDI, 10 and 100 MB: at least half
//     memcpy's throughput (the removal works in place; each run gets a fresh copy, not timed);
//   - scanning the stream of sound and MIDI, which inflates every MIDI block: its growth from
//     10 to 100 MB within 1.3 times memcpy's;
//   - compressing MIDI files of 100,000 and 1,000,000 events: the growth of the time per event
//     within 1.3 times that of compress2 over the record data the compressor wrote.
// Streams are real blocks repeated: sound sub-blocks from the sound coder, MIDI blocks from
// compressing the largest installed music file. Every scan must find what the stream holds,
// every removal must leave the MIDI alone, and every compression must succeed.
#include "bench_main.h"
#include "bench_report.h"
#include "block_cursor.h"
#include "codec_formats.h"
#include "info_record.h"
#include "midi_compressor.h"
#include "sound_codec.h"
#include "vqae400_exports.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kMB = size_t(1) << 20;
const char kMusicDir[] = "Z:\\usr\\share\\games\\openttd\\baseset\\openmsx\\";

void AppendBlock(Bytes& s, int type, const uint8_t* payload, size_t n) {
    uint8_t header[3];
    size_t bytes = 0;
    mediatools::WriteBlockHeader(type, uint32_t(n), header, &bytes);
    s.insert(s.end(), header, header + bytes);
    s.insert(s.end(), payload, payload + n);
}

// Type-55 payloads of about 4 KB each: one second of an 8000 Hz tone, sub-block by sub-block.
std::vector<Bytes> SoundBlocks(int seconds) {
    mediacodec::SoundEncoderSettings settings;
    settings.quality = 5;
    mediacodec::SoundEncoder encoder(settings);
    std::vector<Bytes> blocks;
    Bytes pcm(encoder.InputBytesPerFrame());
    uint8_t sub[mediacodec::kMaxSoundSubBlock];
    size_t sample = 0;
    for (int s = 0; s < seconds; ++s) {
        Bytes payload;
        if (s == 0) {
            size_t n = encoder.WriteHeader(sub, sizeof sub);
            payload.push_back(uint8_t(n));
            payload.insert(payload.end(), sub, sub + n);
        }
        for (int f = 0; f < 20; ++f) {
            for (size_t i = 0; i < pcm.size() / 2; ++i, ++sample) {
                auto v = int16_t(9000 * std::sin(double(sample) * 2 * 3.14159265 * 440 / 8000));
                pcm[2 * i] = uint8_t(uint16_t(v) >> 8);
                pcm[2 * i + 1] = uint8_t(v);
            }
            size_t n = encoder.EncodeFrame(pcm.data(), pcm.size(), sub, sizeof sub);
            payload.push_back(uint8_t(n));
            payload.insert(payload.end(), sub, sub + n);
        }
        blocks.push_back(payload);
    }
    return blocks;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string LargestMusicFile() {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((std::string(kMusicDir) + "*.mid").c_str(), &found);
    std::string best;
    DWORD bestSize = 0;
    if (h == INVALID_HANDLE_VALUE)
        return best;
    do {
        if (found.nFileSizeLow > bestSize) {
            bestSize = found.nFileSizeLow;
            best = found.cFileName;
        }
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return best;
}

Bytes Compress(const Bytes& smf) {
    Bytes out(2 * smf.size() + 300);
    uint32_t length = 0;
    if (VqAEMIDICompress(smf.data(), uint32_t(smf.size()), out.data(), uint32_t(out.size()),
                         &length) != 0)
        return {};
    out.resize(length);
    return out;
}

// The type-62 blocks of a compressed stream, whole (headers included).
Bytes MidiBlocks(const Bytes& stream) {
    Bytes blocks;
    mediatools::BlockIterator it(stream.data(), stream.size(), true);
    mediatools::XrtBlock block;
    while (it.Next(&block))
        if (block.type == mediatools::kBlockMidi)
            blocks.insert(blocks.end(), block.start, block.start + block.total);
    return blocks;
}

// A stream of about `bytes`: header, information block, then the unit repeated.
Bytes BuildStream(size_t bytes, const Bytes& unit, bool sound, bool midi) {
    Bytes s = {'V', 'Q', 4, 14, 0, 0, 0, 0};
    mediatools::XrtInfoRecord info;
    info.soundPresent = sound;
    info.midiPresent = midi;
    uint8_t payload[mediatools::kMaxInfoPayload];
    size_t n = 0;
    mediatools::EncodeInfoRecord(info, payload, sizeof payload, &n);
    AppendBlock(s, mediatools::kBlockInfo, payload, n);
    s.reserve(bytes + unit.size());
    while (s.size() < bytes)
        s.insert(s.end(), unit.begin(), unit.end());
    s.push_back(0xCB);
    return s;
}

void Vlq(Bytes& out, uint32_t v) {
    uint8_t groups[5];
    int n = 0;
    do {
        groups[n++] = uint8_t(v & 0x7F);
        v >>= 7;
    } while (v != 0);
    while (n-- > 0)
        out.push_back(uint8_t(groups[n] | (n > 0 ? 0x80 : 0)));
}

// A format-1 file of 64 tracks sharing `events` note events, running status within a track.
Bytes SyntheticMidi(size_t events) {
    const size_t tracks = 64;
    Bytes f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, uint8_t(tracks), 0x01, 0xE0};
    for (size_t t = 0; t < tracks; ++t) {
        Bytes body = {0x00, uint8_t(0x90 | (t % 16))};
        size_t count = events / tracks + (t < events % tracks ? 1 : 0);
        for (size_t i = 0; i < count; ++i) {
            if (i != 0)
                Vlq(body, uint32_t(7 + (i * 13 + t) % 90));
            body.push_back(uint8_t(36 + (i * 5 + t) % 60));
            body.push_back(i % 2 == 0 ? 90 : 0);
        }
        body.insert(body.end(), {0x00, 0xFF, 0x2F, 0x00});
        uint32_t n = uint32_t(body.size());
        f.insert(f.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8),
                           uint8_t(n)});
        f.insert(f.end(), body.begin(), body.end());
    }
    return f;
}

// Every event the compressor reads from the file: channel, meta and system-exclusive.
size_t CountEvents(const Bytes& smf) {
    mediatools::MidiFile file;
    if (mediatools::ParseMidiHeader(smf.data(), smf.size(), &file) != 0)
        return 0;
    size_t count = 0;
    for (size_t t = 0; t < file.trackCount; ++t) {
        mediatools::MidiTrack track = file.tracks[t];
        mediatools::MidiEvent event;
        while (track.pos < track.end && mediatools::ReadMidiEvent(file, track, &event) == 0) {
            ++count;
            if (event.kind == mediatools::MidiEvent::kEndOfTrack)
                break;
        }
    }
    return count;
}

// Like bench::Measure, with a step before each run that is not timed.
template <class Setup, class Work> bench::Sample MeasureAfter(Setup setup, Work work) {
    setup();
    work();
    std::vector<double> times;
    for (int run = 0; run < 5; ++run) {
        setup();
        LARGE_INTEGER frequency, start, stop;
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&start);
        work();
        QueryPerformanceCounter(&stop);
        times.push_back(double(stop.QuadPart - start.QuadPart) / double(frequency.QuadPart));
    }
    return bench::Summarize(times);
}

// The summary words of a scan; word 1 is sound present, 2 MIDI present.
struct Summary {
    uint32_t words[8] = {};
    int rc = -1;
};

Summary Scan(const Bytes& stream) {
    Summary s;
    s.rc = VqAEScanXrtStream(stream.data(), uint32_t(stream.size()), s.words, sizeof s.words);
    return s;
}

volatile uint32_t gSink;

bench::Sample Memcpy(const Bytes& stream, Bytes& work) {
    return bench::Measure([&] {
        std::memcpy(work.data(), stream.data(), stream.size());
        gSink = work[work.size() / 2];
    });
}

std::string Label(const char* what, size_t megabytes) {
    return std::string(what) + " " + std::to_string(megabytes) + " MB";
}

struct ScanFigures {
    bench::Sample mixedScan, memcpy; // seconds per MB
};

// Scanning and removal on the stream of sound and MIDI, and the scan of sound alone.
ScanFigures StreamCosts(size_t megabytes, const Bytes& soundUnit, const Bytes& mixedUnit,
                        Bytes& work) {
    const size_t bytes = megabytes << 20;
    ScanFigures f;
    {
        Bytes sound = BuildStream(bytes, soundUnit, true, false);
        work.assign(sound.size(), 0);
        Summary summary;
        bench::Sample scan = bench::Measure([&] { summary = Scan(sound); });
        bench::Sample copy = Memcpy(sound, work);
        bench::Check(Label("scan finds the sound of", megabytes).c_str(),
                     summary.rc == 0 && summary.words[1] == 1 && summary.words[6] > 0);
        bench::CheckRatio(Label("scan sound / memcpy,", megabytes).c_str(), scan, copy, 2.0, 1000.0,
                          "ms");
    }
    Bytes mixed = BuildStream(bytes, mixedUnit, true, true);
    work.assign(mixed.size(), 0);
    Summary whole;
    f.mixedScan = bench::Measure([&] { whole = Scan(mixed); });
    f.memcpy = Memcpy(mixed, work);
    bench::Check(Label("scan finds the sound and MIDI of", megabytes).c_str(),
                 whole.rc == 0 && whole.words[1] == 1 && whole.words[2] == 1 && whole.words[7] > 0);
    uint32_t newLength = 0;
    int rc = -1;
    bench::Sample removal = MeasureAfter(
        [&] { std::memcpy(work.data(), mixed.data(), mixed.size()); },
        [&] { rc = VqAERemoveSound(work.data(), uint32_t(mixed.size()), &newLength); });
    Bytes stripped(work.begin(), work.begin() + (rc == 0 ? newLength : 0));
    Summary left = Scan(stripped);
    bench::Check(Label("removing the sound keeps the MIDI of", megabytes).c_str(),
                 rc == 0 && newLength < mixed.size() && left.rc == 0 && left.words[1] == 0 &&
                     left.words[2] == 1 && left.words[7] == whole.words[7]);
    bench::CheckRatio(Label("remove sound / memcpy,", megabytes).c_str(), removal, f.memcpy, 2.0,
                      1000.0, "ms");
    double mb = double(mixed.size()) / double(1 << 20);
    f.mixedScan = bench::PerUnit(f.mixedScan, mb);
    f.memcpy = bench::PerUnit(f.memcpy, mb);
    bench::PrintSample(Label("scan sound and MIDI,", megabytes).c_str(), f.mixedScan, 1000.0,
                       "ms/MB");
    return f;
}

// The record data of every type-62 block of a compressed stream, restored.
Bytes RecordData(const Bytes& stream) {
    Bytes records;
    void* inflater = nullptr;
    if (VqLosslessDecompressCreate(&inflater) != 0)
        return records;
    mediatools::BlockIterator it(stream.data(), stream.size(), true);
    mediatools::XrtBlock block;
    uint8_t chunk[7000];
    while (it.Next(&block)) {
        if (block.type != mediatools::kBlockMidi || block.length < 4)
            continue;
        uint32_t n = 0;
        VqLosslessDecompressReset(inflater);
        if (VqLosslessDecompressBlock(inflater, block.payload + 4, block.length - 4, chunk,
                                      sizeof chunk, &n) != 0) {
            records.clear();
            break;
        }
        records.insert(records.end(), chunk, chunk + n);
    }
    VqLosslessDecompressDestroy(inflater);
    return records;
}

struct CompressFigures {
    bench::Sample ours, compress2; // seconds per event
};

CompressFigures CompressCosts(size_t events) {
    Bytes smf = SyntheticMidi(events);
    size_t counted = CountEvents(smf);
    Bytes out(2 * smf.size() + 300);
    uint32_t length = 0;
    int rc = -1;
    CompressFigures f;
    f.ours = bench::Measure([&] {
        rc = VqAEMIDICompress(smf.data(), uint32_t(smf.size()), out.data(), uint32_t(out.size()),
                              &length);
    });
    out.resize(rc == 0 ? length : 0);
    Bytes records = RecordData(out);
    Bytes packed(compressBound(uLong(records.size())));
    int zrc = Z_DATA_ERROR;
    f.compress2 = bench::Measure([&] {
        uLongf n = uLongf(packed.size());
        zrc = compress2(packed.data(), &n, records.data(), uLong(records.size()), 9);
    });
    std::string name = std::to_string(events) + " events";
    bench::Check(("compress " + name).c_str(),
                 rc == 0 && counted >= events && !records.empty() && zrc == Z_OK);
    f.ours = bench::PerUnit(f.ours, double(counted));
    f.compress2 = bench::PerUnit(f.compress2, double(counted));
    bench::PrintSample(("compress " + name).c_str(), f.ours, 1e9, "ns/event");
    bench::PrintSample(("compress2 of its records, " + name).c_str(), f.compress2, 1e9, "ns/event");
    return f;
}

} // namespace

static void RunBenchmark() {
    std::string largest = LargestMusicFile();
    bench::Check("music files installed (openttd-openmsx)", !largest.empty());
    if (largest.empty())
        return;
    Bytes music = ReadFile(kMusicDir + largest);
    Bytes midi = MidiBlocks(Compress(music));
    bench::Check("the music compresses", !midi.empty());

    std::vector<Bytes> seconds = SoundBlocks(30);
    Bytes soundUnit;
    for (const Bytes& payload : seconds)
        AppendBlock(soundUnit, mediatools::kBlockSound, payload.data(), payload.size());
    Bytes mixedUnit = soundUnit;
    mixedUnit.insert(mixedUnit.end(), midi.begin(), midi.end());

    Bytes work;
    ScanFigures mb10 = StreamCosts(10, soundUnit, mixedUnit, work);
    ScanFigures mb100 = StreamCosts(100, soundUnit, mixedUnit, work);
    bench::CheckGrowth("scan sound and MIDI 10 MB to 100 MB / memcpy", mb10.mixedScan,
                       mb100.mixedScan, mb10.memcpy, mb100.memcpy);
    work.clear();
    work.shrink_to_fit();

    CompressFigures small = CompressCosts(100000);
    CompressFigures large = CompressCosts(1000000);
    bench::CheckGrowth("MIDI compression per event 100k to 1M events / compress2", small.ours,
                       large.ours, small.compress2, large.compress2);
}

int main() {
    return bench::Main(RunBenchmark);
}

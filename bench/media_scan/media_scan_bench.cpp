// Throughput of the stream scan, the sound stripper and the MIDI compressor, and how each
// scales: per-MB (or per-event) time should not grow with the input, since every operation is
// one pass over it. Streams are real blocks repeated: sound sub-blocks from the sound coder,
// MIDI blocks from compressing the largest installed music file.
#include "block_cursor.h"
#include "codec_formats.h"
#include "info_record.h"
#include "midi_compressor.h"
#include "sound_codec.h"
#include "vqae400_exports.h"
#include "bench_timer.h"

#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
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

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

// Best of five removals, each on a fresh copy of the stream (the copy is not timed).
double TimeRemoveSound(const Bytes& stream, Bytes& work) {
    double best = std::numeric_limits<double>::infinity();
    for (int run = 0; run < 5; ++run) {
        std::memcpy(work.data(), stream.data(), stream.size());
        uint32_t newLength = 0;
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        int32_t rc = VqAERemoveSound(work.data(), uint32_t(stream.size()), &newLength);
        QueryPerformanceCounter(&b);
        if (rc != 0 || newLength >= stream.size())
            std::printf("remove sound failed: %d\n", int(rc));
        best = std::min(best, Seconds(a, b));
    }
    return best;
}

double TimeScan(const Bytes& stream) {
    uint32_t summary[8];
    return bench::BestOfFive([&] {
        if (VqAEScanXrtStream(stream.data(), uint32_t(stream.size()), summary, sizeof summary) !=
                0 ||
            summary[1] == 0)
            std::printf("scan failed\n");
    });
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

double EventsPerSecond(const char* name, const Bytes& smf) {
    size_t events = CountEvents(smf);
    Bytes out(2 * smf.size() + 300);
    double seconds = bench::BestOfFive([&] {
        uint32_t length = 0;
        if (VqAEMIDICompress(smf.data(), uint32_t(smf.size()), out.data(), uint32_t(out.size()),
                             &length) != 0)
            std::printf("compress failed: %s\n", name);
    });
    double rate = double(events) / seconds;
    std::printf("%s: %zu events, %zu bytes\n", name, events, smf.size());
    bench::PrintFigure((std::string("compress ") + name).c_str(), rate, "events/s");
    return seconds / double(events);
}

} // namespace

int main() {
    bool met = true;
    std::string largest = LargestMusicFile();
    if (largest.empty()) {
        std::printf("no music files in %s (openttd-openmsx)\n", kMusicDir);
        return 1;
    }
    Bytes music = ReadFile(kMusicDir + largest);
    Bytes midi = MidiBlocks(Compress(music));

    std::vector<Bytes> seconds = SoundBlocks(30);
    Bytes soundUnit;
    for (const Bytes& payload : seconds)
        AppendBlock(soundUnit, mediatools::kBlockSound, payload.data(), payload.size());
    Bytes mixedUnit = soundUnit;
    mixedUnit.insert(mixedUnit.end(), midi.begin(), midi.end());

    double perMB[2][2]; // operation (scan, remove sound) x size (10, 100 MB)
    const size_t sizes[2] = {10 * kMB, 100 * kMB};
    Bytes work;
    for (int i = 0; i < 2; ++i) {
        Bytes stream = BuildStream(sizes[i], mixedUnit, true, true);
        double mb = double(stream.size()) / double(kMB);
        double scan = TimeScan(stream);
        work.resize(stream.size());
        double remove = TimeRemoveSound(stream, work);
        perMB[0][i] = scan / mb;
        perMB[1][i] = remove / mb;
        std::string label = std::to_string(sizes[i] / kMB) + " MB sound and MIDI";
        bench::PrintFigure(("scan " + label).c_str(), mb / scan, "MB/s");
        bench::PrintFigure(("remove sound " + label).c_str(), mb / remove, "MB/s");
    }
    met &= bench::PrintRatio("scan per-MB time 100 MB / 10 MB", perMB[0][1] / perMB[0][0]);
    met &= bench::PrintRatio("remove sound per-MB time 100 MB / 10 MB", perMB[1][1] / perMB[1][0]);

    {
        Bytes stream = BuildStream(100 * kMB, soundUnit, true, false);
        work.assign(stream.size(), 0);
        double mb = double(stream.size()) / double(kMB);
        double scan = TimeScan(stream);
        double copy =
            bench::BestOfFive([&] { std::memcpy(work.data(), stream.data(), stream.size()); });
        bench::PrintFigure("scan 100 MB sound only", mb / scan, "MB/s");
        bench::PrintFigure("memcpy 100 MB", mb / copy, "MB/s");
        double share = copy / scan; // scan MB/s over memcpy MB/s
        std::printf("scan over memcpy: %.3f (target >= 0.10): %s\n", share,
                    share >= 0.10 ? "met" : "missed");
        met &= share >= 0.10;
    }
    work.clear();
    work.shrink_to_fit();

    EventsPerSecond(largest.c_str(), music);
    double small = EventsPerSecond("64 tracks, 100000 events", SyntheticMidi(100000));
    double large = EventsPerSecond("64 tracks, 1000000 events", SyntheticMidi(1000000));
    met &= bench::PrintRatio("compress per-event time 1000000 / 100000", large / small);
    return met ? 0 : 1;
}

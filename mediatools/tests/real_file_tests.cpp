// Every Standard MIDI File of the installed music package compresses, scans, and carries the
// same channel events and duration as two independent readers find in it.
#include "block_cursor.h"
#include "codec_formats.h"
#include "info_record.h"
#include "midi_records.h"
#include "vqae400_exports.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace mediatools;

namespace {

using Event = std::vector<int>; // status and data bytes

// A path that cannot be opened gives an empty vector instead of an error, so the test below
// asserts that the file is not empty.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Channel events of a compressed stream by absolute tick, in stream order.
std::map<uint64_t, std::vector<Event>> DecodeEvents(const std::vector<uint8_t>& stream) {
    std::map<uint64_t, std::vector<Event>> byTick;
    void* handle = nullptr;
    VqLosslessDecompressCreate(&handle);
    BlockIterator it(stream.data(), stream.size(), true);
    XrtBlock b;
    // Runs on across blocks: the decompressor is reset for each block, but the first delta of a
    // block counts from the last event of the block before.
    uint64_t tick = 0;
    while (it.Next(&b)) {
        if (b.type != kBlockMidi)
            continue;
        uint8_t records[7000];
        uint32_t n = 0;
        VqLosslessDecompressReset(handle);
        // The first four payload bytes of a MIDI block are not compressed data and are left out of
        // both the pointer and the length.
        EXPECT_EQ(VqLosslessDecompressBlock(handle, b.payload + 4, b.length - 4, records, 7000, &n),
                  0);
        for (size_t at = 0; at < n;) {
            // A record is a length byte, a type byte and then as many data bytes as the length
            // byte says. A length byte of 3 gives size 4, so the type and three data bytes are
            // read and `at` moves on by 5.
            size_t size = size_t(records[at]) + 1;
            const uint8_t* r = records + at + 1;
            at += 1 + size;
            if (r[0] != kMidiEventsRecord)
                continue;
            for (size_t pos = 0; pos < size - 1;) {
                uint64_t delta = 0;
                uint8_t ev[3];
                size_t bytes = 0;
                if (!ParseRecordEvent(r + 1, size - 1, &pos, &delta, ev, &bytes)) {
                    ADD_FAILURE() << "bad event";
                    return byTick;
                }
                // Events with a zero delta land on the same tick and keep their stream order
                // there, which the per-track check in the test relies on.
                tick += delta;
                byTick[tick].push_back(Event(ev, ev + bytes));
            }
        }
    }
    VqLosslessDecompressDestroy(handle);
    return byTick;
}

TEST(RealMidiFiles, CompressScanAndMatchTheReferenceReaders) {
    const std::string refs = MEDIA_REFERENCE_DIR;
    std::ifstream index(refs + "/index.txt");
    ASSERT_TRUE(index.good()) << "no reference index in " << refs;
    std::string name;
    int files = 0;
    while (std::getline(index, name)) {
        SCOPED_TRACE(name);
        ++files;
        std::vector<uint8_t> file = ReadAll(std::string(MEDIA_MUSIC_DIR) + "/" + name);
        ASSERT_FALSE(file.empty());
        // Output room is twice the input plus 300 bytes, so a 1000-byte file gets 2300. The vector
        // is cut to the written length afterwards, because the scan and the block iterators take
        // its size as the end of the stream.
        std::vector<uint8_t> stream(2 * file.size() + 300);
        uint32_t length = 0;
        ASSERT_EQ(VqAEMIDICompress(file.data(), uint32_t(file.size()), stream.data(),
                                   uint32_t(stream.size()), &length),
                  0);
        stream.resize(length);
        uint32_t words[8] = {};
        ASSERT_EQ(VqAEScanXrtStream(stream.data(), length, words, 32), 0);
        EXPECT_EQ(words[0], 1u);
        EXPECT_EQ(words[2], 1u);
        EXPECT_EQ(words[3], 1u);
        BlockIterator it(stream.data(), stream.size(), true);
        XrtBlock b;
        XrtInfoRecord info;
        // Walks the whole stream; if it holds more than one info record, the last one decoded is
        // compared with the scan's duration.
        while (it.Next(&b)) {
            if (b.type == kBlockInfo) {
                ASSERT_EQ(DecodeInfoRecord(b.payload, b.length, &info), 0);
            }
        }
        EXPECT_EQ(info.midiDuration, words[7]);

        std::ifstream ref(refs + "/" + name + ".txt");
        std::string word;
        long refMs = 0, changes = 0;
        ref >> word >> refMs >> changes;
        std::map<uint64_t, std::map<int, std::vector<Event>>> expected; // tick, track
        std::string line;
        // Drops the rest of the summary line, so that the loop below starts at the first event
        // line.
        std::getline(ref, line);
        while (std::getline(ref, line)) {
            // An event line is tick, track, then the bytes as decimal numbers: "480 2 144 60 100"
            // becomes {144, 60, 100} under tick 480, track 2.
            std::istringstream in(line);
            uint64_t tick = 0;
            int track = 0, v = 0;
            in >> tick >> track;
            Event e;
            while (in >> v)
                e.push_back(v);
            expected[tick][track].push_back(e);
        }
        std::map<uint64_t, std::vector<Event>> ours = DecodeEvents(stream);
        // Equal counts, together with finding each expected tick below, rule out extra ticks in
        // our stream.
        ASSERT_EQ(ours.size(), expected.size());
        for (auto& [tick, tracks] : expected) {
            auto found = ours.find(tick);
            ASSERT_NE(found, ours.end()) << tick;
            std::vector<Event> got = found->second;
            // Same events at the tick, and each track's in its file order within ours.
            std::vector<Event> want;
            for (auto& [track, events] : tracks) {
                want.insert(want.end(), events.begin(), events.end());
                // The search starts again at the front for each track, so tracks may interleave
                // freely within a tick. Stepping past each match keeps two equal events of one
                // track from matching the same entry.
                auto from = got.begin();
                for (const Event& e : events) {
                    from = std::find(from, got.end(), e);
                    ASSERT_NE(from, got.end()) << "tick " << tick << " track " << track;
                    ++from;
                }
            }
            // Two tracks could still have claimed one entry above. Comparing the sorted lists
            // counts duplicates and also shows events that belong to no track.
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            ASSERT_EQ(got, want) << "tick " << tick;
        }
        // The allowed difference grows with the count from the summary line: with 3 changes the
        // durations may differ by up to 4.
        EXPECT_LE(std::labs(long(words[7]) - refMs), changes + 1);
    }
    // An empty index would otherwise pass without checking anything.
    EXPECT_GT(files, 0);
}

} // namespace

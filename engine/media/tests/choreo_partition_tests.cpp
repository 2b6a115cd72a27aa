// Partitioned choreography objects through the real compressor (vqmkkez.dll, beside the test)
// and the player library's partition decoder (linked in): the writer leaves the media alone,
// the reader decodes whatever way the bytes arrive, and damaged or hostile partitions fail
// cleanly without allocations the input cannot justify. Also the change notices a loading
// object sends, and a media stream whose item goes away during the load.
#include "choreo_fixture.h"

#include "recording_item.h"
#include "refused_heap.h"
#include "test_object.h"
#include "vq_alloc.h"
#include "vq_exception.h"
#include "vq_player_library.h"
#include "vq_stream_notice.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace choreo_test;

namespace {

// The player library's partition decoder, linked into this program, installed for a test.
class PartitionTest : public ::testing::Test {
protected:
    PartitionTest() {
        table = GetPlayerLibrary();
        table.OpenDecoder = VqpOpenDecoder;
        table.NextOutputBlock = VqpNextBlock;
        table.Decode = VqpDecode;
        table.CloseDecoder = VqpCloseDecoder;
        previous = SetPlayerLibrary(&table);
    }
    ~PartitionTest() override { SetPlayerLibrary(previous); }

    // Text-like bytes that the compressor packs well, of n bytes.
    static Bytes Text(uint32_t n, uint32_t seed) {
        static const char* const words[] = {"media ", "stream ",  "choreography ", "picture ",
                                            "sound ", "{\\rtf1 ", "\\par ",        "frame "};
        std::mt19937 random(seed);
        Bytes out;
        while (out.size() < n) {
            const char* word = words[random() % 8];
            out.insert(out.end(), word, word + std::char_traits<char>::length(word));
        }
        out.resize(n);
        return out;
    }

    VqPlayerLibrary table{};
    const VqPlayerLibrary* previous = nullptr;
};

// Registers bytes as a partitioned stream of the writer (stratum 0, parameters 100 and 500).
VqMemoryStream* AddPartitionedStream(ChoreoWriter& writer, const Bytes& bytes, int32_t stratum) {
    writer.media.push_back(std::make_unique<VqMemoryStream>());
    VqMemoryStream* stream = writer.media.back().get();
    Fill(*stream, bytes);
    writer.container.FindOrAddObject(stream->GetKey());
    writer.archive.AddStreamObject(stream, stratum, 100, 500, 0, 1);
    return stream;
}

TEST_F(PartitionTest, AStreamBelow64BytesIsWrittenUnpartitioned) {
    for (uint32_t size : {63u, 64u}) {
        ChoreoWriter writer;
        AddPartitionedStream(writer, Text(size, 1), 0);
        const Bytes data = writer.Write();
        // The object record: the reference, then the partitioned number.
        EXPECT_EQ(data[2], size < 64 ? 0x10 : 0x11) << size;
    }
}

TEST_F(PartitionTest, WritingTwiceGivesEqualBytesAndLeavesTheMediaAlone) {
    const Bytes text = Text(100 * 1024, 7);
    ChoreoWriter first;
    VqMemoryStream* media = AddPartitionedStream(first, text, 0);
    first.Add(5000, 2);
    const Bytes once = first.Write();
    EXPECT_EQ(Contents(*media), text);
    EXPECT_LT(once.size(), text.size()) << "the text travels compressed";

    ChoreoWriter second;
    AddPartitionedStream(second, text, 0);
    second.Add(5000, 2);
    EXPECT_EQ(second.Write(), once);
}

TEST_F(PartitionTest, TheReaderDecodesWhateverWayTheBytesArrive) {
    const Bytes text = Text(100 * 1024, 11);
    ChoreoWriter writer;
    AddPartitionedStream(writer, text, 0);
    writer.Add(3000, 0);
    AddPartitionedStream(writer, Text(20000, 12), 1);
    const Bytes data = writer.Write();
    std::mt19937 random(5);
    for (size_t chunk : {size_t(1), size_t(1024), size_t(0)}) {
        ChoreoReader reader(3);
        bool overran = false;
        int done = 0;
        if (chunk) {
            done = FeedInChunks(reader, data, chunk, &overran).back();
        } else {
            for (size_t at = 0; at < data.size();) {
                size_t n = std::min<size_t>(1 + random() % 4096, data.size() - at);
                done = reader.Feed(data.data() + at, n);
                at += n;
            }
        }
        EXPECT_EQ(done, 1) << chunk;
        EXPECT_FALSE(overran);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(Contents(*reader.media[i]), Contents(*writer.media[i])) << i << " " << chunk;
    }
}

TEST_F(PartitionTest, ASplitPartitionedStreamDecodesBothRanges) {
    const Bytes text = Text(30000, 3);
    ChoreoWriter writer;
    writer.media.push_back(std::make_unique<VqMemoryStream>());
    VqMemoryStream* stream = writer.media.back().get();
    Fill(*stream, text);
    writer.container.FindOrAddObject(stream->GetKey());
    writer.archive.AddSplitStreamObject(stream, 0, 3, 12000, 100, 500, 0, 1);
    const Bytes data = writer.Write();
    ChoreoReader reader(1);
    EXPECT_EQ(FeedInChunks(reader, data, 100).back(), 1);
    EXPECT_EQ(Contents(*reader.media[0]), text);
}

// The offset of the first partition's 5-byte head in data of one partitioned object whose
// group holds one specification.
size_t FirstPartitionHead(const Bytes& data) {
    size_t at = 3 + 1; // the object count and record, the group's count
    while (data[at] & 0x80)
        ++at;
    return at + 1 + 1; // the header's last byte, the object index
}

TEST_F(PartitionTest, PlantedPartitionSizesFailWithoutAHugeAllocation) {
    ChoreoWriter writer;
    AddPartitionedStream(writer, Text(50000, 9), 0);
    const Bytes data = writer.Write();
    const size_t head = FirstPartitionHead(data);
    ASSERT_LE(data[head], 1) << "a partition's method";
    for (uint32_t planted : {0u, 0x7FFFFFFFu, 0xFFFFFFF0u, 50000u * 2000u}) {
        Bytes bad = data;
        for (int i = 0; i < 4; ++i)
            bad[head + 1 + i] = static_cast<uint8_t>(planted >> (8 * i));
        VqAllocHook hook;
        VqAllocHook::Install(&hook);
        bool failed = false;
        try {
            ChoreoReader reader(1);
            FeedInChunks(reader, bad, 1024);
        } catch (const VqException&) {
            failed = true;
        }
        VqAllocHook::Remove();
        EXPECT_TRUE(failed) << planted;
        EXPECT_LE(hook.largest, 1032 * bad.size() + (1 << 20)) << planted;
    }
}

TEST_F(PartitionTest, DamagedPartitionsFailOrDecodeButNeverOverrun) {
    ChoreoWriter writer;
    AddPartitionedStream(writer, Text(8000, 4), 0);
    const Bytes data = writer.Write();
    const size_t head = FirstPartitionHead(data);
    std::mt19937 random(17);
    for (int round = 0; round < 300; ++round) {
        Bytes bad = data;
        for (int flips = 1 + round % 3; flips > 0; --flips)
            bad[head + random() % (bad.size() - head - 5)] ^=
                static_cast<uint8_t>(1 + random() % 255);
        try {
            ChoreoReader reader(1);
            FeedInChunks(reader, bad, 1 + random() % 700);
            EXPECT_LE(reader.media[0]->Length(), 8000u * 1032 + 1024);
        } catch (const VqException&) {
        }
    }
}

TEST_F(PartitionTest, ACutPartitionIsDamageAtTheEndOfTheData) {
    // The group announces fewer compressed bytes than the partition needs.
    ChoreoWriter writer;
    AddPartitionedStream(writer, Text(8000, 4), 0);
    Bytes data = writer.Write();
    const size_t head = FirstPartitionHead(data);
    const size_t header = head - 3; // the group's one header number (two bytes here)
    ASSERT_TRUE((data[header] & 0x80) && !(data[header + 1] & 0x80));
    const uint32_t size = (data[header] & 0x7F) | uint32_t(data[header + 1]) << 7;
    const uint32_t cut = size - 16 * 2; // 16 bytes fewer, still even
    data[header] = static_cast<uint8_t>(0x80 | (cut & 0x7F));
    data[header + 1] = static_cast<uint8_t>(cut >> 7);
    data.erase(data.begin() + head + (cut - 16) / 2, data.begin() + head + (size - 16) / 2);
    ChoreoReader reader(1);
    EXPECT_THROW(reader.FeedAll(data), VqException);
}

// ---- Notices ----

// A user of a media stream that keeps the notices it receives.
class NoticeLog : public TestObject {
public:
    void OnStreamChanged(void* change) override {
        const VqStreamNotice* notice = VqStreamNotice::From(change);
        ASSERT_NE(notice, nullptr);
        lengths.push_back(notice->stream->Length());
        complete.push_back(notice->complete);
    }
    std::vector<uint32_t> lengths;
    std::vector<int32_t> complete;
};

TEST_F(PartitionTest, UsersHearOfArrivingBytesAndOnceOfTheWholeStream) {
    for (int partitioned : {0, 1}) {
        ChoreoWriter writer;
        const Bytes text = Text(6000, 2);
        writer.media.push_back(std::make_unique<VqMemoryStream>());
        Fill(*writer.media.back(), text);
        writer.container.FindOrAddObject(writer.media.back()->GetKey());
        writer.archive.AddStreamObject(writer.media.back().get(), 0, 100, 500, 0, partitioned);
        writer.Add(4000, 0);
        const Bytes data = writer.Write();

        ChoreoReader reader(2);
        NoticeLog log;
        VqMemoryStream* media = reader.media[0].release(); // the attachments own it now
        media->AttachShared(&log);
        FeedInChunks(reader, data, 64);
        ASSERT_FALSE(log.lengths.empty());
        EXPECT_EQ(std::count(log.complete.begin(), log.complete.end(), 1), 1) << partitioned;
        EXPECT_EQ(log.complete.back(), 1);
        EXPECT_EQ(log.lengths.back(), 6000u);
        EXPECT_TRUE(std::is_sorted(log.lengths.begin(), log.lengths.end()));
        EXPECT_GT(log.lengths.size(), 2u) << "bytes are told as they arrive";
        EXPECT_EQ(Contents(*media), text);
        media->DetachShared(&log); // the archive's share keeps it until the reader goes
    }
}

TEST_F(PartitionTest, AnItemDeletedDuringTheLoadLeavesItsStreamToTheLoader) {
    ChoreoWriter writer;
    writer.Add(5000, 0);
    const Bytes data = writer.Write();
    ChoreoReader reader(1);
    VqMemoryStream* media = reader.media[0].release();
    auto* item = new RecordingItem();
    item->SetStream(media, 0);
    reader.Feed(data.data(), 2000);
    delete item; // its shared stream lets go; the loader still holds the media stream
    EXPECT_EQ(reader.Feed(data.data() + 2000, data.size() - 2000), 1);
    EXPECT_EQ(media->Length(), 5000u);
}

} // namespace

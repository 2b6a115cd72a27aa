// The choreography data: their exact bytes for known media, the order of groups by stratum,
// and the resumable loader fed whole or a byte at a time.
#include "choreo_fixture.h"

#include "recording_item.h"
#include "refused_heap.h"
#include "vq_stream_surrogate.h"
#include "vq_alloc.h"
#include "vq_exception.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <random>
#include <string>

using namespace choreo_test;

namespace {

const Bytes kEnd = Hex("10 10 00 00 00"); // the end group and the trailer

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Range(VqMemoryStream& stream, uint32_t start, uint32_t count) {
    Bytes all = Contents(stream);
    return Bytes(all.begin() + start, all.begin() + start + count);
}

// The object records of n objects with ids 0 .. n-1, none partitioned.
Bytes ObjectRecords(uint8_t n) {
    Bytes out = {static_cast<uint8_t>(0x10 + n)};
    for (uint8_t i = 0; i < n; ++i) {
        out.push_back(static_cast<uint8_t>(0x10 + i));
        out.push_back(0x10);
    }
    return out;
}

// ---- Golden bytes ----

TEST(ChoreographyGolden, DataWithoutMediaAreCountEndGroupAndTrailer) {
    ChoreoWriter writer;
    EXPECT_EQ(writer.Write(), Hex("10 10 10 00 00 00"));
}

TEST(ChoreographyGolden, OneStreamIsOneChunkWithoutChunkSize) {
    ChoreoWriter writer;
    VqMemoryStream* media = writer.Add(3000, 0);
    const Bytes expected =
        Cat({ObjectRecords(1), Hex("11 80 2F 10"), Range(*media, 0, 3000), kEnd});
    EXPECT_EQ(writer.Write(), expected);
}

TEST(ChoreographyGolden, TwoLargeStreamsAlternateChunksInProportionToTheirSizes) {
    ChoreoWriter writer;
    VqMemoryStream* a = writer.Add(3000, 0);
    VqMemoryStream* b = writer.Add(2000, 0);
    Bytes expected = Cat({ObjectRecords(2), Hex("12 80 2F B0 1F F6 04 10 A9 03 11")});
    const uint32_t aSizes[] = {614, 614, 614, 614, 544};
    const uint32_t bSizes[] = {409, 409, 409, 409, 364};
    uint32_t aAt = 0, bAt = 0;
    for (int chunk = 0; chunk < 5; ++chunk) {
        expected = Cat({expected, Range(*a, aAt, aSizes[chunk]), Range(*b, bAt, bSizes[chunk])});
        aAt += aSizes[chunk];
        bAt += bSizes[chunk];
    }
    expected = Cat({expected, kEnd});
    EXPECT_EQ(writer.Write(), expected);
}

TEST(ChoreographyGolden, StreamsUpTo1024BytesTravelInOneChunkEach) {
    ChoreoWriter writer;
    VqMemoryStream* a = writer.Add(500, 0);
    VqMemoryStream* b = writer.Add(600, 0);
    const Bytes expected = Cat({ObjectRecords(2), Hex("12 F8 07 C0 09 84 04 10 E8 04 11"),
                                Range(*a, 0, 500), Range(*b, 0, 600), kEnd});
    EXPECT_EQ(writer.Write(), expected);
}

TEST(ChoreographyGolden, WritingLeavesTheMediaStreamsAsTheyWere) {
    ChoreoWriter writer;
    VqMemoryStream* a = writer.Add(3000, 0);
    a->Seek(17);
    const Bytes before = Contents(*a);
    writer.Write();
    EXPECT_EQ(Contents(*a), before);
    EXPECT_EQ(a->Tell(), 17u);
}

// ---- Chunk sizes ----

TEST(ChoreographyChunking, FollowsTheSizesAndTheChunkingFlag) {
    struct Case {
        uint32_t size;
        uint64_t total;
        size_t count;
        int chunking;
        uint32_t chunkSize;
        uint32_t chunkCount;
    };
    const Case cases[] = {
        {3000, 3000, 1, 1, 3000, 1},
        {0, 0, 1, 1, 0, 1},
        {3000, 5000, 2, 1, 614, 5},
        {2000, 5000, 2, 1, 409, 5},
        {500, 1100, 2, 1, 500, 1},
        {1024, 9000, 2, 1, 1024, 1},
        {0, 5000, 2, 1, 0, 0},
        {3000, 5000, 2, 0, 512, 6},
        {2000, 3000, 3000, 0, 1, 2000},           // 1024 / n comes out 0
        {1025, 0xFFFFFFFFull * 4, 9, 1, 1, 1025}, // s x 1024 / T comes out 0
        // 64-bit intermediates: s x 1024 passes 2^32 above 4 MB.
        {8u << 20, 16u << 20, 2, 1, 512, 16384},
    };
    for (const Case& c : cases) {
        VqChoreoChunking got = ComputeChoreoChunking(c.size, c.total, c.count, c.chunking);
        EXPECT_EQ(got.size, c.chunkSize) << c.size << " of " << c.total;
        EXPECT_EQ(got.count, c.chunkCount) << c.size << " of " << c.total;
    }
}

// ---- Groups by stratum ----

// The keys of the archive's groups, in order, and each group's specification count.
std::vector<std::pair<int32_t, size_t>> GroupKeys(const VqStrataChoreoArchive& archive) {
    std::vector<std::pair<int32_t, size_t>> keys;
    for (VqPtrList::Node* node = archive.GetGroups().GetHead(); node; node = node->next) {
        auto* group = static_cast<VqStrataChoreoGroup*>(node->data);
        keys.emplace_back(group->GetKey(), group->GetSpecCount());
    }
    return keys;
}

TEST(ChoreographyStrata, SpecsOfOneStratumShareAGroupUnlessSeparate) {
    ChoreoWriter shared;
    shared.Add(10, 4);
    shared.Add(20, 4);
    EXPECT_EQ(GroupKeys(shared.archive), (std::vector<std::pair<int32_t, size_t>>{{8, 2}}));

    ChoreoWriter separate;
    VqMemoryStream* first = separate.Add(10, 4, 1);
    VqMemoryStream* second = separate.Add(20, 4, 1);
    EXPECT_EQ(GroupKeys(separate.archive),
              (std::vector<std::pair<int32_t, size_t>>{{9, 1}, {9, 1}}));
    // In the order they were added.
    VqPtrList::Node* node = separate.archive.GetGroups().GetHead();
    auto spec = [](VqPtrList::Node* n) {
        return static_cast<VqChoreoGroup*>(n->data)->GetSpecs().GetHead()->data;
    };
    EXPECT_EQ(static_cast<VqChoreoSpec*>(spec(node))->GetObject()->GetMedia(), first);
    EXPECT_EQ(static_cast<VqChoreoSpec*>(spec(node->next))->GetObject()->GetMedia(), second);
}

TEST(ChoreographyStrata, ThreeSeparateSpecsOfOneStratumKeepTheirOrder) {
    ChoreoWriter writer;
    writer.Add(1, 2);
    writer.Add(7, 2, 1);
    writer.Add(8, 2, 1);
    writer.Add(2, 1);
    writer.Add(9, 2, 1);
    writer.Add(3, 3);
    EXPECT_EQ(GroupKeys(writer.archive), (std::vector<std::pair<int32_t, size_t>>{
                                             {2, 1}, {4, 1}, {5, 1}, {5, 1}, {5, 1}, {6, 1}}));
    // The separate groups of stratum 2 carry the streams of 7, 8 and 9 bytes, in that order.
    std::vector<uint32_t> sizes;
    for (VqPtrList::Node* node = writer.archive.GetGroups().GetHead(); node; node = node->next) {
        auto* group = static_cast<VqStrataChoreoGroup*>(node->data);
        if (group->GetKey() == 5) {
            auto* spec = static_cast<VqChoreoSpec*>(group->GetSpecs().GetHead()->data);
            sizes.push_back(spec->GetObject()->GetMedia()->Length());
        }
    }
    EXPECT_EQ(sizes, (std::vector<uint32_t>{7, 8, 9}));
}

TEST(ChoreographyStrata, ALowerStratumAddedLaterIsWrittenFirst) {
    ChoreoWriter writer;
    VqMemoryStream* five = writer.Add(40, 5);
    VqMemoryStream* three = writer.Add(30, 3);
    const Bytes expected = Cat({ObjectRecords(2), Hex("11 4C 11"), Contents(*three),
                                Hex("11 60 10"), Contents(*five), kEnd});
    EXPECT_EQ(writer.Write(), expected);
}

TEST(ChoreographyStrata, AStreamRegisteredTwiceGoesInOnce) {
    ChoreoWriter writer;
    VqMemoryStream* stream = writer.Add(30, 3);
    writer.archive.AddStreamObject(stream, 1, 100, 500, 0, 0);
    writer.archive.AddSplitStreamObject(stream, 1, 2, 10, 100, 500, 0, 0);
    EXPECT_EQ(writer.archive.GetObjects().GetCount(), 1u);
    EXPECT_EQ(GroupKeys(writer.archive), (std::vector<std::pair<int32_t, size_t>>{{6, 1}}));
}

TEST(ChoreographyStrata, ASharedStreamIsRegisteredAsTheStreamItWraps) {
    ChoreoWriter writer;
    writer.Add(10, 0);
    writer.media.push_back(MakeMedia(30, 4));
    VqMemoryStream* target = writer.media.back().get();
    writer.container.FindOrAddObject(target->GetKey());
    // Wrappers that hand the stream back when they go (the test owns it).
    auto* first = new VqSharedStream(target, 0);
    auto* second = new VqSharedStream(target, 5);
    writer.archive.AddStreamObject(first, 2, 100, 500, 0, 0);
    writer.archive.AddStreamObject(second, 3, 100, 500, 0, 0);
    writer.archive.AddStreamObject(target, 4, 100, 500, 0, 0);
    ASSERT_EQ(writer.archive.GetObjects().GetCount(), 2u);
    const Bytes data = writer.Write();
    // The second object names the wrapped stream (id 1).
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 5), Hex("12 10 10 11 10"));
    ChoreoReader reader(2);
    EXPECT_EQ(reader.FeedAll(data), 1);
    EXPECT_EQ(Contents(*reader.media[1]), Contents(*target));
    DiscardUnusedWrapper(first);
    DiscardUnusedWrapper(second);
}

TEST(ChoreographyStrata, ASplitStreamSendsItsTwoRangesUnderTheirStrata) {
    ChoreoWriter writer;
    writer.media.push_back(MakeMedia(100, 9));
    VqMemoryStream* stream = writer.media.back().get();
    writer.container.FindOrAddObject(stream->GetKey());
    writer.archive.AddSplitStreamObject(stream, 1, 4, 60, 100, 500, 0, 0);
    const Bytes expected = Cat({ObjectRecords(1), Hex("11 88 01 10"), Range(*stream, 0, 60),
                                Hex("11 60 10"), Range(*stream, 60, 40), kEnd});
    EXPECT_EQ(writer.Write(), expected);

    ChoreoReader reader(1);
    EXPECT_EQ(reader.FeedAll(expected), 1);
    EXPECT_EQ(Contents(*reader.media[0]), Contents(*stream));
}

TEST(ChoreographyStrata, ASplitWhoseTailWouldComeFirstGoesWhole) {
    // The tail under a lower stratum would reach the reader before the head.
    for (int32_t secondStratum : {0, 5}) {
        ChoreoWriter writer;
        writer.media.push_back(MakeMedia(100, 9));
        VqMemoryStream* stream = writer.media.back().get();
        writer.container.FindOrAddObject(stream->GetKey());
        writer.archive.AddSplitStreamObject(stream, 5, secondStratum, 60, 100, 500, 0, 0);
        EXPECT_EQ(GroupKeys(writer.archive), (std::vector<std::pair<int32_t, size_t>>{{10, 1}}));
        const Bytes data = writer.Write();
        ChoreoReader reader(1);
        EXPECT_EQ(reader.FeedAll(data), 1);
        EXPECT_EQ(Contents(*reader.media[0]), Contents(*stream));
    }
}

// ---- Loading ----

TEST(ChoreographyLoad, DataWithoutMediaLoadInOneCallOnceAllSixBytesAreThere) {
    const Bytes data = Hex("10 10 10 00 00 00");
    ChoreoReader fewer(0);
    EXPECT_EQ(fewer.Feed(data.data(), 5), 0);
    EXPECT_EQ(fewer.archive.GetLoadState(), VqChoreoArchive::kGroupStep) << "waits in the group";
    EXPECT_EQ(fewer.Feed(data.data() + 5, 1), 1);

    ChoreoReader whole(0);
    EXPECT_EQ(whole.FeedAll(data), 1);
    EXPECT_EQ(whole.archive.GetLoadState(), VqChoreoArchive::kLoaded);
    EXPECT_EQ(whole.archive.GetLoadPosition(), 2u) << "the trailer is not consumed";
    EXPECT_EQ(whole.archive.LoadStep(), 1) << "9 is final";
}

// Writes media of the given sizes and strata, reads them back in chunks of chunk bytes and
// checks every step: 0 until the last byte, never a read past the bytes fed, equal media.
void RoundTrip(const std::vector<std::pair<uint32_t, int32_t>>& media, size_t chunk) {
    ChoreoWriter writer;
    for (const auto& [size, stratum] : media)
        writer.Add(size, stratum);
    const Bytes data = writer.Write();
    ChoreoReader reader(media.size());
    bool overran = false;
    std::vector<int> results = FeedInChunks(reader, data, chunk, &overran);
    EXPECT_FALSE(overran) << "chunk " << chunk;
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results.back(), 1) << "chunk " << chunk;
    results.pop_back();
    EXPECT_EQ(std::count(results.begin(), results.end(), 1), 0) << "chunk " << chunk;
    for (size_t i = 0; i < media.size(); ++i)
        EXPECT_EQ(Contents(*reader.media[i]), Contents(*writer.media[i])) << i;
}

TEST(ChoreographyLoad, FedWholeOrInPiecesTheMediaComeBackEqual) {
    const std::vector<std::pair<uint32_t, int32_t>> media = {{3000, 0}, {2000, 0}, {0, 0}, {500, 3},
                                                             {600, 3},  {5000, 1}, {1, 7}};
    for (size_t chunk :
         {size_t(1), size_t(2), size_t(5), size_t(613), size_t(1024), size_t(100000)})
        RoundTrip(media, chunk);
}

TEST(ChoreographyLoad, FedOneByteAtATimeItWaitsUntilEachNumberHasFiveBytesAfterIt) {
    ChoreoWriter writer;
    writer.Add(3000, 0);
    const Bytes data = writer.Write();
    ChoreoReader reader(1);
    // The count, the object's reference and its partitioned flag are numbers: each is read
    // only once five bytes follow its position.
    for (size_t fed = 1; fed <= data.size(); ++fed) {
        int done = reader.Feed(&data[fed - 1], 1);
        EXPECT_LE(reader.archive.GetLoadPosition(), fed);
        if (fed < 5) {
            EXPECT_EQ(reader.archive.GetLoadPosition(), 0u) << fed;
        }
        // The object is made when its record can begin, not ahead of it.
        EXPECT_EQ(reader.archive.GetObjects().GetCount(), fed < 5 ? 0u : 1u) << fed;
        EXPECT_EQ(done, fed == data.size() ? 1 : 0) << fed;
    }
}

TEST(ChoreographyLoad, AStreamSpecOfSizeZeroIsDoneAtItsSecondStep) {
    ChoreoWriter writer;
    auto media = MakeMedia(0, 1);
    VqStreamChoreoObject object(media.get(), 100, 500, 0);
    VqChoreoGroup group;
    auto* empty = new VqStreamChoreoSpec(0, 0);
    empty->SetObject(&object);
    group.AddSpec(empty);
    empty->PrepareWrite();
    // The header step, then one empty chunk that is the last.
    EXPECT_EQ(empty->WriteStep(writer.archive), VqChoreoSpec::kMore);
    EXPECT_EQ(empty->WriteStep(writer.archive), VqChoreoSpec::kDone);
    EXPECT_EQ(empty->WriteStep(writer.archive), VqChoreoSpec::kDone);
}

TEST(ChoreographyLoad, EmptyMediaStreamsAreLeftOutOfTheGroups) {
    // Their header would be 0, an animation specification's, and a group left empty would
    // read as the end group: the data are those of the other streams alone.
    ChoreoWriter withEmpty;
    withEmpty.Add(300, 0);
    withEmpty.Add(0, 0);
    withEmpty.Add(0, 4);
    withEmpty.Add(200, 6);
    ChoreoWriter without;
    without.Add(300, 0);
    without.media.push_back(MakeMedia(0, 2));
    without.container.FindOrAddObject(without.media.back()->GetKey());
    without.archive.AddObject(new VqStreamChoreoObject(without.media.back().get(), 0, 0, 0));
    without.media.push_back(MakeMedia(0, 3));
    without.container.FindOrAddObject(without.media.back()->GetKey());
    without.archive.AddObject(new VqStreamChoreoObject(without.media.back().get(), 0, 0, 0));
    without.media.push_back(MakeMedia(200, 4));
    VqMemoryStream* last = without.media.back().get();
    without.container.FindOrAddObject(last->GetKey());
    without.archive.AddStreamObject(last, 6, 100, 500, 0, 0);
    const Bytes data = withEmpty.Write();
    EXPECT_EQ(data, without.Write());

    ChoreoReader reader(4);
    EXPECT_EQ(reader.FeedAll(data), 1);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Contents(*reader.media[i]), Contents(*withEmpty.media[i])) << i;
}

TEST(ChoreographyLoad, AnOddSpecificationHeaderFailsTheLoad) {
    ChoreoReader reader(0);
    EXPECT_THROW(reader.FeedAll(Hex("10 11 13 10 10 10 00 00 00")), VqException);
    EXPECT_EQ(reader.archive.GetLoadState(), VqChoreoArchive::kFailed);
    EXPECT_THROW(reader.archive.LoadStep(), VqException) << "stays failed";
}

TEST(ChoreographyLoad, ASpecNamingAMissingObjectFailsTheLoad) {
    // Three objects; the group's one specification names object 5.
    ChoreoReader reader(3);
    const Bytes data = Cat({ObjectRecords(3), Hex("11 14 15"), Bytes(2, 0xAA), kEnd});
    EXPECT_THROW(reader.FeedAll(data), VqException);
}

TEST(ChoreographyLoad, AChunkSizeOutside1ToTheSizeFailsTheLoad) {
    for (const char* chunk : {"10", "1B", "0F"}) { // 0, s + 1 (s = 10), -1
        ChoreoReader reader(2);
        const Bytes data =
            Cat({ObjectRecords(2), Hex("12 24 24"), Hex(chunk), Hex("10"), Bytes(30, 0xAA), kEnd});
        EXPECT_THROW(reader.FeedAll(data), VqException) << chunk;
    }
}

TEST(ChoreographyLoad, AReferenceThatNamesNoStreamFailsTheLoad) {
    RecordingItem notAStream;
    ChoreoReader reader(0);
    reader.container.EnterObject(0, &notAStream);
    EXPECT_THROW(reader.FeedAll(Cat({ObjectRecords(1), kEnd})), VqException);
}

// ---- Animation specifications ----

class ProgressItem : public RecordingItem {
public:
    void SetChoreographyProgress(int32_t thousandths) override { progress.push_back(thousandths); }
    std::vector<int32_t> progress;
};

TEST(ChoreographyAnimation, AnAnimationOnlyGroupReportsProgress1000) {
    ProgressItem item;
    ChoreoWriter writer;
    writer.container.FindOrAddObject(item.GetKey());
    writer.archive.AddSpecToStratum(new VqAnimChoreoSpec(&item), 0, 0);
    const Bytes data = writer.Write();
    EXPECT_EQ(data, Cat({Hex("10 11 10 10"), kEnd}));

    ProgressItem target;
    ChoreoReader reader(0);
    reader.container.EnterObject(0, &target);
    EXPECT_EQ(reader.FeedAll(data), 1);
    EXPECT_EQ(target.progress, std::vector<int32_t>{1000});
}

TEST(ChoreographyAnimation, ProgressFollowsTheBytesOfItsGroup) {
    ProgressItem item;
    ChoreoWriter writer;
    VqMemoryStream* media = writer.Add(2000, 0);
    writer.container.FindOrAddObject(item.GetKey());
    writer.archive.AddSpecToStratum(new VqAnimChoreoSpec(&item), 0, 0);
    const Bytes data = writer.Write();

    ProgressItem target;
    ChoreoReader reader(1);
    reader.container.EnterObject(1, &target);
    EXPECT_EQ(reader.FeedAll(data), 1);
    EXPECT_EQ(Contents(*reader.media[0]), Contents(*media));
    // The animation comes after the stream in its group: in every pass after the first it
    // sees the chunks read so far (1024 and 976 bytes of 2000).
    EXPECT_EQ(target.progress, (std::vector<int32_t>{512, 1000}));
}

TEST(ChoreographyAnimation, AnItemDeletedAfterTheStructureIsNeverTouched) {
    ProgressItem item;
    ChoreoWriter writer;
    VqMemoryStream* media = writer.Add(2000, 0);
    writer.container.FindOrAddObject(item.GetKey());
    writer.archive.AddSpecToStratum(new VqAnimChoreoSpec(&item), 0, 0);
    const Bytes data = writer.Write();

    // The item lives in storage that stays mapped after it is destroyed and is then scribbled
    // over, so any use of it after the structure was read would fault.
    alignas(ProgressItem) unsigned char storage[sizeof(ProgressItem)];
    auto* target = new (storage) ProgressItem();
    ChoreoReader reader(1);
    reader.container.EnterObject(1, target);
    reader.archive.StructureRead();
    target->~ProgressItem(); // the document deleted the item while the data still arrive
    std::memset(storage, 0xDD, sizeof storage);
    EXPECT_EQ(reader.FeedAll(data), 1);
    EXPECT_EQ(Contents(*reader.media[0]), Contents(*media));

    // A live item named by the structure still hears its progress.
    ProgressItem live;
    ChoreoReader again(1);
    again.container.EnterObject(1, &live);
    again.archive.StructureRead();
    EXPECT_EQ(again.FeedAll(data), 1);
    EXPECT_EQ(live.progress, (std::vector<int32_t>{512, 1000}));
}

} // namespace

// ---- Hostile data ----

namespace {

// Data of several streams, strata and an animation, for the damage runs below.
Bytes SampleData(ProgressItem& item) {
    ChoreoWriter writer;
    writer.Add(3000, 0);
    writer.Add(700, 0);
    writer.Add(1500, 2, 1);
    writer.Add(0, 4);
    writer.container.FindOrAddObject(item.GetKey());
    writer.archive.AddSpecToStratum(new VqAnimChoreoSpec(&item), 2, 0);
    return writer.Write();
}

// Loads data in chunks into a reader whose id 4 is an item: the answer of the last step, or -1
// when the load raised a VqException. Anything else (a crash, another exception) fails the
// test run.
int LoadDamaged(const Bytes& data, size_t chunk, ProgressItem& target,
                uint64_t* mediaBytes = nullptr) {
    ChoreoReader reader(4);
    reader.container.EnterObject(4, &target);
    int result = -1;
    try {
        result = FeedInChunks(reader, data, chunk).back();
    } catch (const VqException&) {
        const char* broken = reader.archive.CheckInvariants();
        EXPECT_EQ(broken, nullptr) << broken;
    }
    if (mediaBytes) {
        *mediaBytes = 0;
        for (const auto& media : reader.media)
            *mediaBytes += media->Length();
    }
    return result;
}

TEST(ChoreographyDamage, EveryTruncationWaitsAndNoneCompletes) {
    ProgressItem item, target;
    const Bytes data = SampleData(item);
    for (size_t n = 1; n < data.size(); ++n) {
        Bytes cut(data.begin(), data.begin() + n);
        EXPECT_EQ(LoadDamaged(cut, 97, target), 0) << n;
    }
    EXPECT_EQ(LoadDamaged(data, 97, target), 1);
}

TEST(ChoreographyDamage, ChangedBytesNeverBreakTheArchiveNorInventMedia) {
    ProgressItem item, target;
    const Bytes data = SampleData(item);
    std::mt19937 random(2024);
    for (int round = 0; round < 3000; ++round) {
        Bytes bad = data;
        const size_t at = round < 512 ? static_cast<size_t>(round / 8) : random() % bad.size();
        if (round < 512)
            bad[at] ^= static_cast<uint8_t>(1u << (round % 8));
        else
            bad[at] = static_cast<uint8_t>(random());
        // Each load ends in data, a wait or a VqException with the archive whole (checked on
        // the way); unpartitioned media never hold more bytes than the data brought.
        uint64_t mediaBytes = 0;
        LoadDamaged(bad, 1 + random() % 300, target, &mediaBytes);
        EXPECT_LE(mediaBytes, bad.size()) << round;
    }
}

TEST(ChoreographyDamage, PlantedCountsCostNothingUntilRecordsBackThem) {
    for (const char* count : {"8F FF FF FF 07", "FF FF FF FF 0F", "EF FF FF FF 07"}) {
        for (const char* where : {"objects", "group"}) {
            Bytes data = std::string(where) == "objects"
                             ? Cat({Hex(count), Hex("10 10 10 10 10 10")})
                             : Cat({Hex("10"), Hex(count), Hex("10 10 10 10 10 10")});
            VqAllocHook hook;
            VqAllocHook::Install(&hook);
            int result = 0;
            try {
                ChoreoReader reader(1);
                result = reader.FeedAll(data);
            } catch (const VqException&) {
                result = -1;
            }
            VqAllocHook::Remove();
            EXPECT_LE(hook.largest, 64u * 1024) << count << " " << where;
            EXPECT_NE(result, 1) << count << " " << where;
        }
    }
}

TEST(ChoreographyDamage, EveryRefusedAllocationFailsCleanly) {
    ProgressItem item, target;
    const Bytes data = SampleData(item);
    for (size_t n = 1;; ++n) {
        RefusedRun run = RunRefusing(n, [&] {
            ChoreoReader reader(4);
            reader.container.EnterObject(4, &target);
            FeedInChunks(reader, data, 500);
        });
        if (!run.reached)
            break;
        EXPECT_TRUE(run.outOfMemory) << n;
    }
}

TEST(ChoreographyDamage, EveryRefusedAllocationFailsTheWriterCleanly) {
    for (size_t n = 1;; ++n) {
        RefusedRun run = RunRefusing(n, [&] {
            ChoreoWriter writer;
            writer.Add(3000, 0);
            writer.Add(700, 1, 1);
            writer.Write();
        });
        if (!run.reached)
            break;
        EXPECT_TRUE(run.outOfMemory) << n;
    }
}

} // namespace

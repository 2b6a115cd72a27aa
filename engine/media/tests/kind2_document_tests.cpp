// Choreographed (kind-2) engine documents: a picture and a sound in frames, a tiled background
// of stratum 2 and a 100 KB text stream that travels partitioned, written twice alike without
// touching the media, then read back whole and fed to the demultiplexer in chunks of 1 byte,
// 1 KB and random sizes, each time with every media stream as it was and the same bytes when
// written again.
#include "kind2_fixture.h"

#include "vq_strata_choreo_archive.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {
using namespace kind2_test;

class Kind2Document : public Kind2Fixture {
protected:
    void SetUp() override {
        if (!Loaded())
            GTEST_SKIP() << "the player and compressor libraries were not built";
        Build(Shape());
        // A document made in memory writes its frames' records a little apart from one that
        // was read (the item model numbers them as it reads them); the document read once is
        // the one these tests start from.
        ASSERT_TRUE(AdoptRead(Write(*document)));
        document->SetChoreographySettings({Shape().valueA, Shape().valueB});
        media = MediaOf(*document);
        bytes = Write(*document);
    }

    // The read object is an engine document with the original media that writes the same bytes.
    void ExpectSameDocument(std::unique_ptr<VqObject> read, const std::string& how) {
        auto* copy = dynamic_cast<foDocument*>(read.get());
        ASSERT_NE(copy, nullptr) << how;
        EXPECT_EQ(MediaOf(*copy), media) << how;
        ASSERT_NE(copy->GetImageTiler(), nullptr) << how;
        EXPECT_EQ(copy->GetImageTiler()->GetStratum(), 2) << how;
        // The choreography settings are the host's, not the document record's: given them
        // again, the document read writes the same bytes.
        EXPECT_EQ(copy->GetChoreographySettings(), ChoreographySettings()) << how;
        copy->SetChoreographySettings(document->GetChoreographySettings());
        EXPECT_TRUE(Write(*copy) == bytes) << how << ": written again, the bytes differ";
    }

    std::vector<std::string> media;
    std::string bytes;
};

TEST_F(Kind2Document, IsWrittenAlikeTwiceAndLeavesTheMediaAsTheyWere) {
    ASSERT_GT(bytes.size(), 12u);
    EXPECT_EQ(bytes.substr(0, 8), std::string("VQFO\x11\0\x12\0", 8));
    EXPECT_EQ(MediaOf(*document), media);
    ASSERT_EQ(media.size(), 4u) << "background, picture, sound, text";
    EXPECT_EQ(std::count_if(media.begin(), media.end(),
                            [](const std::string& m) { return m.size() == 100u * 1024; }),
              1);
    EXPECT_TRUE(Write(*document) == bytes);
    EXPECT_EQ(MediaOf(*document), media);
    // The partitioned text is carried packed: the document is far smaller than its media.
    size_t mediaBytes = 0;
    for (const std::string& m : media)
        mediaBytes += m.size();
    EXPECT_LT(bytes.size(), mediaBytes / 2);
}

TEST_F(Kind2Document, ReadsBackWholeFromAStream) {
    ExpectSameDocument(ReadWhole(bytes), "whole");
}

TEST_F(Kind2Document, ReadsBackFedOneByteAtATime) {
    int early = 0;
    ExpectSameDocument(ReadFed(
                           bytes, [] { return size_t(1); }, &early),
                       "1 byte");
    EXPECT_EQ(early, 0) << "done before the last byte";
}

TEST_F(Kind2Document, ReadsBackFedInKilobytes) {
    int early = 0;
    ExpectSameDocument(ReadFed(
                           bytes, [] { return size_t(1024); }, &early),
                       "1 KB");
    EXPECT_EQ(early, 0);
}

TEST_F(Kind2Document, ReadsBackFedInRandomChunks) {
    for (uint64_t seed : {1u, 77u, 4242u}) {
        uint64_t state = seed;
        auto next = [&state] {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            return static_cast<size_t>(1 + (state >> 33) % 4096);
        };
        ExpectSameDocument(ReadFed(bytes, next), "seed " + std::to_string(seed));
    }
}

TEST_F(Kind2Document, TheStructureIsShownBeforeTheMediaArrive) {
    uint32_t structureEnd = 0;
    {
        VqMemoryStream header;
        header.Write(bytes.data() + 8, 4);
        header.Seek(0);
        structureEnd = static_cast<uint32_t>(header.ReadVarInt(4, -16));
    }
    ASSERT_LT(structureEnd, bytes.size());
    VqReentrantDemultiplexer demux(nullptr);
    EXPECT_EQ(demux.AddBytes(bytes.data(), structureEnd), 0);
    EXPECT_EQ(demux.GetState(), VqReentrantDemultiplexer::kChoreography);
    auto* shown = dynamic_cast<foDocument*>(demux.GetDocument());
    ASSERT_NE(shown, nullptr);
    std::vector<std::string> early = MediaOf(*shown);
    ASSERT_EQ(early.size(), media.size());
    for (size_t i = 0; i < early.size(); ++i)
        EXPECT_TRUE(early[i].empty()) << i;
    EXPECT_EQ(demux.AddBytes(bytes.data() + structureEnd,
                             static_cast<uint32_t>(bytes.size() - structureEnd)),
              1);
    EXPECT_EQ(MediaOf(*shown), media);
}

} // namespace

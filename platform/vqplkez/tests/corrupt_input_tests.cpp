#include "medialib_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>

namespace {

using namespace medialib;

// Mutants of every fixture through query, open, input, heartbeat and image: documented codes
// only, and the player's buffers within 8 x the input + 64 MB. The count is kept small for the
// regular run; MEDIALIB_MUTANTS asks for more (the full run uses 10000).
TEST(CorruptInput, MutantsGiveDocumentedCodesWithinBoundedMemory) {
    int32_t status = 0;
    std::vector<Bytes> fixtures = {ReadFile(Picture("bmp24.bmp")), ReadFile(Picture("packed.dib")),
                                   ReadFile(Picture("transparent.gif")),
                                   ReadFile(Picture("anim.gif")),
                                   ReadFile(Picture("baseline.jpg"))};
    fixtures.push_back(CompressPicture(fixtures[2], 0, &status));
    fixtures.push_back(CompressSound(ReadFile(Sound("r8000.wav")), &status));
    fixtures.push_back(
        CompressMidiFile(ReadFile(std::string(MEDIA_MUSIC_DIR) + "/busy_schedule.mid"), &status));
    const char* env = std::getenv("MEDIALIB_MUTANTS");
    const int mutants = env ? std::atoi(env) : 60;
    const std::set<int32_t> heartbeat = {0, VQP_ERR_CORRUPT, VQP_ERR_NO_MEMORY};
    const std::set<int32_t> query = {0, VQP_ERR_QUERY_UNKNOWN};
    std::mt19937 rng(20261217);
    VqpPlayerSetup setup = PlayerSetupFor(24, 64, 48);
    for (size_t f = 0; f < fixtures.size(); ++f) {
        ASSERT_FALSE(fixtures[f].empty());
        for (int m = 0; m < mutants; ++m) {
            Bytes data = fixtures[f];
            int edits = 1 + int(rng() % 8);
            for (int e = 0; e < edits; ++e) {
                size_t at = rng() % data.size();
                switch (rng() % 4) {
                case 0:
                    data[at] ^= uint8_t(1 << (rng() % 8));
                    break;
                case 1:
                    data[at] = uint8_t(rng());
                    break;
                case 2:
                    data.resize(std::max<size_t>(1, at));
                    break;
                default:
                    data[at] = (rng() & 1) ? 0xFF : 0;
                    break;
                }
            }
            VqpStreamQuery q{};
            q.size = sizeof q;
            EXPECT_TRUE(query.count(VqpQueryStream(data.data(), int32_t(data.size()), &q)));
            VqpTestMemory(nullptr, nullptr, 1);
            size_t before = 0;
            VqpTestMemory(&before, nullptr, 0);
            VqpHandle h = nullptr;
            VqpTestSetClock(1, 0);
            ASSERT_EQ(VqpOpen(&h, &setup), 0);
            for (size_t at = 0; at < data.size(); at += 4096) {
                int32_t n = int32_t(std::min<size_t>(4096, data.size() - at));
                EXPECT_EQ(VqpInputStream(h, data.data() + at, n), 0);
                EXPECT_TRUE(heartbeat.count(VqpHeartBeat(h)));
            }
            VqpSetEOFMark(h);
            EXPECT_TRUE(heartbeat.count(VqpHeartBeat(h)));
            VqpStartPlay(h);
            VqpTestSetClock(1, 30 * 60 * 1000); // everything plays
            EXPECT_TRUE(heartbeat.count(VqpHeartBeat(h)));
            void* image = nullptr;
            int32_t r = VqpGetImage(h, &image);
            EXPECT_TRUE(r == 0 || r == VQP_ERR_NO_IMAGE);
            size_t peak = 0;
            VqpTestMemory(nullptr, &peak, 0);
            EXPECT_LE(peak - before, 8 * data.size() + (size_t(64) << 20)) << f << "/" << m;
            VqpClose(h);
            if (image)
                GlobalFree(static_cast<HGLOBAL>(image));
        }
    }
    VqpTestSetClock(0, 0);
}

} // namespace

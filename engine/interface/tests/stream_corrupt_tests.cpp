// Damaged documents streamed in 1 KB chunks: every truncation, every bit flip of the first
// 512 bytes and seeded mutants. Each call answers a documented code, nothing crashes, no
// allocation exceeds what the input can justify, and a failure before the hand-over leaves
// the old document in the window.
#include "document_builder.h"
#include "engine_fixture.h"
#include "engine_frame.h"
#include "fo_document.h"
#include "test_host.h"
#include "vq_alloc.h"
#include "vq_document_defaults.h"
#include "vq_geometry.h"
#include "vq_hotspot_hyper_link.h"
#include "vq_kit_text.h"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class CorruptStreamTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(foStartUp(nullptr), 0);
        DocumentInitParams params{host.Window(), nullptr, 96, 96};
        ASSERT_EQ(foInitDocument(&source, &params), 0);
        ASSERT_EQ(foInitDocument(&target, &params), 0);
    }
    void TearDown() override {
        EXPECT_EQ(foDisposeDocument(&target), 0);
        EXPECT_EQ(foDisposeDocument(&source), 0);
        EngineTest::TearDown();
    }
    // Builder documents: a main text with a hotspot; frames of two-style texts; both.
    Bytes Document(int which) {
        DocumentBuilder builder(source);
        const std::string text = "Frames, texts in two styles and a link.";
        builder.Document().GetMainText()->SetText(text.data(), static_cast<int32_t>(text.size()));
        if (which != 1)
            builder.AddHotspot(VqRect(20, 20, 120, 60));
        if (which != 0)
            builder.AddFrameGrid(which == 1 ? 3 : 6, 60, 380, std::string(120, 'w'));
        return builder.Bytes();
    }
    // Streams bytes into the target in 1 KB chunks, checking every answer.
    void Feed(const Bytes& bytes, const char* what, size_t index) {
        foDocument* old = DocumentFromHandle(target);
        VqAllocHook hook;
        VqAllocHook::Install(&hook);
        uint16_t done = 0;
        uint16_t result = 0;
        bool replaced = false;
        for (size_t at = 0; at < bytes.size() || at == 0; at += 1024) {
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(1024, bytes.size() - at));
            result = at == 0 ? foStreamBegin(target, bytes.data(), n, &done, nullptr)
                             : foStreamAdd(target, bytes.data() + at, n, &done);
            replaced = replaced || DocumentFromHandle(target) != old;
            if (result != 0 || done)
                break;
        }
        VqAllocHook::Remove();
        EXPECT_TRUE(result == 0 || result == 0x5000 || result == 0x6488 || result == 0x2487 ||
                    result == 0x747E)
            << what << " " << index << ": " << result;
        EXPECT_LE(hook.largest, 8 * bytes.size() + (1u << 20)) << what << " " << index;
        if (result != 0 && !replaced) {
            EXPECT_EQ(DocumentFromHandle(target), old) << what << " " << index;
        }
        foStreamCancel(target);
        ASSERT_NE(DocumentFromHandle(target), nullptr);
    }

    TestHost host{400, 300, nullptr};
    foDocumentDefaults* source = nullptr;
    foDocumentDefaults* target = nullptr;
};

TEST_F(CorruptStreamTest, EveryTruncation) {
    const Bytes good = Document(0);
    ASSERT_GT(good.size(), 12u);
    for (size_t cut = 0; cut < good.size(); ++cut)
        Feed(Bytes(good.begin(), good.begin() + cut), "cut", cut);
}

TEST_F(CorruptStreamTest, EveryBitFlipOfTheFirst512Bytes) {
    const Bytes good = Document(1);
    ASSERT_GT(good.size(), 512u);
    for (size_t bit = 0; bit < 512 * 8 && bit / 8 < good.size(); ++bit) {
        Bytes bad = good;
        bad[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
        Feed(bad, "flip", bit);
    }
}

// A frame whose caption names the document's main text: the main text stays the document's,
// and its stream, which the choreography data still name, stays alive.
TEST_F(CorruptStreamTest, AFrameClaimingTheMainTextAsItsCaption) {
    Bytes bad = Document(2);
    ASSERT_GT(bad.size(), 53u);
    bad[53] = 0x11;
    Feed(bad, "caption", 53);
}

TEST_F(CorruptStreamTest, SeededMutants) {
    const Bytes good = Document(2);
    ASSERT_GT(good.size(), 12u);
    std::mt19937 random(20261218);
    for (int round = 0; round < 20000; ++round) {
        Bytes bad = good;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits && !bad.empty(); ++e) {
            const size_t at = random() % bad.size();
            switch (random() % 4) {
            case 0:
                bad[at] = static_cast<uint8_t>(random());
                break;
            case 1:
                bad.erase(bad.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            case 2:
                bad.insert(bad.begin() + static_cast<std::ptrdiff_t>(at), bad[at]);
                break;
            default:
                bad[at] = static_cast<uint8_t>(bad[at] ^ 0xFF);
                break;
            }
        }
        Feed(bad, "mutant", static_cast<size_t>(round));
    }
}

} // namespace

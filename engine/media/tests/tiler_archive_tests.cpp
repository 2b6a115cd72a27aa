// The background tiler's records from outside: every truncation and damaged byte of a document
// that carries one, planted tile sizes, and every refused allocation while such a document is
// read and while its background is first drawn. Each read ends with a document, null or an
// engine exception, and a document read draws its background.
#include "archive_bytes.h"
#include "display_fixture.h"
#include "tile_pattern.h"
#include "display_manager.h"
#include "fo_document.h"
#include "kit_test_environment.h"
#include "refused_heap.h"
#include "vq_alloc.h"
#include "vq_doc_instance.h"
#include "vq_exception.h"
#include "vq_image_tiler.h"
#include "vq_tiled_image.h"
#include "vq_units.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <new>
#include <string>

using namespace display_test;

namespace {

constexpr uint32_t kPaper = 0x00FF00;

// The tiler's body as written for a 16 x 16 picture at 96 pixels per inch with stratum 3: 144
// units each way (160 biased, A0 01), then the stratum byte.
const Bytes kTilerBody = {0xA0, 0x01, 0xA0, 0x01, 0x03};

class TilerArchive : public ::testing::Test {
protected:
    TilerArchive() {
        foDocument document(96, 96);
        auto* tiler = new VqImageTiler(StreamOf(MakeBmp(16, 16, TilePixel)));
        tiler->SetStratum(3);
        document.SetBackgroundImage(tiler);
        VqMemoryStream stream;
        instance.WriteDocument(document, stream, 0);
        bytes = Contents(stream);
        body = FindBody();
    }

    // Where the tiler's body starts in bytes.
    size_t FindBody() const {
        size_t found = bytes.size();
        for (size_t at = 0; at + kTilerBody.size() <= bytes.size(); ++at)
            if (std::equal(kTilerBody.begin(), kTilerBody.end(), bytes.begin() + at)) {
                EXPECT_EQ(found, bytes.size()) << "the body is found once";
                found = at;
            }
        EXPECT_LT(found, bytes.size());
        return found;
    }

    // Reads input and draws the background of what it gives. Anything but a document, null or
    // an engine exception fails, as does an allocation beyond what the input can justify.
    // With failAt, that request is refused; answers whether the read asked for it.
    bool ReadAndDraw(const Bytes& input, const std::string& what, size_t failAt = 0) {
        VqMemoryStream stream;
        Fill(stream, input);
        VqAllocHook hook;
        hook.failAt = failAt;
        VqAllocHook::Install(&hook);
        std::unique_ptr<VqObject> read;
        try {
            read.reset(instance.ReadFromStream(stream, nullptr));
        } catch (const VqException& failure) {
            if (failAt != 0 && !dynamic_cast<const VqMemoryException*>(&failure))
                ADD_FAILURE() << what << ": a refused allocation reported as another failure";
        } catch (const std::bad_alloc&) {
            // The library's own no-memory error, which the exports map as the engine's.
            if (failAt == 0)
                ADD_FAILURE() << what << ": out of memory with nothing refused";
        } catch (...) {
            ADD_FAILURE() << what << ": an exception outside the engine's family";
        }
        VqAllocHook::Remove();
        const size_t limit = 8 * input.size() + (1u << 20);
        EXPECT_LE(hook.largest, limit) << what;
        if (auto* document = dynamic_cast<foDocument*>(read.get())) {
            if (VqImageTiler* tiler = document->GetImageTiler()) {
                EXPECT_EQ(tiler->GetOwner(), document) << what;
                const VqPoint tile = tiler->GetTileSize();
                EXPECT_TRUE(tile.x >= 0 && tile.x <= VqItem::kSizeLimit) << what;
                EXPECT_TRUE(tile.y >= 0 && tile.y <= VqItem::kSizeLimit) << what;
            }
            KitDrawRecord record;
            record.window = canvas.window.get();
            record.rect = VqRect(0, 0, canvas.Width(), canvas.Height());
            try {
                document->DrawBackground(record);
            } catch (const VqException&) {
                // A picture that cannot be drawn may say so; nothing else may escape.
            }
        }
        return hook.requests >= failAt;
    }

    // The document with the tiler's stored width and height replaced by two-byte numbers of
    // stored units (-16 to 16367).
    Bytes WithStoredSize(int32_t width, int32_t height) const {
        Bytes out = bytes;
        const int32_t sides[2] = {width, height};
        for (int i = 0; i < 2; ++i) {
            const uint32_t biased = static_cast<uint32_t>(sides[i] + 16);
            EXPECT_LT(biased, 1u << 14);
            out[body + 2 * i] = static_cast<uint8_t>(0x80 | (biased & 0x7F));
            out[body + 2 * i + 1] = static_cast<uint8_t>(biased >> 7);
        }
        return out;
    }

    FakeEngineServices services;
    LinkedPlayer player;
    KitTestEnvironment kit;
    VqDocInstance instance;
    Canvas canvas{96, 64};
    Bytes bytes;
    size_t body = 0;
};

TEST_F(TilerArchive, TheDocumentReadsBackAndDraws) {
    ASSERT_LT(body, bytes.size());
    VqMemoryStream stream;
    Fill(stream, bytes);
    std::unique_ptr<VqObject> read(instance.ReadFromStream(stream, nullptr));
    auto* document = dynamic_cast<foDocument*>(read.get());
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetImageTiler(), nullptr);
    EXPECT_EQ(document->GetImageTiler()->GetStratum(), 3);
    canvas.Fill(kPaper);
    ReadAndDraw(bytes, "whole");
    EXPECT_EQ(canvas.At(20, 35), TilePixel(4, 3));
}

TEST_F(TilerArchive, EveryTruncationEndsCleanly) {
    for (size_t n = 0; n < bytes.size(); ++n)
        ReadAndDraw(Bytes(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(n)),
                    "cut at " + std::to_string(n));
}

TEST_F(TilerArchive, EveryDamagedByteAroundTheTilerEndsCleanly) {
    // The tiler's record from its length to past its stream reference.
    const size_t from = body >= 24 ? body - 24 : 0;
    const size_t to = std::min(bytes.size(), body + 24);
    for (size_t at = from; at < to; ++at)
        for (int value : {0x00, 0x01, 0x7F, 0x80, 0xFF, bytes[at] ^ 0x10}) {
            Bytes damaged = bytes;
            damaged[at] = static_cast<uint8_t>(value);
            ReadAndDraw(damaged, "byte " + std::to_string(at) + " = " + std::to_string(value));
        }
}

TEST_F(TilerArchive, PlantedTileSizesFallBackOrDrawWithinTheirBounds) {
    const struct {
        int32_t width;
        int32_t height;
        VqPoint tile;  // in pixels, as read
        VqPoint drawn; // the tile the picture is drawn in
    } cases[] = {
        {0, 0, {0, 0}, {16, 16}},
        {-16, 144, {0, 16}, {16, 16}},
        {0, PixelsToUnits(40, 96), {0, 40}, {16, 16}}, // the picture's own size, not 16 x 40
        {-1, -1, {0, 0}, {16, 16}},
        {9, 9, {1, 1}, {1, 1}}, // one pixel
        {PixelsToUnits(40, 96), PixelsToUnits(24, 96), {40, 24}, {40, 24}},
        {16367, 16367, {1819, 1819}, {1819, 1819}},
    };
    for (const auto& c : cases) {
        VqMemoryStream stream;
        Fill(stream, WithStoredSize(c.width, c.height));
        std::unique_ptr<VqObject> read(instance.ReadFromStream(stream, nullptr));
        auto* document = dynamic_cast<foDocument*>(read.get());
        ASSERT_NE(document, nullptr) << c.width;
        VqImageTiler* tiler = document->GetImageTiler();
        ASSERT_NE(tiler, nullptr);
        EXPECT_EQ(tiler->GetTileSize(), c.tile) << c.width << " x " << c.height;
        canvas.Fill(kPaper);
        KitDrawRecord record;
        record.window = canvas.window.get();
        record.rect = VqRect(0, 0, canvas.Width(), canvas.Height());
        document->DrawBackground(record);
        ASSERT_NE(tiler->GetTiledImage(), nullptr);
        EXPECT_FALSE(tiler->GetTiledImage()->GetDisplayManager()->HasFailed()) << c.width;
        // The picture is stretched to the tile and repeated: the canvas repeats with the
        // tile's period and nothing of it is left unpainted.
        const VqPoint d = c.drawn;
        for (int y = 0; y < canvas.Height(); ++y)
            for (int x = 0; x < canvas.Width(); ++x) {
                ASSERT_NE(canvas.At(x, y), kPaper) << x << "," << y << " " << c.width;
                ASSERT_EQ(canvas.At(x, y), canvas.At(x % d.x, y % d.y))
                    << x << "," << y << " " << c.width;
            }
        if (d == VqPoint(16, 16)) {
            EXPECT_TRUE(HoldsTiling(canvas, VqRect(0, 0, canvas.Width(), canvas.Height()),
                                    VqPoint(0, 0), 16, 16))
                << c.width << " x " << c.height;
        }
    }
}

TEST_F(TilerArchive, StoredSizesBeyondAnyItemAreTakenAsUnknown) {
    const struct {
        int32_t width;
        int32_t height;
        VqPoint tile;
    } cases[] = {{INT32_MAX, INT32_MAX, {0, 0}},
                 {INT32_MIN, PixelsToUnits(40, 96), {0, 40}},
                 {PixelsToUnits(VqItem::kSizeLimit, 96),
                  PixelsToUnits(VqItem::kSizeLimit + 1, 96),
                  {VqItem::kSizeLimit, 0}}};
    for (const auto& c : cases) {
        const Bytes stored = WriteBytes([&c](VqArchive& out) {
            out.WriteVarInt(c.width, 0);
            out.WriteVarInt(c.height, 0);
            const uint8_t stratum = 1;
            out.Write(&stratum, 1);
        });
        VqImageTiler tiler;
        ReadBytes(stored, [&tiler](VqArchive& in) {
            in.SetVersion(1);
            tiler.SerializeBody(in, 0);
            tiler.ResolveAfterLoad(in);
        });
        EXPECT_EQ(tiler.GetTileSize(), c.tile) << c.width << " x " << c.height;
        EXPECT_EQ(tiler.GetStratum(), 1);
    }
}

TEST_F(TilerArchive, EveryRefusedAllocationWhileReadingEndsCleanly) {
    for (size_t n = 1;; ++n) {
        if (!ReadAndDraw(bytes, "refused " + std::to_string(n), n))
            break;
        ASSERT_LT(n, 20000u);
    }
    // The read went past every refusal: the document is whole again.
    canvas.Fill(kPaper);
    ReadAndDraw(bytes, "whole");
    EXPECT_EQ(canvas.At(20, 35), TilePixel(4, 3));
}

// Whether the canvas's rect repeats with the tile's period and shows no failure hatch.
::testing::AssertionResult TiledWithoutHatch(const Canvas& canvas, const VqRect& rect,
                                             VqPoint tile) {
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x) {
            const uint32_t pixel = canvas.At(x, y);
            if (pixel == 0x7F7F7F || pixel == kPaper ||
                pixel != canvas.At(rect.left + (x - rect.left) % tile.x,
                                   rect.top + (y - rect.top) % tile.y))
                return ::testing::AssertionFailure()
                       << "at " << x << "," << y << ": " << std::hex << pixel;
        }
    return ::testing::AssertionSuccess();
}

TEST_F(TilerArchive, EveryRefusedAllocationWhileDrawingFirstEndsCleanlyAndLeavesNoHatchedBlock) {
    const struct {
        const char* name;
        std::string picture;
        VqPoint tile;
    } pictures[] = {{"small tiles", MakeBmp(16, 16, TilePixel), {16, 16}},
                    {"large tiles", MakeBmp(120, 110, TilePixel), {120, 110}},
                    {"transparent tiles", MakeGif(24, 24, 0), {24, 24}}};
    const VqRect first(0, 0, 96, 64);
    const VqRect second(0, 0, 95, 63);
    for (const auto& p : pictures) {
        size_t n = 1;
        for (;; ++n) {
            VqImageTiler tiler(StreamOf(p.picture));
            RefusedRun run;
            try {
                run = RunRefusing(n, [&] { tiler.Draw(*canvas.window, first); });
            } catch (const VqException&) {
                run.reached = true; // a refusal drawing reports as the engine's failure
            }
            if (!run.reached)
                break;
            ASSERT_LT(n, 20000u) << p.name;
            // A draw of another size tries the picture again; no block of failure hatches
            // made under the refusal stays behind.
            canvas.Fill(kPaper);
            try {
                tiler.Draw(*canvas.window, second);
            } catch (const VqException&) {
                ADD_FAILURE() << p.name << " refused " << n << ": the next draw failed";
            }
            EXPECT_TRUE(TiledWithoutHatch(canvas, second, p.tile)) << p.name << " refused " << n;
        }
        EXPECT_GT(n, 3u) << p.name << ": the first draw allocates";
        canvas.Fill(kPaper);
        VqImageTiler tiler(StreamOf(p.picture));
        tiler.Draw(*canvas.window, first);
        EXPECT_TRUE(TiledWithoutHatch(canvas, first, p.tile)) << p.name;
    }
}

} // namespace

// The media item's exports and clipboard formats under every refused allocation: each run ends
// with the whole data, no data or the engine's failure, and the next run works.
#include "display_fixture.h"
#include "media_item_fixture.h"
#include "real_library_fixture.h"
#include "refused_heap.h"

#include "fo_xrt_item.h"
#include "vq_exception.h"
#include "vq_temp_stream_attacher.h"
#include "xrtf_clipboard_format.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Puts one item holding a picture, a sound and a MIDI piece into the document, so that each format
// asked for below has data behind it. The same item serves all the runs of a test, so a refused
// run must leave it usable for the next.
class XrtAllocation : public media_test::RealLibraryTest, public media_item_test::DocumentFixture {
protected:
    XrtAllocation() : DocumentFixture(RealLibraryTest::services) {}
    void SetUp() override {
        if (!Loaded())
            GTEST_SKIP() << "the player and compressor libraries were not built";
        std::unique_ptr<VqMemoryStream> picture = PictureStream(
            display_test::MakeBmp(12, 10, [](int x, int y) { return uint32_t(x * 20 << 8 | y); }),
            10);
        std::unique_ptr<VqMemoryStream> sound = SoundStream();
        std::unique_ptr<VqMemoryStream> midi = MidiStream();
        std::unique_ptr<VqMemoryStream> two = Combine(*picture, *sound);
        std::unique_ptr<VqMemoryStream> all = Combine(*two, *midi);
        item = new FoXrtItem();
        // The item is given a heap copy, because all is destroyed when SetUp returns.
        item->SetStream(new VqMemoryStream(*all), 0);
        VqPoint size;
        item->GetSize(size);
        media_item_test::Place(*document, item, {5, 5, 5 + size.x, 5 + size.y});
    }

    // The export of the format as bytes ("" for none).
    std::string ExportOf(uint16_t format) {
        VqStream* stream = item->GetDataStream(format);
        if (!stream)
            return "";
        VqTempStreamAttacher hold(stream);
        return media_item_test::StreamBytes(*stream);
    }

    FoXrtItem* item = nullptr;
};

TEST_F(XrtAllocation, EveryRefusedAllocationWhileExportingEndsCleanly) {
    for (uint16_t format : {uint16_t{10}, uint16_t{17}, uint16_t{29}}) {
        // Taken with no allocation refused; the later runs are measured against these bytes.
        const std::string whole = ExportOf(format);
        ASSERT_FALSE(whole.empty()) << format;
        size_t n = 1;
        // n is the allocation to refuse. It climbs by one until a run ends without reaching its
        // nth allocation, so by then each earlier one has been refused once.
        for (;; ++n) {
            ASSERT_LT(n, 20000u) << format;
            std::string got;
            RefusedRun run;
            try {
                run = RunRefusing(n, [&] { got = ExportOf(format); });
            } catch (const VqException&) {
                // An exception leaves the lambda before run is assigned, so the refusal is
                // recorded by hand to keep the loop going.
                run.reached = true;
            }
            if (!run.reached) {
                EXPECT_EQ(got, whole) << format;
                break;
            }
            // A refusal absorbed gives no data, never damaged data.
            EXPECT_TRUE(got.empty() || got == whole) << format << " refused " << n;
        }
        // Leaving at n = 3 means that allocations 1 and 2 were refused; a smaller n would mean
        // that the hook saw almost nothing.
        EXPECT_GT(n, 2u) << format << ": the export allocates";
    }
}

TEST_F(XrtAllocation, EveryRefusedAllocationWhileRenderingTheClipboardEndsCleanly) {
    ASSERT_TRUE(OpenClipboard(window));
    // Declared after the ASSERT, so it closes only a clipboard that was opened, and does so even
    // when a later ASSERT returns early.
    struct Close {
        ~Close() {
            EmptyClipboard();
            CloseClipboard();
        }
    } close;
    for (UINT format : {GetXrtfClipboardFormat(), static_cast<UINT>(CF_BITMAP),
                        static_cast<UINT>(CF_DIB), static_cast<UINT>(CF_WAVE)}) {
        EmptyClipboard();
        size_t n = 1;
        for (;; ++n) {
            ASSERT_LT(n, 20000u) << format;
            int rendered = 0;
            RefusedRun run;
            try {
                run = RunRefusing(n, [&] { rendered = item->RenderClipboardFormat(format); });
            } catch (const VqException&) {
                run.reached = true;
            }
            // Drops whatever this run placed, so that the next one starts from an empty clipboard.
            EmptyClipboard();
            if (!run.reached) {
                EXPECT_EQ(rendered, 1) << format;
                break;
            }
        }
        // The clean run's data was emptied too, so the format is rendered once more to see it
        // arrive on the clipboard.
        ASSERT_EQ(item->RenderClipboardFormat(format), 1) << format;
        EXPECT_TRUE(IsClipboardFormatAvailable(format)) << format;
        EmptyClipboard();
    }
}

} // namespace

// Media items read back from documents: a picture keeps the size it was stored with, whatever
// the size of the picture itself, and a tiled image stored where an item is expected covers its
// own bounds with tiles.
#include "archive_bytes.h"
#include "display_fixture.h"
#include "fake_document.h"
#include "fo_xrt_item.h"
#include "tile_pattern.h"
#include "vq_doc_instance.h"
#include "vq_geometry.h"
#include "vq_hotspot_hyper_link.h"
#include "vq_item_list.h"
#include "vq_tiled_image.h"

#include <memory>

using namespace display_test;

namespace {

constexpr uint32_t kPaper = 0x00FF00;

class StoredMediaItem : public ::testing::Test {
protected:
    StoredMediaItem() { canvas.Fill(kPaper); }

    // A document holding item at bounds, written and read back; item is the document's.
    std::unique_ptr<FakeDocument> RoundTrip(VqXrtItem* item, const VqRect& bounds) {
        FakeDocument source;
        source.SetSizeField(VqPoint(96, 64));
        item->SetTranslation(bounds.TopLeft());
        item->SetSizeField(VqPoint(bounds.Width(), bounds.Height()));
        item->AdoptGeometry(new VqGeometry(bounds));
        source.AddChild(item);
        VqMemoryStream stream;
        instance.WriteDocument(source, stream, 0);
        VqMemoryStream in;
        Fill(in, Contents(stream));
        std::unique_ptr<VqObject> read(instance.ReadFromStream(in, nullptr));
        auto* document = dynamic_cast<FakeDocument*>(read.get());
        if (document)
            read.release();
        return std::unique_ptr<FakeDocument>(document);
    }

    FakeEngineServices services;
    LinkedPlayer player;
    VqDocInstance instance;
    Canvas canvas{96, 64};
};

TEST_F(StoredMediaItem, APictureKeepsTheSizeItWasStoredWith) {
    const VqRect bounds(10, 8, 50, 38); // 40 x 30 for a 16 x 16 picture
    auto* item = new FoXrtItem();
    item->SetStream(StreamOf(MakeBmp(16, 16, TilePixel)), 0);
    std::unique_ptr<FakeDocument> document = RoundTrip(item, bounds);
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetChildList(), nullptr);
    auto* read = dynamic_cast<FoXrtItem*>(document->GetChildList()->GetHead());
    ASSERT_NE(read, nullptr);
    VqRect got;
    read->GetBounds(got);
    EXPECT_EQ(got, bounds);
    EXPECT_FALSE(read->IsLoading());
    EXPECT_TRUE(read->HasImage()) << "the stream is the item's once the read ends";
    // The picture is drawn at the stored size: its last pixel lands in the stored corner.
    document->Draw(*canvas.window);
    EXPECT_EQ(canvas.At(10, 8), TilePixel(0, 0));
    EXPECT_EQ(canvas.At(49, 37), TilePixel(15, 15));
    EXPECT_EQ(canvas.At(50, 37), kPaper);
}

TEST_F(StoredMediaItem, ATiledImageStoredAsAnItemDrawsWithinItsBounds) {
    const VqRect bounds(10, 8, 50, 38);
    auto* image = new VqTiledImage();
    image->SetStream(StreamOf(MakeBmp(16, 16, TilePixel)), 0);
    std::unique_ptr<FakeDocument> document = RoundTrip(image, bounds);
    ASSERT_NE(document, nullptr);
    ASSERT_NE(document->GetChildList(), nullptr);
    auto* read = dynamic_cast<VqTiledImage*>(document->GetChildList()->GetHead());
    ASSERT_NE(read, nullptr);
    document->Draw(*canvas.window);
    EXPECT_TRUE(HoldsTiling(canvas, bounds, VqPoint(0, 0), 16, 16));
    EXPECT_EQ(canvas.At(9, 8), kPaper);
    EXPECT_EQ(canvas.At(50, 37), kPaper);
    EXPECT_EQ(canvas.At(10, 38), kPaper);
    // Hotspots are the engine media item's; this one places none.
    VqHotspotHyperLink link;
    read->PlaceNewHotspot(&link);
    EXPECT_EQ(read->GetChildCount(), 0);
}

} // namespace

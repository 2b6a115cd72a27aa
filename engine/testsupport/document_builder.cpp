/*
 * Makes document content through the engine's own item, geometry and layout calls, and gets the
 * finished document back as bytes. The document is looked up from the handle on each use and is
 * not kept. Text frames come from the document's item factory, which wraps a text in a frame, and
 * the grid is a run of such frames under one layout hold.
 */
#include "document_builder.h"

#include "engine_frame.h"
#include "fo_document.h"
#include "fo_xrt_item.h"
#include "folioeng.h"
#include "picture_files.h"
#include "placed_item.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_hotspot_hyper_link.h"
#include "vq_item_factory.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_kit_text.h"
#include "vq_memory_stream.h"

#include <memory>

DocumentBuilder::DocumentBuilder(foDocumentDefaults* handle) : handle_(handle) {}

foDocument& DocumentBuilder::Document() const {
    return RequireDocument(handle_);
}

VqFrameContainer* DocumentBuilder::AddTextFrame(const VqRect& bounds,
                                                const std::string& characters) {
    foDocument& document = Document();
    std::unique_ptr<VqItemFactory> factory(document.NewItemFactory());
    auto* frame = dynamic_cast<VqFrameContainer*>(factory->PrepareItem(new VqKitText()));
    if (!frame)
        return nullptr;
    frame->SetTranslation(bounds.TopLeft());
    frame->SetSizeField({bounds.Width(), bounds.Height()});
    frame->AdoptGeometry(new VqGeometry(bounds));
    document.AddChild(frame);
    frame->SetBounds(bounds, 0, 0);
    VqItemList children = frame->GetChildren();
    VqItemListIterator it(&children);
    // The text sits among the frame's children, so it is found by walking them; other kinds of
    // item, and texts without a kit object, are passed over.
    for (VqItem* child = it.First(); child; child = it.Next()) {
        auto* text = dynamic_cast<VqKitText*>(child);
        if (!text || !text->GetKitObject())
            continue;
        text->SetText(characters.data(), static_cast<int32_t>(characters.size()));
        // Only the bold bit: a whole settings record would also set the face, size and colours.
        text->SetSelection(0, static_cast<int32_t>(characters.size() / 2), 0);
        // Applies to the selection set just before. The half rounds down, so 5 characters get 2
        // bold ones and a single character gets none.
        text->SetTextStyles(1, 1, 0, 0, 0);
        text->SetSelection(0, 0, 0);
    }
    return frame;
}

VqFrameContainer* DocumentBuilder::AddPictureFrame(const VqRect& bounds) {
    VqFrameContainer* frame = Place(Document(), new VqFrameContainer(), bounds);
    // The colour stays within 0 to 255, so only the blue byte varies: pixel (40, 10) gives 290 &
    // 255 = 34.
    const std::string bmp =
        MakeBmp(bounds.Width(), bounds.Height(), [](int x, int y) { return (x * 7 + y) & 0xFF; });
    auto stream = std::make_unique<VqMemoryStream>();
    stream->Write(bmp.data(), static_cast<uint32_t>(bmp.size()));
    stream->Seek(0);
    auto item = std::make_unique<FoXrtItem>();
    item->SetStream(stream.get(), 0);
    // Given up only after SetStream has returned, so the stream is still freed here if that call
    // raises.
    stream.release();
    frame->AddChild(item.release());
    return frame;
}

VqHotspotHyperLink* DocumentBuilder::AddHotspot(const VqRect& bounds) {
    auto* link = new VqHotspotHyperLink();
    link->SetTranslation(bounds.TopLeft());
    link->SetSizeField({bounds.Width(), bounds.Height()});
    link->AdoptGeometry(new VqGeometry(bounds));
    Document().AddChild(link);
    return link;
}

void DocumentBuilder::AddFrameGrid(int count, int side, int width, const std::string& characters) {
    const int step = side + 4;
    // At least one column, since a width below one step would otherwise make the divisions below
    // divide by 0. Side 46 and width 300 give step 50 and 6 columns, so frame 7 lands at x 50, y
    // 50.
    const int across = width / step > 0 ? width / step : 1;
    // One layout and redraw for the whole grid, as a command placing many items does.
    foDocument& document = Document();
    document.HoldLayout();
    try {
        for (int i = 0; i < count; ++i) {
            const int x = (i % across) * step, y = (i / across) * step;
            AddTextFrame(VqRect(x, y, x + side, y + side), characters);
        }
    } catch (...) {
        // Matches the HoldLayout above before the exception goes on; without it the hold would
        // outlast the failed grid.
        document.ReleaseLayout();
        throw;
    }
    document.ReleaseLayout();
}

std::vector<uint8_t> DocumentBuilder::Bytes() const {
    std::vector<uint8_t> bytes(foDocumentLength(handle_));
    uint32_t length = static_cast<uint32_t>(bytes.size());
    uint16_t last = 0;
    // The empty test comes first, so no call is made for a length of 0. The call gets length by
    // address, and the vector is then cut to the value it holds.
    if (bytes.empty() || foGetDocument(handle_, 0, bytes.data(), &length, &last) != 0)
        return {};
    bytes.resize(length);
    return bytes;
}

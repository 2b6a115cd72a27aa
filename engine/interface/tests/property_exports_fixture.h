// What the text, selection and media property tests add to the property fixture: more
// documents, the texts inside frames, and media items over sound streams that the compressor
// library makes, to be played through the player stand-in.
#pragma once

#include "property_fixture.h"
#undef GetClassInfo
#undef GetTextFace

#include "compressor.h"
#include "media_file_bytes.h"
#include "vq_document_defaults.h"

#include <memory>
#include <string>
#include <vector>

class PropertyExportsTest : public PropertyTest {
protected:
    void TearDown() override {
        for (foDocumentDefaults*& h : more) {
            if (h) {
                EXPECT_EQ(foDisposeDocument(&h), 0);
            }
        }
        PropertyTest::TearDown();
    }

    // Another document (on the host window unless another is given), disposed of at the end.
    foDocumentDefaults* Open(int32_t pixelsPerInch = 96, HWND window = nullptr) {
        DocumentInitParams params{window ? window : host.Window(), nullptr, pixelsPerInch,
                                  pixelsPerInch};
        foDocumentDefaults* h = nullptr;
        EXPECT_EQ(foInitDocument(&h, &params), 0);
        more.push_back(h);
        return h;
    }
    foDocument& DocumentOf(foDocumentDefaults* h) { return RequireDocument(h); }
    VqKitText& MainText() { return *Document().GetMainText(); }

    // The text inside a frame.
    static VqKitText* TextOf(VqItem* frame) {
        VqItemList children = frame->GetChildren();
        VqItemListIterator it(&children);
        for (VqItem* child = it.First(); child; child = it.Next())
            if (auto* text = dynamic_cast<VqKitText*>(child))
                return text;
        return nullptr;
    }

    // A media item over a copy of the stream in a new frame at bounds.
    FoXrtItem* AddMedia(const VqMemoryStream& stream, const VqRect& bounds) {
        VqFrameContainer* frame = AddFrame(bounds);
        auto* item = new FoXrtItem();
        item->SetStream(new VqMemoryStream(stream), 0);
        frame->AddChild(item);
        return item;
    }
    // A media stream of a sound of samples samples made by the compressor library.
    static std::unique_ptr<VqMemoryStream> SoundStream(uint32_t samples = 80000) {
        const media_file_bytes::Bytes wav = media_file_bytes::ToneWav(8000, samples);
        VqMemoryStream source;
        source.Write(wav.data(), static_cast<uint32_t>(wav.size()));
        audioCompressor c(&source, 1, 5, 6);
        c.Compress();
        EXPECT_EQ(c.GetStatus(), 0);
        return std::unique_ptr<VqMemoryStream>(c.GetXrtStream());
    }

    // The text of a new frame at bounds as the only selected item, the range [start, end)
    // selected in it.
    VqKitText* ActiveFrameText(const std::string& characters, int32_t start = 0, int32_t end = 0) {
        VqKitText* text = TextOf(AddTextFrame(VqRect(10, 10, 310, 210), characters));
        Select({text});
        text->SetSelection(start, end, 0);
        return text;
    }

    std::vector<foDocumentDefaults*> more;
};

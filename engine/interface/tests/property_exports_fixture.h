// What the text, selection and media property tests add to the property fixture: more
// documents, the texts inside frames, and media items over sound streams that the compressor
// library makes, to be played through the player stand-in.
#pragma once

#include "property_fixture.h"
#undef GetClassInfo
#undef GetTextFace

#include "compressor.h"
#include "vq_document_defaults.h"

#include <memory>
#include <string>
#include <vector>

// A PCM WAV file: mono, 8000 samples per second, 16 bits, a square wave of samples samples.
inline std::string MakeWave(uint32_t samples) {
    std::string wav;
    auto u32 = [&wav](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            wav += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto u16 = [&wav](uint16_t v) {
        wav += static_cast<char>(v & 0xFF);
        wav += static_cast<char>(v >> 8);
    };
    wav += "RIFF";
    u32(36 + 2 * samples);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    wav += "data";
    u32(2 * samples);
    for (uint32_t i = 0; i < samples; ++i)
        u16((i / 20) % 2 ? 0x2000 : 0xE000);
    return wav;
}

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

    // Another document on the same host window, disposed of at the end.
    foDocumentDefaults* Open() {
        DocumentInitParams params{host.Window(), nullptr, 96, 96};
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
        const std::string wav = MakeWave(samples);
        VqMemoryStream source;
        source.Write(wav.data(), static_cast<uint32_t>(wav.size()));
        audioCompressor c(&source, 1, 5, 6);
        c.Compress();
        EXPECT_EQ(c.GetStatus(), 0);
        return std::unique_ptr<VqMemoryStream>(c.GetXrtStream());
    }

    std::vector<foDocumentDefaults*> more;
};

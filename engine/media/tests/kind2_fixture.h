// What the kind-2 document tests share: engine documents with media in frames, a tiled
// background and a plain text whose stream travels partitioned, written through the engine's
// choreography instance with the real player and compressor libraries, read back whole or fed
// to the demultiplexer in chunks, and the media streams of a document in a fixed order.
#pragma once

#include "choreo_doc_instance.h"
#include "display_fixture.h"
#include "kit_text_page.h"
#include "media_item_fixture.h"
#include "real_library_fixture.h"
#include "vq_image_tiler.h"
#include "vq_item_iterators.h"
#include "vq_reentrant_demultiplexer.h"
#include "vq_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kind2_test {

// Bytes of a stream, its position kept.
inline std::string BytesOf(VqStream& stream) {
    VqStream::Positioner keep(&stream);
    std::string bytes(stream.Length(), '\0');
    stream.Seek(0);
    if (!bytes.empty())
        stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

inline void CollectItemMedia(VqItem& item, std::vector<std::string>& out) {
    VqItem::SharedStreamIterator streams(item);
    for (VqSharedStream* shared = streams.First(); shared; shared = streams.Next())
        out.push_back(BytesOf(*shared));
    VqItem::ChildIterator children(&item);
    for (VqItem* child = children.First(); child; child = children.Next())
        CollectItemMedia(*child, out);
}

// The background picture's bytes, then each item's streams, depth first.
inline std::vector<std::string> MediaOf(foDocument& document) {
    std::vector<std::string> out;
    VqImageTiler* tiler = document.GetImageTiler();
    VqSharedStream* background = tiler ? tiler->GetSharedStream() : nullptr;
    out.push_back(background ? BytesOf(*background) : "(none)");
    CollectItemMedia(document, out);
    return out;
}

// The engine's kind-2 instance that also hands each plain text item's stream to the archive
// partitioned, first, as the text kit hands it its embedded streams.
class PartitioningInstance : public VqChoreoDocInstance {
public:
    void RegisterChoreography(VqArchive& archive, VqArchivedDocument& document) override {
        if (auto* root = dynamic_cast<VqItem*>(&document.AsObject())) {
            VqItem::ChildIterator children(root);
            for (VqItem* child = children.First(); child; child = children.Next())
                if (dynamic_cast<VqText*>(child))
                    archive.AddStreamObject(child->GetSharedStream(0, 1)->GetTarget(), 0, 100, 500,
                                            0, 1);
        }
        VqChoreoDocInstance::RegisterChoreography(archive, document);
    }
    // As a host shows what it opens: the document read joins the window before its pass ends.
    void AttachLoadedDocument(VqObject* document, VqWindowLink) override {
        auto* item = dynamic_cast<VqItem*>(document);
        if (!item || item->GetWindow(0) || !window)
            return;
        VqWindow view(window);
        RECT client{};
        GetClientRect(window, &client);
        view.SetBounds({0, 0, client.right, client.bottom});
        item->AttachToWindow(view);
    }

    HWND window = nullptr; // the window documents read are shown in
};

// What a test document holds.
struct Shape {
    size_t textBytes = 100 * 1024; // the partitioned text (0: no text item)
    int32_t backgroundStratum = 2;
    int32_t valueA = 1; // the chunking flag
    int16_t valueB = 0;
    int pictures = 1;              // pictures in frames near the top, in one group
    uint32_t soundSamples = 32768; // the compressor takes no shorter speech
};

// The text kit and the pages of the fixture, made before its documents.
struct PageFirst {
    KitTextPage page;
};

class Kind2Fixture : public media_test::RealLibraryTest, public PageFirst {
protected:
    Kind2Fixture() { NewDocument(); }
    ~Kind2Fixture() override { DropDocument(); }

    // The first samples samples of the speech recording of the sound fixtures (8 kHz, 16-bit
    // mono, its data chunk right after a 16-byte format chunk), as a WAV file of its own.
    static std::string ShortSpeech(uint32_t samples) {
        std::string wav = Wave();
        if (wav.size() < 44 || wav.compare(36, 4, "data") != 0)
            return wav;
        wav.resize(std::min<size_t>(wav.size(), 44 + size_t(samples) * 2));
        auto put32 = [&wav](size_t at, size_t v) {
            for (int i = 0; i < 4; ++i)
                wav[at + i] = static_cast<char>(v >> (8 * i));
        };
        put32(4, wav.size() - 8);
        put32(40, wav.size() - 44);
        return wav;
    }

    // Media items of the fixture's document in frames; the background and the text.
    void Build(const Shape& shape) {
        document->SetChoreographySettings({shape.valueA, shape.valueB});
        auto* tiler = new VqImageTiler(media_item_test::StreamOf(display_test::MakeBmp(
            12, 10, [](int x, int y) { return static_cast<uint32_t>(x * 0x151515 + y * 7); })));
        tiler->SetStratum(shape.backgroundStratum);
        document->SetBackgroundImage(tiler);
        for (int p = 0; p < shape.pictures; ++p) {
            std::unique_ptr<VqMemoryStream> picture =
                PictureStream(display_test::MakeBmp(10 + p, 10,
                                                    [p](int x, int y) {
                                                        return static_cast<uint32_t>(
                                                            (x + p) * 0x102030 ^ y * 0x0F0F);
                                                    }),
                              10);
            AddItem(std::move(picture), {20 + 120 * p, 40, 100 + 120 * p, 120});
        }
        if (shape.soundSamples) {
            const std::string wav = ShortSpeech(shape.soundSamples);
            VqMemoryStream source;
            source.Write(wav.data(), static_cast<uint32_t>(wav.size()));
            audioCompressor sound(&source, 1, 5, 6);
            sound.Compress();
            EXPECT_EQ(sound.GetStatus(), 0);
            AddItem(std::unique_ptr<VqMemoryStream>(sound.GetXrtStream()), {20, 300, 60, 340});
        }
        if (shape.textBytes) {
            std::string text;
            for (size_t i = 0; text.size() < shape.textBytes; ++i)
                text += "line " + std::to_string(i * 7919 % 100003) + " of the text\r\n";
            text.resize(shape.textBytes);
            media_item_test::Place(*document, new VqText(text.c_str()), {300, 500, 500, 600});
        }
    }

    // A new empty document on a page of 600 x 800 pixels in a window of its own, in place of
    // the fixture's; documents read later are shown in its window.
    void NewDocument() {
        DropDocument();
        document = page.NewDocument<foDocument>(services, 600, 800, &handle);
        instance.window = page.windows.back();
    }
    // The document read from bytes takes the fixture document's place (and its handle); false
    // when none was read.
    bool AdoptRead(const std::string& bytes) {
        std::unique_ptr<VqObject> read = ReadWhole(bytes);
        auto* readDocument = dynamic_cast<foDocument*>(read.get());
        if (!readDocument)
            return false;
        read.release();
        DropDocument();
        document.reset(readDocument);
        handle.document = readDocument;
        readDocument->SetDocumentDefaults(&handle);
        services.windowDocument = readDocument;
        services.windowHandle = &handle;
        return true;
    }
    void DropDocument() {
        document.reset();
        services.windowDocument = nullptr;
        services.windowHandle = nullptr;
    }

    VqFrameContainer* AddFrame(const VqRect& bounds) {
        return media_item_test::Place(*document, new VqFrameContainer(), bounds);
    }

    FoXrtItem* AddItem(std::unique_ptr<VqMemoryStream> stream, const VqRect& bounds) {
        VqFrameContainer* frame = AddFrame(bounds);
        auto* item = new FoXrtItem();
        item->SetStream(stream.release(), 0);
        frame->AddChild(item);
        return item;
    }

    std::string Write(foDocument& from) {
        VqMemoryStream out;
        instance.WriteDocument(from, out, 1);
        return BytesOf(out);
    }

    std::unique_ptr<VqObject> ReadWhole(const std::string& bytes) {
        VqMemoryStream in;
        in.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        in.Seek(0);
        return std::unique_ptr<VqObject>(instance.ReadFromStream(in, nullptr));
    }

    // Feeds the bytes in chunks of the sizes next() answers; calls answers how many calls
    // returned 1 before the last one. The document when the load completed, else null (a
    // failure propagates).
    std::unique_ptr<VqObject> ReadFed(const std::string& bytes, const std::function<size_t()>& next,
                                      int* early = nullptr) {
        std::unique_ptr<VqObject> taken;
        VqReentrantDemultiplexer demux(nullptr);
        int done = 0;
        int doneEarly = 0;
        for (size_t at = 0; at < bytes.size();) {
            const size_t n = std::min(next(), bytes.size() - at);
            done = demux.AddBytes(bytes.data() + at, static_cast<uint32_t>(n));
            at += n;
            if (done && at < bytes.size())
                ++doneEarly;
        }
        if (early)
            *early = doneEarly;
        if (done && demux.GetState() == VqReentrantDemultiplexer::kDone)
            taken.reset(demux.TakeDocument());
        return taken;
    }

    PartitioningInstance instance;
    foDocumentDefaults handle;
    std::unique_ptr<foDocument> document;
};

} // namespace kind2_test

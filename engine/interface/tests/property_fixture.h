// The fixture of the property export tests: the started engine, one document on a TestHost
// window through foInitDocument, and helpers that put real items into it (text frames, plain
// frames, separators in the main text, pictures in frames), choose the selection exactly and
// count undo steps.
#pragma once

#include "document_builder.h"
#include "engine_fixture.h"
#include "engine_frame.h"
#include "fo_document.h"
#include "fo_xrt_item.h"
#include "folioeng.h"
#include "picture_files.h"
#include "placed_item.h"
#include "test_host.h"
#include "vq_command_stack.h"
#include "vq_frame_container.h"
#include "vq_item_attributes.h"
#include "vq_hotspot_hyper_link.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_kit_text.h"
#include "vq_memory_stream.h"
#include "vq_selection.h"
#include "vq_separator.h"

#include <initializer_list>
#include <string>

class PropertyTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_EQ(foStartUp(nullptr), 0);
        host.InstallCallback();
        DocumentInitParams params{host.Window(), nullptr, 96, 96};
        ASSERT_EQ(foInitDocument(&handle, &params), 0);
        ASSERT_NE(handle, nullptr);
    }
    void TearDown() override {
        if (handle) {
            EXPECT_EQ(foDisposeDocument(&handle), 0);
        }
        EngineTest::TearDown();
    }

    foDocument& Document() { return RequireDocument(handle); }
    VqSelection& Selection() { return Document().GetSelection(); }

    // A frame around a text of the characters, the first half bold.
    VqFrameContainer* AddTextFrame(const VqRect& bounds, const std::string& characters = "Frame") {
        return DocumentBuilder(handle).AddTextFrame(bounds, characters);
    }
    // An empty frame container on the document.
    VqFrameContainer* AddFrame(const VqRect& bounds) {
        return Place(Document(), new VqFrameContainer(), bounds);
    }
    // A separator in the main text.
    VqSeparator* AddSeparator(const VqRect& bounds) {
        return Place(*Document().GetMainText(), new VqSeparator(), bounds);
    }
    // A picture item (a BMP of the size) in a new frame at bounds.
    FoXrtItem* AddPicture(const VqRect& bounds) {
        VqFrameContainer* frame = AddFrame(bounds);
        const std::string bmp = MakeBmp(bounds.Width(), bounds.Height(),
                                        [](int x, int y) { return (x * 7 + y) & 0xFF; });
        auto* stream = new VqMemoryStream();
        stream->Write(bmp.data(), static_cast<uint32_t>(bmp.size()));
        stream->Seek(0);
        auto* item = new FoXrtItem();
        item->SetStream(stream, 0);
        frame->AddChild(item);
        return item;
    }

    // Exactly these items selected, the first one first (none: nothing selected).
    void Select(std::initializer_list<VqItem*> items) {
        VqSelection& selection = Selection();
        const VqItemList old = selection.GetItems();
        VqItemListIterator it(&old);
        for (VqItem* item = it.First(); item; item = it.Next())
            selection.RemoveItem(item);
        for (auto item = std::rbegin(items); item != std::rend(items); ++item)
            selection.AddFirst(*item);
    }
    // The undo steps the document holds.
    uint32_t UndoSteps() { return Document().GetCommandStack().UndoStack().GetCount(); }
    void SetReadOnly(bool readOnly) {
        if (readOnly)
            Document().SetAttribute(new VqReadOnlyAttribute());
        else
            Document().DeleteAttribute(VqReadOnlyAttribute::kId);
    }

    TestHost host{400, 300, &foSetCallbackFunction};
    foDocumentDefaults* handle = nullptr;
};

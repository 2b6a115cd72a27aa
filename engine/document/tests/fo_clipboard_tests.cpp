// The engine document's paste, copy, cut, delete of frames, drag data, placement and the fit
// of imported items, through a fake engine clipboard.
#include "fake_clipboard.h"
#include "fake_engine_services.h"
#include "fake_item_commands.h"
#include "fake_text_commands.h"
#include "fo_document.h"
#include "kit_test_environment.h"
#include "recording_item.h"
#include "refused_heap.h"
#include "vq_clipboard_header_item.h"
#include "vq_clipboard_routines.h"
#include "vq_command_list.h"
#include "vq_command_stack.h"
#include "vq_doc_instance.h"
#include "vq_document_defaults.h"
#include "vq_exception.h"
#include "vq_fo_item_factory.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_kit_text.h"
#include "vq_memory_stream.h"
#include "vq_property_blocks.h"
#include "vq_selection.h"
#include "vq_separator.h"
#include "vq_text.h"

#include <windows.h>
#undef GetClassInfo

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

template <class T> T* Place(T* item, const VqRect& bounds) {
    item->SetTranslation(bounds.TopLeft());
    item->SetSizeField({bounds.Width(), bounds.Height()});
    item->AdoptGeometry(new VqGeometry(bounds));
    return item;
}

VqRect BoundsOf(const VqItem& item) {
    VqRect bounds;
    item.GetBounds(bounds);
    return bounds;
}

VqFrameContainer* NewFrame(const VqRect& bounds) {
    return Place(new VqFrameContainer(), bounds);
}

// Imports and conversions make a frame of convertSize from any stream.
class TestFactory : public VqFoItemFactory {
public:
    explicit TestFactory(VqPoint* size) : VqFoItemFactory(nullptr), size_(size) {}
    VqItem* Convert(VqStream*, uint16_t) override {
        return NewFrame({0, 0, size_->x, size_->y});
    }

private:
    VqPoint* size_;
};

// The engine document with the host, the view size and the view invalidation of a test: the
// host's answers are scripted and its events recorded.
class PasteDocument : public foDocument {
public:
    explicit PasteDocument(const VqWindow& window) : foDocument(window, 96, 96) {}
    int32_t NotifyHost(int16_t event, void*) override {
        hostEvents.push_back(event);
        const auto answer = hostAnswers.find(event);
        return answer == hostAnswers.end() ? 0 : answer->second;
    }
    void GetViewSize(int32_t& width, int32_t& height) override {
        width = viewSize.x;
        height = viewSize.y;
    }
    void InvalidateView(int32_t all) override { invalidations.push_back(all); }
    VqItemFactory* NewItemFactory() override { return new TestFactory(&convertSize); }

    std::vector<int16_t> hostEvents;
    std::map<int16_t, int32_t> hostAnswers;
    std::vector<int32_t> invalidations;
    VqPoint viewSize{600, 400};
    VqPoint convertSize{800, 400};
};

// Sets the document's size; undo puts the old one back.
class DocumentSizeCommand : public VqCommand {
public:
    DocumentSizeCommand(foDocument* document, const VqPoint& size, int16_t id)
        : VqCommand(id), document_(document), size_(size) {}
    void Do() override {
        document_->GetDocumentSize(old_.x, old_.y);
        document_->SetDocumentSize(size_.x, size_.y);
    }
    void Undo() override { document_->SetDocumentSize(old_.x, old_.y); }

private:
    foDocument* document_;
    VqPoint size_;
    VqPoint old_;
};

class TestItemCommands : public FakeItemCommands {
public:
    VqCommand* NewFrameDeleteCommand(VqItem* parent, const VqItemList& items,
                                     int16_t id) override {
        frameDeletes.push_back(id);
        return NewOrphanItemCommand(parent, nullptr, &items, id);
    }
    VqCommand* NewDocumentSizeCommand(foDocument* document, const VqPoint& size,
                                      int16_t id) override {
        documentSizes.push_back(id);
        return new DocumentSizeCommand(document, size, id);
    }
    std::vector<int16_t> frameDeletes;
    std::vector<int16_t> documentSizes;
};

// Pastes a stream's plain bytes at the text's selection; undo puts the whole text back.
class PasteStreamCommand : public VqCommand {
public:
    PasteStreamCommand(VqKitText* text, VqStream* stream, int16_t id)
        : VqCommand(id), text_(text) {
        bytes_.resize(stream->Length());
        stream->Seek(0);
        if (!bytes_.empty())
            stream->Read(bytes_.data(), static_cast<uint32_t>(bytes_.size()));
    }
    void Do() override {
        VqKitText* text = RequireText();
        before_ = text->GetAllText();
        text->InsertText(bytes_.data(), static_cast<int32_t>(bytes_.size()));
    }
    void Undo() override {
        VqKitText* text = RequireText();
        text->SetText(before_.data(), static_cast<int32_t>(before_.size()));
    }

private:
    VqKitText* RequireText() {
        auto* text = dynamic_cast<VqKitText*>(text_.Get());
        if (!text)
            throw VqNullObject();
        return text;
    }
    VqItem::VqItemRef text_;
    std::string bytes_;
    std::string before_;
};

class TestTextCommands : public FakeTextCommands {
public:
    VqCommand* NewTextPasteCommand(VqKitText* text, VqStream* stream, int32_t plain,
                                   int16_t id) override {
        pastes.push_back({plain, id});
        return new PasteStreamCommand(text, stream, id);
    }
    struct Pasted {
        int32_t plain;
        int16_t id;
    };
    std::vector<Pasted> pastes;
};

class Clipboard : public ::testing::Test {
protected:
    Clipboard() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "FoClipboardTestWindow";
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, wc.lpszClassName, "doc", WS_POPUP, 0, 0, 600, 400, nullptr,
                               nullptr, wc.hInstance, nullptr);
        VqWindow view(hwnd);
        view.SetBounds({0, 0, 600, 400});
        document = std::make_unique<PasteDocument>(view);
        handle.document = document.get();
        document->SetDocumentDefaults(&handle);
        services.windowDocument = document.get();
        services.windowHandle = &handle;
    }
    ~Clipboard() override {
        document.reset();
        services.windowDocument = nullptr;
        services.windowHandle = nullptr;
        DestroyWindow(hwnd);
    }

    VqFrameContainer* AddFrame(const VqRect& bounds) {
        VqFrameContainer* frame = NewFrame(bounds);
        document->AddChild(frame);
        return frame;
    }
    std::vector<VqRect> ChildBounds() {
        std::vector<VqRect> out;
        VqItemListIterator it(document->GetChildList());
        for (VqItem* child = it.First(); child; child = it.Next())
            out.push_back(BoundsOf(*child));
        return out;
    }
    VqCommand* Top() { return document->GetCommandStack().GetTopCommand(1); }
    void Select(std::initializer_list<VqItem*> items) {
        VqSelection& selection = document->GetSelection();
        bool first = true;
        for (VqItem* item : items) {
            selection.Select(item, first ? 0 : 1);
            first = false;
        }
    }

    FakeEngineServices services;
    KitTestEnvironment kit;
    TestItemCommands itemCommands;
    TestTextCommands textCommands;
    VqDocInstance instance;
    foDocumentDefaults handle;
    HWND hwnd = nullptr;
    std::unique_ptr<PasteDocument> document;
};

TEST_F(Clipboard, ThreePicturesPasteCentredAndCascadedAsOneUndoStep) {
    for (int i = 0; i < 3; ++i)
        services.clipboard.OfferForeign(NewFrame({0, 0, 100, 50}), CF_DIB);
    EXPECT_EQ(document->Paste(), 1);
    // Children are listed front-most first: the last pasted leads.
    EXPECT_EQ(ChildBounds(), (std::vector<VqRect>{{282, 207, 382, 257},
                                                   {266, 191, 366, 241},
                                                   {250, 175, 350, 225}}));
    ASSERT_NE(Top(), nullptr);
    EXPECT_EQ(Top()->GetUndoNameId(), 5);
    document->GetCommandStack().Undo();
    EXPECT_EQ(document->GetChildCount(), 0);
    document->GetCommandStack().Redo();
    EXPECT_EQ(document->GetChildCount(), 3);
}

TEST_F(Clipboard, APastedItemLargerThanTheViewStartsAtTheEdgeNeverBeforeIt) {
    struct Case {
        VqRect item;
        VqPoint expected;
    } cases[] = {
        {{0, 0, 900, 50}, {0, 175}},
        {{0, 0, 100, 700}, {250, 0}},
        {{0, 0, 8188, 8188}, {0, 0}},
        {{0, 0, 599, 399}, {1, 1}}, // odd sizes: the halves round toward zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.Width());
        services.clipboard.OfferForeign(NewFrame(c.item), CF_DIB);
        ASSERT_EQ(document->Paste(), 1);
        VqPoint location;
        document->GetChildList()->GetTail()->GetLocation(location);
        EXPECT_EQ(location, c.expected);
        document->GetCommandStack().Undo();
        services.clipboard.ClearForeign();
    }
}

} // namespace

// The engine document's paste, copy, cut, delete of frames, drag data, placement and the fit
// of imported items, through a fake engine clipboard.
#include "fake_clipboard.h"
#include "fake_engine_services.h"
#include "fake_item_commands.h"
#include "fake_text_commands.h"
#include "fo_document.h"
#include "kit_test_environment.h"
#include "pgkit.h"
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
#include "vq_text_hyper_link.h"

#include "window_update.h"

#include <windows.h>
#undef GetClassInfo

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives an engine document through paste, copy, cut, import, drag data and the move of text into
// a frame, with a fake clipboard and fake services in place of the system's. The fixture joins a
// hidden-class window, the document and its handle, and its command factories note the id of each
// command before building a working one, so tests can check both what was asked for and what Undo
// restores. Expected places follow from the 600 x 400 view. Several tests repeat an operation with
// one allocation refused at a time.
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
    // Keeps the address, not the value, so a test can change convertSize between imports and the
    // factory already in use makes the next frame at the new size.
    explicit TestFactory(VqPoint* size) : VqFoItemFactory(nullptr), size_(size) {}
    // Text and RTF are the document's to import.
    VqItem* Convert(VqStream*, uint16_t format) override {
        if (format == kFormatText || format == kFormatRtf)
            return nullptr;
        return NewFrame({0, 0, size_->x, size_->y});
    }

private:
    // Not owned: it points into the ConvertingDocument that made the factory.
    VqPoint* size_;
};

// The engine document whose item factory converts every stream other than text into a frame
// of convertSize.
class ConvertingDocument : public foDocument {
public:
    explicit ConvertingDocument(const VqWindow& window) : foDocument(window, 96, 96) {}
    VqItemFactory* NewItemFactory() override { return new TestFactory(&convertSize); }
    VqPoint convertSize{800, 400};
};

// Sets the document's size; undo puts the old one back.
class DocumentSizeCommand : public VqCommand {
public:
    DocumentSizeCommand(foDocument* document, const VqPoint& size, int16_t id)
        : VqCommand(id), document_(document), size_(size) {}
    // The old size is read when the command runs, not when it is made, so Undo returns to the size
    // in force just before the step. Running it again reads the size anew.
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
    // The qualified call skips the override in FakeItemCommands, so the frames are really deleted
    // and can come back through Undo; the fake layer only serves the other commands.
    VqCommand* NewFrameDeleteCommand(VqItem* parent, const VqItemList& items, int16_t id) override {
        frameDeletes.push_back(id);
        return VqItemCommands::NewFrameDeleteCommand(parent, items, id);
    }
    VqCommand* NewDocumentSizeCommand(foDocument* document, const VqPoint& size,
                                      int16_t id) override {
        documentSizes.push_back(id);
        return new DocumentSizeCommand(document, size, id);
    }
    std::vector<int16_t> frameDeletes;
    std::vector<int16_t> documentSizes;
};

// The engine's own text commands, counted as the document makes them.
class TestTextCommands : public FakeTextCommands {
public:
    // Text deletions are made by the item commands, not by the text commands, so they are counted
    // through this static hook. The qualified call inside it takes the VqItemCommands version
    // whichever override is installed; an ordinary virtual call could land in the fake again.
    TestTextCommands() {
        FakeItemCommands::textDeletionMaker = [this](VqKitText* text, int16_t id) {
            deletions.push_back(id);
            return GetItemCommands().VqItemCommands::NewTextDeletionCommand(text, id);
        };
    }
    // The hook holds this object's address and is static, so it has to be cleared before the
    // object goes or a later test would call into a dead one.
    ~TestTextCommands() override { FakeItemCommands::textDeletionMaker = nullptr; }
    // Records whether the document asked for plain text (1) or RTF (0), then lets the engine's own
    // command do the paste.
    VqCommand* NewTextPasteCommand(VqKitText* text, VqStream& stream, int32_t plain,
                                   int16_t id) override {
        pastes.push_back({plain, id});
        return VqTextCommands::NewTextPasteCommand(text, stream, plain, id);
    }
    // This overload pastes from a scrap, as the move of selected text into a frame does; stream
    // pastes are counted apart from it.
    VqCommand* NewTextPasteCommand(VqKitText* text, uintptr_t scrap, int16_t id) override {
        scrapPastes.push_back(id);
        return VqTextCommands::NewTextPasteCommand(text, scrap, id);
    }
    struct Pasted {
        int32_t plain;
        int16_t id;
    };
    std::vector<Pasted> pastes;
    std::vector<int16_t> scrapPastes;
    std::vector<int16_t> deletions;
};

class Clipboard : public ::testing::Test {
protected:
    // Builds the window first, then the document on a view of it, then ties the handle and the
    // services to that document. The class is registered again for each test; the call fails once
    // the name is taken, which does no harm because the class from the earlier test is still there
    // for CreateWindowExA.
    Clipboard() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "FoClipboardTestWindow";
        RegisterClassA(&wc);
        // A bare popup has no frame or caption, so its client area is the full 600 x 400 that the
        // expected positions are worked out from.
        hwnd = CreateWindowExA(0, wc.lpszClassName, "doc", WS_POPUP, 0, 0, 600, 400, nullptr,
                               nullptr, wc.hInstance, nullptr);
        VqWindow view(hwnd);
        view.SetBounds({0, 0, 600, 400});
        document = std::make_unique<ConvertingDocument>(view);
        handle.document = document.get();
        document->SetDocumentDefaults(&handle);
        services.windowDocument = document.get();
        services.windowHandle = &handle;
        // Shown, so that what the document invalidates can be read back.
        ShowWithNothingToPaint(hwnd);
    }
    ~Clipboard() override {
        // The document goes first, while its window, handle and services still exist. The
        // services' pointers are cleared next, so they name no deleted document while the
        // remaining members are torn down.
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
    // The step that the next Undo would take back, or null when nothing has been done.
    VqCommand* Top() { return document->GetCommandStack().GetTopCommand(1); }
    // Whether the whole view awaits painting; then nothing does.
    bool WholeViewRedrawn() { return TakeUpdateBox(hwnd) == VqRect(0, 0, 600, 400); }
    // The codes of the host events sent since the last call, the selection's reports (503)
    // aside.
    std::vector<uint16_t> TakeHostEvents() {
        std::vector<uint16_t> codes;
        for (const FakeEngineServices::HostEvent& event : services.hostEvents)
            if (event.event != 503)
                codes.push_back(event.event);
        // Emptied on each call, so a loop sees just the events of its own round.
        services.hostEvents.clear();
        return codes;
    }
    // The document's main text holding the characters.
    VqKitText* MainText(const std::string& characters) {
        VqKitText* main = document->GetMainText();
        // The document's own main text gets its kit object on the window, as the engine does
        // when it shows a document.
        if (!main->GetKitObject()) {
            // The bounds are set before the kit object is made, so that it is created for a text
            // that already has its 600 x 400 area.
            main->SetBounds({0, 0, 600, 400}, 0, 0);
            main->CreateTextObject(reinterpret_cast<intptr_t>(hwnd), 0, 1, 0, 0, 0);
        }
        EXPECT_NE(main->GetKitObject(), 0u);
        main->SetText(characters.data(), static_cast<int32_t>(characters.size()));
        return main;
    }
    // The frames among the document's children, front-most first.
    std::vector<VqFrameContainer*> Frames() {
        std::vector<VqFrameContainer*> out;
        VqItemListIterator it(document->GetChildList());
        for (VqItem* child = it.First(); child; child = it.Next())
            if (auto* frame = dynamic_cast<VqFrameContainer*>(child))
                out.push_back(frame);
        return out;
    }
    // Selects the items alone, the first listed first (each one added becomes the first).
    void Select(std::initializer_list<VqItem*> items) {
        // Selecting the document with 0 first drops the earlier selection, so an empty list leaves
        // the document alone selected. The loop then runs backwards: for {a, b} it selects b with
        // 0, which replaces, and then a with 1, which adds and puts a first.
        VqSelection& selection = document->GetSelection();
        const std::vector<VqItem*> order(items);
        selection.Select(document.get(), 0);
        for (size_t i = order.size(); i-- > 0;)
            selection.Select(order[i], i + 1 == order.size() ? 0 : 1);
    }

    // Members are destroyed in reverse order, so the services, declared first, outlive the kit,
    // the command factories, the handle and the document.
    FakeEngineServices services;
    KitTestEnvironment kit;
    TestItemCommands itemCommands;
    TestTextCommands textCommands;
    VqDocInstance instance;
    RecordingItem::Log log; // outlives the document's items
    foDocumentDefaults handle;
    HWND hwnd = nullptr;
    std::unique_ptr<ConvertingDocument> document;
};

// Centring a 100 x 50 frame in the 600 x 400 view gives (600 - 100) / 2 = 250 and (400 - 50) / 2 =
// 175. Each further item of the same paste lies 16 pixels right and down: 266, 191 and then 282,
// 207. One Undo must remove all three.
TEST_F(Clipboard, ThreePicturesPasteCentredAndCascadedAsOneUndoStep) {
    for (int i = 0; i < 3; ++i)
        services.clipboard.OfferForeign(NewFrame({0, 0, 100, 50}), CF_DIB);
    EXPECT_EQ(document->Paste(), 1);
    // Children are listed front-most first: the last pasted leads.
    EXPECT_EQ(
        ChildBounds(),
        (std::vector<VqRect>{{282, 207, 382, 257}, {266, 191, 366, 241}, {250, 175, 350, 225}}));
    ASSERT_NE(Top(), nullptr);
    EXPECT_EQ(Top()->GetUndoNameId(), 5);
    document->GetCommandStack().Undo();
    EXPECT_EQ(document->GetChildCount(), 0);
    document->GetCommandStack().Redo();
    EXPECT_EQ(document->GetChildCount(), 3);
}

TEST_F(Clipboard, APastedItemLargerThanTheViewStartsAtTheEdgeNeverBeforeIt) {
    // Too wide an item would start at (600 - 900) / 2 = -150, which is held at 0, while its other
    // axis is still centred. The halves are taken separately: for 599 x 399 that gives 300 - 299 =
    // 1 and 200 - 199 = 1, where halving the difference of 1 would give 0.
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
        // Offers add up, so without this the next round would paste the earlier items as well.
        services.clipboard.ClearForeign();
    }
}

} // namespace

namespace {

TEST_F(Clipboard, CopiedFramesPasteAsNewIndependentClonesEachTime) {
    VqFrameContainer* a = AddFrame({10, 10, 110, 60});
    VqFrameContainer* b = AddFrame({200, 10, 260, 40});
    Select({a, b});
    EXPECT_EQ(document->CopyToClipboard(1), 1);
    EXPECT_EQ(services.clipboard.putCount, 1);
    // The header item leads the list and the two clones follow it.
    ASSERT_EQ(services.clipboard.Items().GetCount(), 3u);
    auto* header = dynamic_cast<VqClipboardHeaderItem*>(services.clipboard.Items().GetHead());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetFlag(), 0);
    EXPECT_EQ(document->GetChildCount(), 2);
    EXPECT_EQ(Top(), nullptr); // a copy changes nothing

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(document->Paste(), 1);
        EXPECT_EQ(document->GetChildCount(), 2 + 2 * round);
        // The first pasted item is centred, the second 16 pixels on, both at their own size.
        const std::vector<VqRect> bounds = ChildBounds();
        // The list is front-most first, so the second pasted item is at index 0. It lies 16 pixels
        // from the corner of the first, 250 + 16 and 175 + 16, and is not centred for its own 60 x
        // 30 size. The same numbers in both rounds show that the cascade starts over with each
        // paste.
        EXPECT_EQ(bounds[1], VqRect(250, 175, 350, 225));
        EXPECT_EQ(bounds[0], VqRect(266, 191, 326, 221));
        EXPECT_EQ(Top()->GetUndoNameId(), 5);
    }
    EXPECT_EQ(services.clipboard.Items().GetCount(), 3u); // the own list stays for more pastes
    // One Undo for each of the two pastes; the originals remain, the later added one listed first.
    document->GetCommandStack().Undo();
    document->GetCommandStack().Undo();
    EXPECT_EQ(ChildBounds(), (std::vector<VqRect>{{200, 10, 260, 40}, {10, 10, 110, 60}}));
}

TEST_F(Clipboard, ACutCopiesThenDeletesTheFramesAsOneStep) {
    VqFrameContainer* a = AddFrame({10, 10, 110, 60});
    Select({a});
    // Takes away what adding and selecting the frame left to paint, so the check below sees only
    // what the cut invalidates.
    TakeUpdateBox(hwnd);
    // The argument says whether to keep the originals: 0 makes the copy a cut.
    EXPECT_EQ(document->CopyToClipboard(0), 1);
    EXPECT_EQ(itemCommands.frameDeletes, std::vector<int16_t>{14});
    EXPECT_EQ(document->GetChildCount(), 0);
    EXPECT_TRUE(WholeViewRedrawn());
    // The header and the clone of the frame. They stay on the clipboard although the original has
    // left the document, and the Undo below does not depend on them.
    EXPECT_EQ(services.clipboard.Items().GetCount(), 2u);
    document->GetCommandStack().Undo();
    EXPECT_EQ(ChildBounds(), std::vector<VqRect>{VqRect(10, 10, 110, 60)});
}

TEST_F(Clipboard, NothingSelectedAndNoTextCopiesNothingAndLeavesTheClipboard) {
    Select({}); // the document alone: no item and no text is selected
    // Another program's offer stands in the clipboard as a witness: if the copy emptied the
    // clipboard before finding that there is nothing to put, CF_DIB would be gone.
    services.clipboard.OfferForeign(NewFrame({0, 0, 10, 10}), CF_DIB);
    for (int keep : {0, 1}) {
        EXPECT_EQ(document->CopyToClipboard(keep), 0);
        EXPECT_EQ(services.clipboard.putCount, 0);
        EXPECT_TRUE(services.clipboard.IsFormatAvailable(CF_DIB));
    }
    EXPECT_TRUE(services.headerFlags.size() <= 2u); // made and dropped, never put
    EXPECT_EQ(document->GetDataFormats(), nullptr);
    EXPECT_EQ(document->GetDataStream(2), nullptr);
}

TEST_F(Clipboard, ClearingDeletesFramesButNotASeparatorFirst) {
    auto* separator = Place(new VqSeparator(), {0, 100, 600, 110});
    document->AddChild(separator);
    VqFrameContainer* frame = AddFrame({10, 10, 110, 60});
    VqFrameContainer* other = AddFrame({120, 10, 220, 60});
    // A separator is always selected alone.
    Select({separator});
    // Clears the pending paint, so an empty box afterwards proves that ClearSelection did not
    // invalidate anything.
    TakeUpdateBox(hwnd);
    document->ClearSelection();
    EXPECT_TRUE(itemCommands.frameDeletes.empty());
    EXPECT_EQ(document->GetChildCount(), 3);
    EXPECT_EQ(TakeUpdateBox(hwnd), VqRect()) << "nothing is redrawn";

    Select({frame, other}); // the whole selection goes with a frame first
    TakeUpdateBox(hwnd);
    document->ClearSelection();
    // Two frames go in one command: a single id is recorded although the child count falls by two.
    EXPECT_EQ(itemCommands.frameDeletes, std::vector<int16_t>{14});
    EXPECT_EQ(document->GetChildCount(), 1);
    EXPECT_TRUE(WholeViewRedrawn());
}

TEST_F(Clipboard, PasteFailuresRaiseTheirCodes) {
    // A clipboard that answers an empty list is an error with code 11, unlike one that offers
    // nothing at all, for which Paste just answers 0.
    services.clipboard.emptyContents = 1;
    try {
        document->Paste();
        ADD_FAILURE() << "an empty list pasted";
    } catch (const VqClipboardException& e) {
        EXPECT_EQ(e.code, 11);
    }
    services.clipboard.emptyContents = 0;
    EXPECT_EQ(document->Paste(), 0); // nothing offered

    // Forwards to the base class, so the document meets the default GetClipboard in place of the
    // fake one, and the paste must raise VqErrorException with code -1.
    struct NoClipboard : FakeEngineServices {
        VqClipboard& GetClipboard() override { return VqEngineServices::GetClipboard(); }
    } none;
    try {
        document->Paste();
        ADD_FAILURE() << "pasted without a clipboard";
    } catch (const VqErrorException& e) {
        EXPECT_EQ(e.code, -1);
    }
}

TEST_F(Clipboard, TextPastesIntoTheActiveTextOnlyAsPlainOrRtfByItsKind) {
    VqFrameContainer* frame = AddFrame({10, 10, 210, 110});
    auto* text = Place(new VqKitText(), {300, 10, 500, 110});
    document->AddChild(text);
    ASSERT_NE(text->GetKitObject(), 0u);
    text->SetText("ab", 2);

    auto* offered = new VqText("xyz");
    services.clipboard.OfferForeign(offered, CF_TEXT);
    Select({frame});
    EXPECT_EQ(document->Paste(), 0); // a frame is no text
    EXPECT_TRUE(textCommands.pastes.empty());

    Select({text});
    // A caret between the two letters, so the pasted characters must land inside: "a" + "xyz" +
    // "b".
    text->SetSelection(1, 1, 0);
    ASSERT_EQ(document->Paste(), 1);
    ASSERT_EQ(textCommands.pastes.size(), 1u);
    EXPECT_EQ(textCommands.pastes[0].plain, 1);
    EXPECT_EQ(textCommands.pastes[0].id, 5);
    EXPECT_EQ(text->GetAllText(), "axyzb");
    EXPECT_EQ(document->GetChildCount(), 2); // texts do not become items
    document->GetCommandStack().Undo();
    EXPECT_EQ(text->GetAllText(), "ab");

    // RTF alone (in the first stream), and a copy of a text (plain text first, RTF second):
    // both read as RTF.
    for (int32_t kind : {VqText::kRtf, VqText::kPlainAndRtf}) {
        SCOPED_TRACE(kind);
        services.clipboard.ClearForeign();
        auto* rich = new VqText("plain");
        auto* rtf = new VqMemoryStream();
        const std::string bytes = "{\\rtf1\\ansi rich}";
        rtf->Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
        // The RTF goes into stream 0 when it is the only content and into stream 1 when plain text
        // comes first. Reading the wrong stream would paste "plain" or nothing, which the check
        // for "arichb" would show.
        rich->SetStream(rtf, kind == VqText::kRtf ? 0 : 1);
        rich->SetContentKind(kind);
        services.clipboard.OfferForeign(rich, CF_TEXT);
        // The count below is for this round alone, so earlier pastes are dropped from the record.
        textCommands.pastes.clear();
        text->SetSelection(1, 1, 0);
        ASSERT_EQ(document->Paste(), 1);
        ASSERT_EQ(textCommands.pastes.size(), 1u);
        EXPECT_EQ(textCommands.pastes[0].plain, 0);
        EXPECT_EQ(text->GetAllText(), "arichb");
        document->GetCommandStack().Undo();
        EXPECT_EQ(text->GetAllText(), "ab");
    }
}

TEST_F(Clipboard, DragDataReadsBackIntoEqualItemsAndLeavesNothingAlive) {
    VqFrameContainer* frame = AddFrame({10, 20, 110, 70});
    RecordingItem* item = AddPlaced(*document, new RecordingItem("R", &log), {300, 30, 340, 90});
    Select({item, frame});

    std::unique_ptr<VqTList<uint16_t>> formats(document->GetDataFormats());
    ASSERT_NE(formats, nullptr);
    ASSERT_EQ(formats->GetCount(), 1u);
    VqTListIterator<uint16_t> code(*formats);
    EXPECT_EQ(*code.First(), 2);
    // The list does not free its numbers with itself here: they are let go first, and the
    // unique_ptr then deletes the list.
    formats->FreeAll();
    // Only the format listed by GetDataFormats has a stream; asking for another one answers null.
    EXPECT_EQ(document->GetDataStream(8), nullptr);

    // Taken with the original item alive, so the clones made for the stream and the copies read
    // back from it must both bring the count back to this value.
    const int recordings = RecordingItem::liveCount;
    std::unique_ptr<VqStream> stream(document->GetDataStream(2));
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(RecordingItem::liveCount, recordings); // the clones are gone again
    EXPECT_EQ(document->GetChildCount(), 2);

    auto* bytes = dynamic_cast<VqMemoryStream*>(stream.get());
    ASSERT_NE(bytes, nullptr);
    std::unique_ptr<VqItemList> read(DeserializeItemList(*bytes));
    ASSERT_NE(read, nullptr);
    // The header comes first, then the copies in the order of the selection, here the item before
    // the frame, whatever their order among the document's children.
    ASSERT_EQ(read->GetCount(), 3u);
    VqItemListIterator it(read.get());
    auto* header = dynamic_cast<VqClipboardHeaderItem*>(it.First());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->GetFlag(), 1); // made by the class factory
    auto* copy = dynamic_cast<RecordingItem*>(it.Next());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(BoundsOf(*copy), VqRect(300, 30, 340, 90));
    auto* frameCopy = dynamic_cast<VqFrameContainer*>(it.Next());
    ASSERT_NE(frameCopy, nullptr);
    EXPECT_EQ(BoundsOf(*frameCopy), VqRect(10, 20, 110, 70));
    read->DeleteAllItems();
    EXPECT_EQ(RecordingItem::liveCount, recordings);
}

TEST_F(Clipboard, DamagedDragDataReadsAsNothingAtEveryCut) {
    VqFrameContainer* frame = AddFrame({10, 20, 110, 70});
    Select({frame});
    std::unique_ptr<VqStream> stream(document->GetDataStream(2));
    ASSERT_NE(stream, nullptr);
    std::string bytes(stream->Length(), '\0');
    stream->Seek(0);
    stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Cuts run from no bytes to one byte short of the whole, so the complete stream is not among
    // them. Even losing just the last byte must give null and not a shortened list.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        VqMemoryStream part;
        if (cut)
            part.Write(bytes.data(), static_cast<uint32_t>(cut));
        std::unique_ptr<VqItemList> read(DeserializeItemList(part));
        EXPECT_EQ(read, nullptr) << cut;
    }
}

// A document of a set size asks the host about an import larger than it (event 605).
TEST_F(Clipboard, TheHostDecidesOnAnImportLargerThanTheSetSize) {
    // Answer 0, and 7 likewise, imports at full size, 2 shrinks the item and 3 refuses it.
    // Shrinking fits the item into 85 % of the set size, keeping its proportions: 400 x 300 allows
    // 340 x 255, so 800 x 400 becomes 340 x 170. For 300 x 600 the height gives 255 and the width
    // 300 * 255 / 600 = 127.5, cut to 127. A set size of 0 puts no limit on that axis.
    struct Case {
        int32_t answer;
        VqPoint setSize;
        VqPoint itemSize;
        bool imported;
        VqPoint expected;
    } cases[] = {
        {0, {400, 300}, {800, 400}, true, {800, 400}},
        {2, {400, 300}, {800, 400}, true, {340, 170}},
        {2, {400, 300}, {300, 600}, true, {127, 255}}, // the height binds
        {2, {400, 0}, {500, 1000}, true, {340, 680}},  // only the width is set
        {2, {0, 300}, {1000, 500}, true, {510, 255}},  // only the height is set
        {3, {400, 300}, {800, 400}, false, {0, 0}},
        {7, {400, 300}, {800, 400}, true, {800, 400}},
        {3, {900, 500}, {800, 400}, true, {800, 400}}, // it fits: no question
    };
    VqMemoryStream stream;
    VqImportExportProp block;
    block.asked = VqImportExportProp::kImport;
    block.stream = &stream;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.answer << " " << c.itemSize.x);
        services.hostEvents.clear();
        services.hostAnswers[605] = c.answer;
        document->SetDocumentSize(c.setSize.x, c.setSize.y);
        // The factory reads this through its pointer, so the new size holds for the import below.
        document->convertSize = c.itemSize;
        // An unset axis counts as 0 here, so those cases come out as not fitting, which agrees
        // with the question the host is expected to get.
        const bool fits = c.itemSize.x <= c.setSize.x && c.itemSize.y <= c.setSize.y;
        EXPECT_EQ(document->ImportItem(block), c.imported);
        EXPECT_EQ(TakeHostEvents(), fits ? std::vector<uint16_t>{} : std::vector<uint16_t>{605});
        if (!c.imported) {
            // A refusal leaves an error in the item factory and no child, and there is no step to
            // undo, hence the early continue.
            EXPECT_EQ(document->GetItemFactory().GetError(), 2);
            EXPECT_EQ(document->GetChildCount(), 0);
            continue;
        }
        ASSERT_EQ(document->GetChildCount(), 1);
        VqPoint size;
        document->GetChildList()->GetHead()->GetSize(size);
        EXPECT_EQ(size, c.expected);
        // Takes the import back, so each case starts without children and the count of 1 above
        // holds.
        document->GetCommandStack().Undo();
        EXPECT_EQ(document->GetChildCount(), 0);
    }
}

TEST_F(Clipboard, AnswerOneLetsTheDocumentGrowAroundTheItemInTheSameStep) {
    services.hostAnswers[605] = 1;
    document->SetDocumentSize(400, 300);
    // Growth is switched off in both directions first, so the 1s found after the import can only
    // come from the host's answer.
    document->SetAutoGrow(0, 0);
    VqMemoryStream stream;
    VqImportExportProp block;
    block.asked = VqImportExportProp::kImport;
    block.stream = &stream;
    EXPECT_TRUE(document->ImportItem(block));
    EXPECT_EQ(itemCommands.documentSizes, std::vector<int16_t>{30});
    int32_t width = -1;
    int32_t height = -1;
    document->GetDocumentSize(width, height);
    // A size of 0 x 0 means that no size is set any more, which goes together with growth in both
    // directions.
    EXPECT_EQ(VqPoint(width, height), VqPoint(0, 0));
    EXPECT_EQ(document->GrowsHorizontally(), 1);
    EXPECT_EQ(document->GrowsVertically(), 1);
    // A single Undo must restore the size, stop the growth and remove the item, so all of it
    // belongs to one step.
    document->GetCommandStack().Undo();
    document->GetDocumentSize(width, height);
    EXPECT_EQ(VqPoint(width, height), VqPoint(400, 300));
    EXPECT_EQ(document->GrowsHorizontally(), 0);
    EXPECT_EQ(document->GetChildCount(), 0);
}

TEST_F(Clipboard, ANewItemWithoutAPlaceIsCentredInTheFilledPartOfTheWindow) {
    AddFrame({0, 0, 500, 300});
    VqFrameContainer* item = AddFrame({0, 0, 100, 50});
    struct Case {
        VqPoint origin;
        VqPoint expected;
    } cases[] = {
        {{0, 0}, {200, 125}},
        {{5, 40}, {205, 165}},
    };
    for (const Case& c : cases) {
        // The document is 500 x 300 in a 600 x 400 window (each placement lays it out anew).
        document->SetSizeField({500, 300});
        // The centre is worked out in the filled 500 x 300, not in the window: (500 - 100) / 2 =
        // 200 and (300 - 50) / 2 = 125. The window's origin is then added, so 5, 40 gives 205,
        // 165.
        document->GetWindow(1)->SetOrigin(c.origin);
        VqCommandList list;
        // PlaceNewItem puts one command into the caller's list; the location is checked only after
        // the list has run.
        document->PlaceNewItem(item, &list, nullptr);
        ASSERT_EQ(list.GetCount(), 1u);
        EXPECT_EQ(list.GetFirstCommand(true)->GetUndoNameId(), 50);
        list.Do();
        VqPoint location;
        item->GetLocation(location);
        EXPECT_EQ(location, c.expected);
    }
    // A given place is used as it stands, without centring or the window's origin, which is still
    // 5, 40 from the last case.
    const VqPoint given(7, 9);
    VqCommandList list;
    document->PlaceNewItem(item, &list, &given);
    list.Do();
    VqPoint location;
    item->GetLocation(location);
    EXPECT_EQ(location, given);
}

TEST_F(Clipboard, APasteUnderEveryRefusedAllocationLeavesASoundTree) {
    for (int i = 0; i < 2; ++i)
        services.clipboard.OfferForeign(NewFrame({0, 0, 100, 50}), CF_DIB);
    // Refuses the first request, then the second and so on, until a run ends before reaching
    // request n. That last run is a paste with nothing refused, and it ends the loop.
    for (size_t n = 1;; ++n) {
        int answer = -1;
        const RefusedRun run = RunRefusing(n, [&] { answer = document->Paste(); });
        ASSERT_EQ(document->CheckTree(), nullptr) << n;
        // Before the step runs nothing changes; a refusal while the finished step is stacked
        // leaves it done.
        if (run.outOfMemory)
            EXPECT_TRUE(document->GetChildCount() == 0 || document->GetChildCount() == 2) << n;
        else
            EXPECT_EQ(answer, 1) << n;
        // Puts the document back to empty for the next round. RemoveChild hands the item back to
        // the caller, who deletes it, and the command stack is emptied too, so no step from this
        // round is left to undo.
        while (document->GetChildCount() != 0) {
            VqItem* child = document->RemoveChild(document->GetChildList()->GetHead());
            delete child;
        }
        document->GetCommandStack().Reset();
        if (!run.reached)
            break;
    }
}

} // namespace

namespace {

TEST_F(Clipboard, SelectedMainTextMovesIntoANewFrameAsOneUndoStep) {
    VqKitText* main = MainText("hello world");
    Select({main});
    // Characters 6 up to 11 are "world"; the space at 5 stays behind in the main text.
    main->SetSelection(6, 11, 0);
    document->MoveSelectedTextToFrame();

    const std::vector<VqFrameContainer*> frames = Frames();
    ASSERT_EQ(frames.size(), 1u);
    // The new frame becomes the selection, in place of the text that was being edited.
    EXPECT_EQ(document->GetSelection().GetSingleItem(), frames[0]);
    EXPECT_EQ(main->GetAllText(), "hello ");
    VqKitText* moved = nullptr;
    VqItemListIterator it(frames[0]->GetChildList());
    for (VqItem* child = it.First(); child && !moved; child = it.Next())
        moved = dynamic_cast<VqKitText*>(child);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved->GetAllText(), "world");
    // The deletion and the paste carry ids of their own, 3 and 13, but the stack shows 21 for the
    // step that holds them. One Undo therefore removes the frame and restores the text together.
    EXPECT_EQ(textCommands.deletions, std::vector<int16_t>{3});
    EXPECT_EQ(textCommands.scrapPastes, std::vector<int16_t>{13});
    const VqRect bounds = BoundsOf(*frames[0]);
    EXPECT_GE(bounds.left, 8); // one handle's width off the edge
    EXPECT_GE(bounds.top, 8);
    EXPECT_GE(bounds.Width(), 120);
    EXPECT_GE(bounds.Height(), 110);
    ASSERT_NE(Top(), nullptr);
    EXPECT_EQ(Top()->GetUndoNameId(), 21);
    EXPECT_TRUE(WholeViewRedrawn());

    document->GetCommandStack().Undo();
    EXPECT_TRUE(Frames().empty());
    EXPECT_EQ(main->GetAllText(), "hello world");
}

TEST_F(Clipboard, ACaretMakesAnEmptyMinimumFrameAtItsLineAndRemovesNoText) {
    VqKitText* main = MainText("one");
    Select({main});
    main->SetSelection(3, 3, 0); // at the end: the last character's line is measured
    // Measured before the move, while the caret's line is still as the document will find it.
    const VqRect line = main->GetTextRect(2, 3);
    document->MoveSelectedTextToFrame();
    const std::vector<VqFrameContainer*> frames = Frames();
    ASSERT_EQ(frames.size(), 1u);
    const VqRect bounds = BoundsOf(*frames[0]);
    EXPECT_EQ(bounds.Width(), 120);
    EXPECT_GE(bounds.Height(), 110);
    EXPECT_EQ(bounds.left, 8);
    // A line closer than 8 to the top edge is pushed down by 8, not set to 8: a top of 0 gives 8
    // and a top of 5 gives 13. From 8 on the line's own top is used.
    EXPECT_EQ(bounds.top, line.top < 8 ? line.top + 8 : line.top);
    EXPECT_EQ(main->GetAllText(), "one");
    // With no characters selected there is nothing to cut or paste, so neither command may be
    // made, not even an empty one.
    EXPECT_TRUE(textCommands.deletions.empty());
    EXPECT_TRUE(textCommands.scrapPastes.empty());

    // Without a text being edited nothing happens.
    Select({frames[0]});
    document->MoveSelectedTextToFrame();
    EXPECT_EQ(Frames().size(), 1u);
}

TEST_F(Clipboard, TextFilesImportIntoTheMainTextUnlessATextIsBeingEdited) {
    VqKitText* main = MainText("");
    services.sniffedFormat = 8;
    VqMemoryStream stream;
    stream.Write("imported", 8);
    VqImportExportProp block;
    block.asked = VqImportExportProp::kImport;
    block.stream = &stream;

    auto* text = Place(new VqKitText(), {300, 10, 500, 110});
    document->AddChild(text);
    // With another text active the import is refused and the main text stays empty; it does not go
    // there behind the user's back.
    Select({text});
    EXPECT_FALSE(document->ImportItem(block));
    EXPECT_EQ(main->GetAllText(), "");

    Select({document.get()});
    const int32_t children = document->GetChildCount();
    EXPECT_TRUE(document->ImportItem(block));
    EXPECT_EQ(main->GetAllText(), "imported");
    EXPECT_EQ(document->GetChildCount(), children); // no item of its own

    services.sniffedFormat = 17; // a sound becomes an item of its own
    EXPECT_TRUE(document->ImportItem(block));
    EXPECT_EQ(main->GetAllText(), "imported");
}

TEST_F(Clipboard, ACopiedSeparatorPastesIntoTheMainTextAtThePastePosition) {
    VqKitText* main = MainText("text");
    // What a copy of a separator puts on the clipboard: a header and the separator.
    VqItemList copied;
    copied.AddTail(new VqClipboardHeaderItem(0));
    copied.AddTail(Place(new VqSeparator(), {0, 0, 300, 10}));
    // The originals are deleted right after this, before the paste, so the clipboard must work
    // from copies of its own.
    services.clipboard.PutItems(copied);
    copied.DeleteAllItems();

    Select({document.get()});
    ASSERT_EQ(document->Paste(), 1);
    VqSeparator* pasted = nullptr;
    // Looks among the main text's children, not the document's: a separator belongs inside the
    // text, unlike a pasted frame.
    VqItemListIterator it(main->GetChildList());
    for (VqItem* child = it.First(); child && !pasted; child = it.Next())
        pasted = dynamic_cast<VqSeparator*>(child);
    ASSERT_NE(pasted, nullptr);
    EXPECT_EQ(pasted->GetParent(0), main);
    document->GetCommandStack().Undo();
    VqItemListIterator after(main->GetChildList());
    for (VqItem* child = after.First(); child; child = after.Next())
        EXPECT_EQ(dynamic_cast<VqSeparator*>(child), nullptr);
}

} // namespace

namespace {

TEST_F(Clipboard, TheActiveTextCopiesItsSelectedCharactersAndACutDeletesThem) {
    auto* text = Place(new VqKitText(), {300, 10, 500, 110});
    document->AddChild(text);
    text->SetText("abcdef", 6);
    Select({text});
    text->SetSelection(2, 2, 0);
    EXPECT_EQ(document->CopyToClipboard(1), 0); // a caret copies nothing
    EXPECT_EQ(services.clipboard.putCount, 0);

    // Characters 1 up to 3 are "bc", so the cut further down leaves "adef".
    text->SetSelection(1, 3, 0);
    EXPECT_EQ(document->CopyToClipboard(1), 1);
    EXPECT_NE(services.GetPrivateClipboardText(), 0u);
    // The header and one text item, the same shape as a copy of frames has.
    ASSERT_EQ(services.clipboard.Items().GetCount(), 2u);
    auto* copied = dynamic_cast<VqText*>(services.clipboard.Items().GetTail());
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(text->GetAllText(), "abcdef");
    EXPECT_TRUE(textCommands.deletions.empty());

    EXPECT_EQ(document->CopyToClipboard(0), 1);
    EXPECT_EQ(textCommands.deletions, std::vector<int16_t>{3});
    EXPECT_EQ(text->GetAllText(), "adef");
    document->GetCommandStack().Undo();
    EXPECT_EQ(text->GetAllText(), "abcdef");

    // Copying items, and every paste, let the private text go.
    VqFrameContainer* frame = AddFrame({10, 10, 110, 60});
    Select({frame});
    EXPECT_EQ(document->CopyToClipboard(1), 1);
    // Items are now on the clipboard, so characters kept from the earlier text copy must not be
    // found any longer.
    EXPECT_EQ(services.GetPrivateClipboardText(), 0u);
}

TEST_F(Clipboard, LinksInTheMovedTextLeaveTheMainTextAndLinkTheSameCharactersInTheFrame) {
    VqKitText* main = MainText("hello world");
    auto link = std::make_unique<VqTextHyperLink>(main);
    link->Info().Get().kind = 1;
    link->Info().SetData1("target", 6);
    // The link covers 4 up to 9 and the move takes 6 up to 11, so they share 6 up to 9. Counted
    // from the start of the moved text that is 0 up to 3, the range expected of the new link.
    link->SetRange(4, 9); // "o wor": only "wor" moves
    main->AddHyperlink(link.get());
    // Released only after AddHyperlink has returned; from here the main text has the link, and the
    // bare pointer serves to recognise it later.
    VqTextHyperLink* original = link.release();

    Select({main});
    main->SetSelection(6, 11, 0);
    document->MoveSelectedTextToFrame();
    // The links leave first, then the characters.
    ASSERT_EQ(itemCommands.made.size(), 2u);
    EXPECT_EQ(itemCommands.made[0].kind, "removeTextHyperlink");
    EXPECT_EQ(itemCommands.made[0].item, original);
    EXPECT_EQ(itemCommands.made[1].kind, "textDeletion");

    const std::vector<VqFrameContainer*> frames = Frames();
    ASSERT_EQ(frames.size(), 1u);
    VqKitText* moved = nullptr;
    VqItemListIterator it(frames[0]->GetChildList());
    for (VqItem* child = it.First(); child && !moved; child = it.Next())
        moved = dynamic_cast<VqKitText*>(child);
    ASSERT_NE(moved, nullptr);
    VqTList<VqTextHyperLink> found;
    moved->FindHyperlinksInRange(found, 0, 5);
    ASSERT_EQ(found.GetCount(), 1u);
    VqTListIterator<VqTextHyperLink> links(found);
    VqTextHyperLink* made = links.First();
    int32_t start = -1;
    int32_t end = -1;
    made->GetRange(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 3);
    EXPECT_EQ(made->Info().Length1(), 6u);

    VqTList<VqTextHyperLink> left;
    main->FindHyperlinksInRange(left, 0, main->GetTextSize());
    // The whole link leaves the main text, even for the characters "o " that stay there.
    EXPECT_EQ(left.GetCount(), 0u);
    document->GetCommandStack().Undo();
    EXPECT_EQ(main->GetAllText(), "hello world");
    VqTList<VqTextHyperLink> back;
    main->FindHyperlinksInRange(back, 0, main->GetTextSize());
    VqTListIterator<VqTextHyperLink> again(back);
    // Undo must bring back the same link object, not an equal copy, so that pointers to it held
    // elsewhere in the command stack still fit.
    EXPECT_EQ(again.First(), original);
}

TEST_F(Clipboard, CopiesAndDragDataUnderEveryRefusedAllocationLeaveNothingBehind) {
    AddPlaced(*document, new RecordingItem("A", &log), {10, 10, 60, 60});
    RecordingItem* b = AddPlaced(*document, new RecordingItem("B", &log), {100, 10, 160, 60});
    Select({b});
    // Counts both originals. Only B is selected, so a full copy adds one recording and not two.
    const int alive = RecordingItem::liveCount;
    for (size_t n = 1;; ++n) {
        std::unique_ptr<VqStream> stream;
        const RefusedRun run = RunRefusing(n, [&] { stream.reset(document->GetDataStream(2)); });
        EXPECT_EQ(RecordingItem::liveCount, alive) << n;
        // A refusal shows in both ways or in neither: the call raises and there is no stream, or
        // it ends normally with one.
        EXPECT_EQ(run.outOfMemory, stream == nullptr) << n;
        if (!run.reached)
            break;
    }
    for (size_t n = 1;; ++n) {
        int answer = -1;
        const RefusedRun run = RunRefusing(n, [&] { answer = document->CopyToClipboard(1); });
        // The clipboard keeps its clones; nothing else of the copy stays.
        const int held = static_cast<int>(services.clipboard.Items().GetCount());
        // The header is no RecordingItem, so of the items held one is taken off: header and B's
        // clone make 2, which adds 1 to the count. An empty clipboard adds nothing.
        EXPECT_EQ(RecordingItem::liveCount, alive + (held ? held - 1 : 0)) << n;
        if (!run.outOfMemory) {
            EXPECT_EQ(answer, 1) << n;
        }
        if (!run.reached)
            break;
    }
    EXPECT_EQ(document->GetChildCount(), 2);
}

} // namespace

namespace {

TEST_F(Clipboard, PastesAndCopiesShowTheWaitCursorAndPutItBackOnEveryWayOut) {
    VqFrameContainer* frame = AddFrame({10, 10, 110, 60});
    Select({frame});
    // The order matters: the copy fills the clipboard that the paste then reads.
    struct Step {
        const char* name;
        std::function<void()> run;
    } steps[] = {
        {"copy", [&] { document->CopyToClipboard(1); }},
        {"paste", [&] { document->Paste(); }},
        {"failed paste",
         [&] {
             services.clipboard.failOnContents = 1;
             // The exception is caught here, so the loop goes on to its checks, and a depth of 0
             // then shows that the cursor was put back while the exception passed through Paste.
             EXPECT_THROW(document->Paste(), VqClipboardException);
             services.clipboard.failOnContents = 0;
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const int shown = services.waitCursorCount;
        step.run();
        // One showing for each call, counted from the value before it; the depth checks that it
        // was ended as well as begun.
        EXPECT_EQ(services.waitCursorCount, shown + 1);
        EXPECT_EQ(services.waitCursorDepth, 0);
    }
}

} // namespace

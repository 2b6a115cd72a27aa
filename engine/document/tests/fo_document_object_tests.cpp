// The engine document as an object: its fields and main text, the open-document list, the host
// link, its file fields and archive passes, hit testing, the move tracker and the tree rules.
#include "archive_bytes.h"
#include "fake_engine_services.h"
#include "fo_document.h"
#include "kit_test_environment.h"
#include "vq_color_attributes.h"
#include "vq_container_attributes.h"
#include "vq_doc_instance.h"
#include "vq_document_defaults.h"
#include "vq_exception.h"
#include "vq_fo_item_factory.h"
#include "vq_frame_container.h"
#include "vq_geometry.h"
#include "vq_item_attributes.h"
#include "vq_item_event.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "fake_xrt_item.h"
#include "text_defaults_record.h"
#include "vq_command_stack.h"
#include "vq_container_style.h"
#include "vq_item_edit_commands.h"
#include "vq_property_request.h"
#include "vq_selection.h"
#include "vq_tracker.h"
#include "vq_typing_command.h"
#include "refused_heap.h"

#include <windows.h>
#undef GetClassInfo

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

constexpr int kWidth = 400;
constexpr int kHeight = 300;

// The engine document with its style reports and size recalculations counted, and the view
// calls of the layout and painting made quiet (the window here is a bare popup).
class CountingDocument : public foDocument {
public:
    using foDocument::foDocument;
    int32_t SendStyleInfo(VqItem* item, int32_t force) override {
        styleReports.push_back({item, force});
        return 0;
    }
    // The count replaces the real work, so the fixture's document does not change its size through
    // this call. The size rules need a plain foDocument, as the Layout fixture uses.
    void RecalculateSize() override { ++recalculations; }
    void NotifyExclusionItemChanged(VqItem* item, int32_t kind, int32_t argument,
                                    const VqRect* rect) override {
        // Recorded first and then passed on, so the real exclusion handling still runs and a
        // notice is kept even if that handling sends further ones.
        exclusionNotices.push_back({item, kind});
        foDocument::NotifyExclusionItemChanged(item, kind, argument, rect);
    }
    std::vector<std::pair<VqItem*, int32_t>> exclusionNotices;
    void InvalidateView(int32_t) override {}
    void ScrollTo(int32_t, int32_t, int32_t) override { ++scrolls; }
    void ScrollTextIntoView(int32_t, int32_t, int32_t) override {}
    uint32_t GetBackgroundColor(int32_t) override { return 0xFFFFFF; }
    void GetLayoutSize(int32_t& width, int32_t& height) override {
        width = kWidth;
        height = kHeight;
    }
    void GetViewSize(int32_t& width, int32_t& height) override {
        width = kWidth;
        height = kHeight;
    }
    std::vector<std::pair<VqItem*, int32_t>> styleReports;
    int recalculations = 0;
    int scrolls = 0;
};

// Whether the text's caret shows (the kit answers 5 for a hidden caret).
bool CaretShown(VqKitText& text) {
    const int16_t state = text.GetCaretState();
    return state != 0 && state != 5;
}

// A real engine document on a window under the null driver, with its handle, its main text's
// kit object and the services' recording callback.
class FoDocumentTest : public ::testing::Test {
protected:
    // A window class stays registered for the life of the process, so registering it again for a
    // later test fails. That result is not used: CreateWindowExA finds the class from the first
    // test by its name.
    FoDocumentTest() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "FoDocumentObjectTest";
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, wc.lpszClassName, "doc", WS_POPUP, 0, 0, kWidth, kHeight, nullptr,
                               nullptr, wc.hInstance, nullptr);
        document = MakeDocument();
    }
    ~FoDocumentTest() override {
        // The document goes before its window. Left to the member destructors it would outlive the
        // window, because those run after this body.
        document.reset();
        DestroyWindow(hwnd);
    }

    // Builds the document and binds it in both directions: handle.document points to it, and it
    // gets the address of the handle, which lets its events reach the host callback. counting is a
    // second, non-owning pointer to the same object, so it dangles once document is reset.
    std::unique_ptr<CountingDocument> MakeDocument() {
        VqWindow view(hwnd);
        view.SetBounds({0, 0, kWidth, kHeight});
        auto made = std::make_unique<CountingDocument>(view, 96, 96);
        counting = made.get();
        handle.document = made.get();
        made->SetDocumentDefaults(&handle);
        VqKitText* main = made->GetMainText();
        main->CreateTextObject(reinterpret_cast<intptr_t>(hwnd), 0, 1, 0, 0, 0);
        return made;
    }

    // Gives the same bounds in three forms that have to agree: {10, 10, 60, 60} becomes
    // translation (10, 10), size 50 x 50 and the rectangle itself. The returned pointer is
    // borrowed, as the document has the frame from AddChild on, and AddChild also makes it the
    // only selected item.
    VqFrameContainer* AddFrame(const VqRect& bounds) {
        auto* frame = new VqFrameContainer();
        frame->SetTranslation({bounds.left, bounds.top});
        frame->SetSizeField({bounds.Width(), bounds.Height()});
        frame->AdoptGeometry(new VqGeometry(bounds));
        frame->SetAttribute(new VqCaptionPositionAttribute(3));
        document->AddChild(frame);
        return frame;
    }

    // Declared before the document so that the text kit and the services exist when it is made and
    // are still there when it is destroyed.
    KitTestEnvironment kit;
    FakeEngineServices services;
    foDocumentDefaults handle;
    HWND hwnd = nullptr;
    CountingDocument* counting = nullptr;
    std::unique_ptr<foDocument> document;
};

// The bytes foDocument::SerializeFields adds after the item's fields.
Bytes OwnFieldBytes(foDocument& document) {
    // The own part is found by subtraction: the whole record is written, then the qualified call,
    // which bypasses the override, writes the inherited part alone, and its length is cut off the
    // front. This needs foDocument to write the inherited fields first.
    const Bytes all = WriteBytes([&](VqArchive& a) { document.SerializeFields(a, 0); });
    const Bytes base =
        WriteBytes([&](VqArchive& a) { document.VqDocument::SerializeFields(a, 0); });
    EXPECT_GE(all.size(), base.size());
    return Bytes(all.begin() + static_cast<std::ptrdiff_t>(base.size()), all.end());
}

// Reads the document's fields from the item's fields as written now followed by own.
void ReadOwnFields(foDocument& document, const Bytes& own) {
    // The inherited part comes from the same document, so reading it puts the same values back and
    // what a test sees comes from own.
    Bytes bytes = WriteBytes([&](VqArchive& a) { document.VqDocument::SerializeFields(a, 0); });
    bytes.insert(bytes.end(), own.begin(), own.end());
    ReadBytes(bytes, [&](VqArchive& a) { document.SerializeFields(a, 0); });
}

TEST_F(FoDocumentTest, ANewDocumentHasItsDefaultsAndAnEmptyMainText) {
    int32_t l, t, r, b;
    document->GetMargins(l, t, r, b);
    EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{2, 2, 2, 2}));
    int32_t w = -1, h = -1;
    // The return value tells whether a size is set: 0 for a new document, 1 once SetDocumentSize
    // has given one.
    EXPECT_EQ(document->GetDocumentSize(w, h), 0);
    EXPECT_EQ(document->GrowsHorizontally(), 1);
    EXPECT_EQ(document->GrowsVertically(), 1);
    EXPECT_EQ(document->GetFlags(), 0x40u);
    ASSERT_NE(document->GetMainText(), nullptr);
    // The main text has the document as its parent and yet is no child: GetChildCount leaves it
    // out, while CopyChildList puts it at the end of its list.
    EXPECT_EQ(document->GetMainText()->GetParent(0), document.get());
    EXPECT_EQ(document->GetChildCount(), 0);
    EXPECT_TRUE(document->IsEmpty());
    EXPECT_EQ(document->GetBackgroundImageObject(), nullptr);
    EXPECT_EQ(document->GetCurrentPrintJob(), nullptr);
    uint16_t a, two, bflag;
    document->GetStoredValues(a, two, bflag);
    EXPECT_EQ((std::vector<int>{a, two, bflag}), (std::vector<int>{0, 1, 1}));
    // The new selection holds the main text.
    EXPECT_EQ(document->GetSelection().GetFirst(), document->GetMainText());
    EXPECT_EQ(document->GetSelectionProxy(), document->GetMainText());

    document->GetMainText()->SetText("x", 1);
    EXPECT_FALSE(document->IsEmpty());
}

TEST_F(FoDocumentTest, DocumentsJoinTheOpenListAndLeaveItWhenDestroyed) {
    EXPECT_EQ(services.HandleFromWindow(hwnd, 0), &handle);
    EXPECT_EQ(services.GetOpenDocuments().GetCount(), 1u);
    {
        std::unique_ptr<VqObject> clone(document->Clone());
        EXPECT_EQ(services.GetOpenDocuments().GetCount(), 2u);
        auto* copy = dynamic_cast<foDocument*>(clone.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy->GetMainText(), nullptr);
        EXPECT_NE(copy->GetMainText(), document->GetMainText());
        // The copy has no handle: the window's lookup still finds the original.
        EXPECT_EQ(services.HandleFromWindow(hwnd, 0), &handle);
    }
    EXPECT_EQ(services.GetOpenDocuments().GetCount(), 1u);
    // Counted after the clone and its text are gone, so the drop by one further down is the
    // original's main text alone.
    const int32_t texts = VqKitText::LiveCount();
    document.reset();
    EXPECT_EQ(VqKitText::LiveCount(), texts - 1);
    EXPECT_EQ(services.GetOpenDocuments().GetCount(), 0u);
    // The second argument decides what a failed lookup does: 0 answers null, 1 throws.
    // GetDocumentDefaults takes the same kind of argument.
    EXPECT_EQ(services.HandleFromWindow(hwnd, 0), nullptr);
    EXPECT_THROW(services.HandleFromWindow(hwnd, 1), VqException);
}

TEST_F(FoDocumentTest, ACloneKeepsTheStoredValuesAndNothingElseOfItsFields) {
    document->SetStoredValues(1, 3, 0);
    document->SetDocumentSize(500, 300);
    // Size and flags are changed only to show that they do not travel: the clone has no set size
    // and just the 0x40 of a new document.
    document->SetFlags(document->GetFlags() | foDocument::kInteractive);
    std::unique_ptr<foDocument> copy(static_cast<foDocument*>(document->Clone()));
    uint16_t a, two, b;
    copy->GetStoredValues(a, two, b);
    EXPECT_EQ((std::vector<int>{a, two, b}), (std::vector<int>{1, 3, 0}));
    int32_t w, h;
    EXPECT_EQ(copy->GetDocumentSize(w, h), 0);
    EXPECT_EQ(copy->GetFlags(), 0x40u);
    EXPECT_EQ(copy->GetDocumentDefaults(0), nullptr);
    EXPECT_THROW(copy->GetDocumentDefaults(1), VqNullObject);
}

TEST_F(FoDocumentTest, HostEventsGoOutOnlyWithACallbackAndAHandle) {
    services.hostAnswers[603] = 7;
    EXPECT_EQ(document->NotifyHost(603, nullptr), 7);
    ASSERT_EQ(services.CountHostEvents(603), 1u);
    EXPECT_EQ(services.HostEventsOf(603)[0].handle, &handle);

    // NotifyHost needs both a callback and a handle. Without the callback it answers 0 instead of
    // the 7 arranged above, and the fake's count stays at 1.
    services.SetCallback(nullptr);
    EXPECT_EQ(document->NotifyHost(603, nullptr), 0);
    EXPECT_EQ(services.CountHostEvents(603), 1u);

    services.SetCallback([](foDocumentDefaults*, uint32_t, void*) -> int32_t { return 0; });
    document->SetDocumentDefaults(nullptr);
    EXPECT_EQ(document->NotifyHost(603, nullptr), 0);
    EXPECT_EQ(services.CountHostEvents(603), 0u + 1u);
}

// The engine's factory asks the host through the handle: a document without one has none to
// give, and one made while it has one is bound to it.
TEST_F(FoDocumentTest, TheItemFactoryNeedsTheDocumentsHandle) {
    foDocument loose(96, 96);
    EXPECT_THROW(loose.GetItemFactory(), VqNullObject);
    EXPECT_THROW(loose.GetItemFactory(), VqNullObject); // nothing half-made was kept
    loose.SetDocumentDefaults(&handle);
    auto* made = dynamic_cast<VqFoItemFactory*>(&loose.GetItemFactory());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetDocumentHandle(), &handle);
    loose.SetDocumentDefaults(nullptr);
}

TEST_F(FoDocumentTest, AHostThatDeletesTheDocumentDuringAnEventIsSurvived) {
    // The handler runs inside OnItemsDragged and destroys the object whose method is still on the
    // stack, so that method must not touch a member after NotifyHost returns unless it knows that
    // the document still exists. unique_ptr::reset clears the pointer before deleting, so an event
    // sent during destruction finds document null.
    services.onHost = [&](uint16_t event, void*) {
        if (event == 604)
            document.reset();
    };
    foDocument* raw = document.get();
    raw->OnItemsDragged();
    EXPECT_EQ(document, nullptr);
    EXPECT_EQ(services.CountHostEvents(604), 1u);
    EXPECT_EQ(services.GetOpenDocuments().GetCount(), 0u);
}

TEST_F(FoDocumentTest, SetCursorShowsTheEngineCursorOnlyWithAWindow) {
    document->SetCursor(3);
    EXPECT_EQ(services.cursorRequests, (std::vector<int16_t>{3}));
    foDocument windowless(96, 96);
    windowless.SetCursor(4);
    EXPECT_EQ(services.cursorRequests.size(), 1u);
}

TEST_F(FoDocumentTest, AddedChildrenAreSelectedAloneAndListedBeforeTheMainText) {
    VqFrameContainer* frame = AddFrame({10, 10, 100, 100});
    EXPECT_EQ(document->GetSelection().GetSingleItem(), frame);
    EXPECT_EQ(document->GetActiveText(), nullptr);
    std::unique_ptr<VqItemList> list(document->CopyChildList());
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->GetHead(), frame);
    EXPECT_EQ(list->GetTail(), document->GetMainText());
    EXPECT_FALSE(document->IsEmpty());

    document->GetSelection().Select(document->GetMainText(), 0);
    EXPECT_EQ(document->GetActiveText(), document->GetMainText());
}

TEST_F(FoDocumentTest, HiddenMainTextCountsAsAHiddenDescendantAndIsShownAgain) {
    EXPECT_EQ(document->HasHiddenDescendants(), 0);
    VqFrameContainer* frame = AddFrame({10, 10, 60, 60});
    frame->SetHidden(1);
    EXPECT_EQ(document->HasHiddenDescendants(), 1);
    // ShowChildren puts the items it made visible into this list: the frame was the only hidden
    // one, so the count is 1.
    VqItemList shown;
    document->ShowChildren(&shown);
    EXPECT_EQ(document->HasHiddenDescendants(), 0);
    EXPECT_EQ(shown.GetCount(), 1u);
    // The main text itself is no child: hidden, it counts, and showing children leaves it.
    document->GetMainText()->SetHidden(1);
    EXPECT_EQ(document->HasHiddenDescendants(), 1);
}

TEST_F(FoDocumentTest, ReadOnlyFollowsTheAttributeAndTheHandlesEditState) {
    EXPECT_EQ(document->IsReadOnly(), 0);
    // Either cause is enough by itself: first the handle's edit state without the attribute, then
    // the attribute with the edit state back at 0.
    handle.editingOff = 1;
    EXPECT_EQ(document->IsReadOnly(), 1);
    handle.editingOff = 0;
    document->SetAttribute(new VqReadOnlyAttribute());
    EXPECT_EQ(document->IsReadOnly(), 1);
}

TEST_F(FoDocumentTest, AutoPlayNeedsTheHandlesStreamFlags) {
    EXPECT_EQ(document->AllowsAutoPlay(), 1);
    handle.streamFlags = 0;
    EXPECT_EQ(document->AllowsAutoPlay(), 0);
    document->SetDocumentDefaults(nullptr);
    // Set again so that the second 0 can only come from the missing handle and not from the flags.
    handle.streamFlags = 1;
    EXPECT_EQ(document->AllowsAutoPlay(), 0);
}

TEST_F(FoDocumentTest, HitTestingOutsideTheDocumentAnswersNull) {
    document->SetSize({200, 150}, 0, 0);
    // The text is made larger than the document, 300 x 250 against 200 x 150. The points {50, 152}
    // and {202, 50} lie inside the text but outside the document, so the null answers show that
    // the document's own size is checked as well.
    document->GetMainText()->SetBounds({0, 0, 300, 250}, 0, 0);
    EXPECT_EQ(document->HitTest({50, 50}), document->GetMainText());
    EXPECT_EQ(document->HitTest({50, 152}), nullptr);
    EXPECT_EQ(document->HitTest({202, 50}), nullptr);
    VqFrameContainer* frame = AddFrame({10, 10, 60, 60});
    EXPECT_EQ(document->HitTest({20, 20}), frame);
}

TEST_F(FoDocumentTest, TheMoveTrackerNeedsASelectedItemUnderThePointAndAnEditableDocument) {
    // Each refusal has one reason. {100, 100} misses the frame, which is selected since AddFrame;
    // then the point is right but the selection is elsewhere; last the frame is selected again, so
    // that only the read-only attribute can explain the null.
    VqFrameContainer* frame = AddFrame({10, 10, 60, 60});
    VqWindow* window = document->GetWindow(1);
    std::unique_ptr<VqTracker> none(document->NewResizeTracker(window, {100, 100}));
    EXPECT_EQ(none, nullptr);
    std::unique_ptr<VqTracker> move(document->NewResizeTracker(window, {20, 20}));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(services.movedItems, (std::vector<VqItem*>{frame}));
    document->GetSelection().Select(document->GetMainText(), 0);
    std::unique_ptr<VqTracker> unselected(document->NewResizeTracker(window, {20, 20}));
    EXPECT_EQ(unselected, nullptr);
    document->GetSelection().Select(frame, 0);
    document->SetAttribute(new VqReadOnlyAttribute());
    std::unique_ptr<VqTracker> readOnly(document->NewResizeTracker(window, {20, 20}));
    EXPECT_EQ(readOnly, nullptr);
}

TEST_F(FoDocumentTest, DraggingItemsTellsTheHost) {
    document->OnItemsDragged();
    EXPECT_EQ(services.CountHostEvents(604), 1u);
    EXPECT_EQ(services.HostEventsOf(604)[0].data, nullptr);
}

// ---- File fields ----

TEST_F(FoDocumentTest, EqualMarginsAreWrittenOnce) {
    // The default document: margins 2, growth on, stored values 0, 1, 1.
    EXPECT_EQ(OwnFieldBytes(*document), Hex("98 1B 22"));
    // Just the last byte differs from the default record, yet all four margins go from 2 to 5:
    // equal margins share one stored value.
    ReadOwnFields(*document, Hex("98 1B 3D"));
    int32_t l, t, r, b;
    document->GetMargins(l, t, r, b);
    EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{5, 5, 5, 5}));
    EXPECT_EQ(OwnFieldBytes(*document), Hex("98 1B 3D"));
}

TEST_F(FoDocumentTest, ASetSizeIsWrittenAndSuppressesTheLimits) {
    document->SetDocumentSize(500, 300);
    EXPECT_EQ(OwnFieldBytes(*document), Hex("99 1B A4 23 9C 15 22"));
    // Read: set 500 x 300, maximum 600 x 400, minimum 100 x 100, margins 2; written back the
    // set size alone stands.
    ReadOwnFields(*document, Hex("9F 1B A4 23 9C 15 A8 2A A0 1C 94 07 94 07 22"));
    EXPECT_EQ(OwnFieldBytes(*document), Hex("99 1B A4 23 9C 15 22"));
}

TEST_F(FoDocumentTest, UnequalMarginsLinkColoursAndStoredValuesRoundTrip) {
    // Margins 1, 2, 3, 4; stored A set, B clear, two bits 2; growth only vertical.
    ReadOwnFields(*document, Hex("D0 14 19 22 2B 34"));
    int32_t l, t, r, b;
    document->GetMargins(l, t, r, b);
    EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{1, 2, 3, 4}));
    uint16_t a, two, bflag;
    document->GetStoredValues(a, two, bflag);
    EXPECT_EQ((std::vector<int>{a, two, bflag}), (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(document->GrowsHorizontally(), 0);
    EXPECT_EQ(document->GrowsVertically(), 1);

    document->SetAttribute(new VqHyperlinkColorAttribute(0x10, 0x20, 0x30));
    document->SetAttribute(new VqHyperLinkVisitedColorAttribute(0x40, 0x50, 0x60));
    const Bytes written = OwnFieldBytes(*document);
    // ReadOwnFields takes the inherited part from other itself, so the two link colours can only
    // reach it through the bytes in written. Comparing the bytes written afterwards also covers
    // the margins, stored values and growth taken from the record above.
    foDocument other(96, 96);
    ReadOwnFields(other, written);
    EXPECT_EQ(OwnFieldBytes(other), written);
    EXPECT_EQ(other.GetHyperlinkColor(), document->GetHyperlinkColor());
    EXPECT_EQ(other.GetVisitedHyperlinkColor(), document->GetVisitedHyperlinkColor());
    EXPECT_EQ(other.HasHyperlinkColor(), 1);
}

TEST_F(FoDocumentTest, OldArchiveVersionsAlwaysGrow) {
    struct Case {
        uint16_t version;
        int grows;
    };
    // The growth bits are clear in each record, so any growth comes from the version alone. The
    // range is tested with both neighbours: 131 and 135 follow the bits and do not grow, 132 to
    // 134 grow regardless.
    for (const Case& c : {Case{131, 0}, Case{132, 1}, Case{133, 1}, Case{134, 1}, Case{135, 0}}) {
        foDocument other(96, 96);
        other.SetStoredVersion(c.version);
        // Growth bits clear.
        ReadOwnFields(other, Hex("98 03 22"));
        EXPECT_EQ(other.GrowsHorizontally(), c.grows) << c.version;
        EXPECT_EQ(other.GrowsVertically(), c.grows) << c.version;
    }
}

// ---- Whole documents ----

TEST_F(FoDocumentTest, ADocumentWithItsMainTextAndAFrameRoundTrips) {
    document->GetMainText()->SetText("Hello", 5);
    AddFrame({10, 10, 60, 60});
    document->SetDocumentSize(500, 300);
    VqDocInstance instance;
    VqMemoryStream stream;
    instance.WriteDocument(*document, stream, 0);
    const Bytes bytes = Contents(stream);

    VqMemoryStream in;
    Fill(in, bytes);
    std::unique_ptr<VqObject> read;
    try {
        read.reset(instance.ReadFromStream(in, nullptr));
    } catch (const VqException& e) {
        FAIL() << typeid(e).name();
    }
    auto* copy = dynamic_cast<foDocument*>(read.get());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->GetMainText(), nullptr);
    EXPECT_EQ(copy->GetMainText()->GetParent(0), copy);
    EXPECT_EQ(copy->GetChildCount(), 1);
    // AddFrame left the frame selected in the written document, but the copy starts with its main
    // text selected: the selection is not taken over.
    EXPECT_EQ(copy->GetSelection().GetSingleItem(), copy->GetMainText());
    EXPECT_EQ(copy->GetFlags() & foDocument::kArchivePass, 0u);
    int32_t w, h;
    EXPECT_EQ(copy->GetDocumentSize(w, h), 1);
    EXPECT_EQ(w, 500);
    EXPECT_EQ(h, 300);
    EXPECT_FALSE(copy->IsModified());

    // Writing the copy and comparing bytes catches a loss in fields that no line above names. It
    // works although the original is a CountingDocument, since that class adds no class record and
    // is written as a plain foDocument.
    VqMemoryStream again;
    instance.WriteDocument(*copy, again, 0);
    EXPECT_EQ(Contents(again), bytes);
    EXPECT_EQ(services.waitCursorDepth, 0);
    EXPECT_GT(services.waitCursorCount, 0);
}

TEST_F(FoDocumentTest, EveryDamagedByteOfADocumentFailsCleanly) {
    document->GetMainText()->SetText("Hello", 5);
    AddFrame({10, 10, 60, 60});
    VqDocInstance instance;
    VqMemoryStream stream;
    instance.WriteDocument(*document, stream, 0);
    const Bytes bytes = Contents(stream);
    const int32_t texts = VqKitText::LiveCount();
    // Tries each byte from index 12 on with 0x00, 0xFF and its own value with the lowest bit
    // flipped, for example 0x41 as 0x40. Where the byte already is 0x00 or 0xFF, one of the three
    // leaves the data as it was, so a successful read is an allowed outcome too.
    for (size_t i = 12; i < bytes.size(); ++i) {
        for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF), uint8_t(bytes[i] ^ 0x01)}) {
            Bytes damaged = bytes;
            damaged[i] = value;
            VqMemoryStream in;
            Fill(in, damaged);
            std::unique_ptr<VqObject> read;
            try {
                read.reset(instance.ReadFromStream(in, nullptr));
            } catch (const VqException&) {
            }
            if (auto* copy = dynamic_cast<foDocument*>(read.get())) {
                EXPECT_NE(copy->GetMainText(), nullptr) << i;
            }
            // Released before counting, so that the document and text still alive are the
            // fixture's own: a failed or partial read must give back each text and each entry in
            // the open list.
            read.reset();
            EXPECT_EQ(VqKitText::LiveCount(), texts) << "byte " << i;
            EXPECT_EQ(services.GetOpenDocuments().GetCount(), 1u) << "byte " << i;
        }
    }
}

// ---- Input, exclusive state and guards ----

using FoDocumentInputTest = FoDocumentTest;

TEST_F(FoDocumentInputTest, PageKeysGoToTheMainTextAndOtherKeysToTheItem) {
    struct Case {
        uintptr_t key;
        int32_t handled;
    };
    for (const Case& c : {Case{33, 1}, Case{34, 1}, Case{35, 1}, Case{36, 1}, Case{65, 0}}) {
        VqItemEvent key(256, document->GetWindow(0), c.key, 0);
        document->HandleEvent(key, 1);
        EXPECT_EQ(key.handled, c.handled) << c.key;
    }
}

TEST_F(FoDocumentInputTest, APressIsTakenAndRunsTheTrackerOnlyOnTheWayBack) {
    AddFrame({10, 10, 60, 60});
    services.trackerLog.clear();
    // The second argument of HandleEvent is the pass: 0 on the way down, 1 at the item, 2 on the
    // way back up. Pass 0 leaves the press alone, pass 1 marks it handled without starting
    // anything, and pass 2 starts the move tracker, as the point lies in the selected frame.
    VqItemEvent capture(513, document->GetWindow(0), 0, MAKELPARAM(20, 20));
    document->HandleEvent(capture, 0);
    EXPECT_EQ(capture.handled, 0);
    VqItemEvent target(513, document->GetWindow(0), 0, MAKELPARAM(20, 20));
    document->HandleEvent(target, 1);
    EXPECT_EQ(target.handled, 1);
    // The streamed text is evaluated only when the check fails, so front() is not called on the
    // empty list that is expected.
    EXPECT_TRUE(services.trackerLog.empty()) << services.trackerLog.front();
    VqItemEvent bubble(513, document->GetWindow(0), 0, MAKELPARAM(20, 20));
    document->HandleEvent(bubble, 2);
    EXPECT_EQ(bubble.handled, 1);
    ASSERT_FALSE(services.trackerLog.empty());
    EXPECT_EQ(services.trackerLog.front(), "foItemMoveTracker 1");
}

TEST_F(FoDocumentInputTest, LayoutNoticesRecalculateTheSize) {
    const int before = counting->recalculations;
    VqItemEvent event(1026, nullptr, 0, 0);
    document->HandleEvent(event, 1);
    EXPECT_EQ(event.handled, 1);
    VqItemEvent notice(1026, nullptr, 0, 0);
    document->HandleNotification(notice, 1);
    EXPECT_EQ(counting->recalculations, before + 2);
}

TEST_F(FoDocumentInputTest, BecomingExclusiveReportsTheStyleAndWakesTheActiveText) {
    VqKitText* main = document->GetMainText();
    ASSERT_EQ(document->GetActiveText(), main);
    document->AcquireExclusive();
    ASSERT_EQ(counting->styleReports.size(), 1u);
    EXPECT_EQ(counting->styleReports[0], std::make_pair(static_cast<VqItem*>(main), 1));
    EXPECT_TRUE(CaretShown(*main));
    document->ReleaseExclusive();
    EXPECT_FALSE(CaretShown(*main));

    // Browse mode: no caret.
    handle.editingOff = 1;
    services.windowHandle = &handle;
    document->AcquireExclusive();
    EXPECT_FALSE(CaretShown(*main));
    document->ReleaseExclusive();
    services.windowHandle = nullptr;
}

TEST_F(FoDocumentInputTest, HideCaretJanitorHidesAndRestoresTheCaret) {
    VqKitText* main = document->GetMainText();
    main->ShowCaret(1);
    ASSERT_TRUE(CaretShown(*main));
    {
        HideCaretJanitor hide(document.get());
        EXPECT_FALSE(CaretShown(*main));
    }
    EXPECT_TRUE(CaretShown(*main));
    // The janitor restores the state it found rather than simply showing the caret: hidden before,
    // it stays hidden after. A null document is accepted as well.
    main->ShowCaret(0);
    { HideCaretJanitor hide(document.get()); }
    EXPECT_FALSE(CaretShown(*main));
    HideCaretJanitor none(nullptr);
}

// A typing command cut off from any text: it takes every key and does nothing with it, and only
// the end of a typing run leaves a trace, in ended.
class EndCountingTyping : public VqTypingCommand {
public:
    EndCountingTyping() : VqTypingCommand(12) {}
    bool CanAppendKey(char) override { return true; }
    void AppendKey(char) override {}
    void EndTypingRun() override { ++ended; }
    void DetachFromText() override {}
    int ended = 0;
};

TEST_F(FoDocumentTest, MarkingSavedEndsTheTypingRunOnTop) {
    // The command stack holds the command after ExecuteCommand. The raw pointer is usable while it
    // stays there, which the check of the top command confirms.
    auto* typing = new EndCountingTyping();
    document->ExecuteCommand(typing);
    ASSERT_EQ(document->GetCommandStack().GetTopCommand(1), typing);
    EXPECT_TRUE(document->IsModified());
    document->MarkSaved();
    EXPECT_EQ(typing->ended, 1);
    EXPECT_FALSE(document->IsModified());
}

TEST_F(FoDocumentTest, TheDocumentAnswersItsKindAndPassesFinishedRequestsToTheMainText) {
    EXPECT_EQ(document->GetRequestMask(0), 0x2000000);
    // A survey: the main text (kind 1 for the main text) answers it after the document.
    int32_t kinds = 0;
    PropertyRequest request;
    // A field mask of 0 makes the request a survey: data points to a word that collects the kinds
    // of the answering items. Only the bit of value 1 is tested, so others may be set.
    request.fieldMask = 0;
    request.data = &kinds;
    document->EndRequest(request);
    EXPECT_EQ(request.answered, 1);
    EXPECT_EQ(kinds & 1, 1);
}

TEST_F(FoDocumentTest, ReorderingItemsOfTheDocumentTellsTheExclusionAreas) {
    VqFrameContainer* back = AddFrame({10, 10, 60, 60});
    VqFrameContainer* front = AddFrame({20, 20, 70, 70});
    counting->exclusionNotices.clear();
    VqItemList moved;
    moved.AddTail(back);
    VqZOrderCommand command(document.get(), &moved, 1, 33);
    // Keeps the items of the kind 3 notices in the order they came. Do names back and then front,
    // Undo the reverse, so the order is part of what is checked.
    auto reorders = [&] {
        std::vector<VqItem*> items;
        for (const auto& [item, kind] : counting->exclusionNotices) {
            if (kind == 3)
                items.push_back(item);
        }
        return items;
    };
    command.Do();
    EXPECT_EQ(reorders(), (std::vector<VqItem*>{back, front}));
    counting->exclusionNotices.clear();
    command.Undo();
    EXPECT_EQ(reorders(), (std::vector<VqItem*>{front, back}));
}

TEST_F(FoDocumentTest, ARequestForMediaGoesToTheFirstMediaItemOnly) {
    VqFrameContainer* frame = AddFrame({10, 10, 200, 200});
    // A frame that is no media item comes first, so the search has to pass it over. The second
    // request starts at the main text, finds no media and stays unanswered.
    frame->AddChild(new VqFrameContainer());
    frame->AddChild(new FakeXrtItem());
    frame->AddChild(new FakeXrtItem());
    int32_t kinds = 0;
    PropertyRequest survey;
    survey.fieldMask = 0;
    survey.data = &kinds;
    document->ApplyRequestToFirstMediaItem(frame, survey);
    EXPECT_EQ(survey.answered, 1);
    PropertyRequest none;
    none.fieldMask = 0;
    document->ApplyRequestToFirstMediaItem(document->GetMainText(), none);
    EXPECT_EQ(none.answered, 0);
}

TEST_F(FoDocumentTest, TheChildIteratorSkipsHiddenItems) {
    VqFrameContainer* shown = AddFrame({10, 10, 60, 60});
    AddFrame({20, 20, 70, 70})->SetHidden(1);
    std::unique_ptr<VqItemIterator> it(document->NewVisOrderIterator(document.get()));
    std::vector<VqItem*> seen;
    for (VqItem* item = it->First(); item; item = it->Next())
        seen.push_back(item);
    EXPECT_EQ(seen, (std::vector<VqItem*>{shown}));
}

TEST_F(FoDocumentTest, TheKitRecordValueIsPassedOnForANewMainText) {
    int32_t first = -1, second = -1;
    document->GetTextObjectParameters(first, second);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    foDocument windowless(96, 96);
    windowless.GetTextObjectParameters(first, second);
    EXPECT_EQ(second, 0);
}

TEST_F(FoDocumentTest, ConstructionWithEveryAllocationRefusedLeavesNothingBehind) {
    const int32_t texts = VqKitText::LiveCount();
    const size_t open = services.GetOpenDocuments().GetCount();
    VqWindow view(hwnd);
    view.SetBounds({0, 0, kWidth, kHeight});
    // Run n refuses the n-th allocation, so the loop walks through the allocations made for the
    // document and its clone until a run finishes without reaching n. The counts are checked
    // before the break, which covers that last, complete run as well.
    for (size_t n = 1;; ++n) {
        const RefusedRun run = RunRefusing(n, [&] {
            foDocument made(view, 96, 96);
            std::unique_ptr<VqObject> clone(made.Clone());
        });
        EXPECT_EQ(VqKitText::LiveCount(), texts) << n;
        EXPECT_EQ(services.GetOpenDocuments().GetCount(), open) << n;
        if (!run.reached)
            break;
        EXPECT_TRUE(run.outOfMemory) << n;
    }
}

} // namespace

namespace {

// ---- The engine record's parts in the services ----

TEST(EngineRecordServices, StyleRecordsAreKeptOnlyWhenTheyChange) {
    FakeEngineServices services;
    ContainerStyle style{};
    // All zero at first: an all-zero record equals the kept one.
    EXPECT_EQ(services.SetLastFrameStyle(style), 1);
    style.backColor = 0x123456;
    // The answer is 1 when the record equals the kept one and 0 when it differs and is stored, so
    // this call gives 0 and its repetition 1.
    EXPECT_EQ(services.SetLastFrameStyle(style), 0);
    EXPECT_EQ(services.SetLastFrameStyle(style), 1);
    // The three records are kept apart.
    EXPECT_EQ(services.SetLastSeparatorStyle(style), 0);
    TextDefaultsRecord text;
    // Clearing the raw bytes gives an all-zero record, padding included; one changed byte is
    // enough below to make it a different one.
    std::memset(static_cast<void*>(&text), 0, sizeof(text));
    EXPECT_EQ(services.SetLastTextStyle(text), 1);
    reinterpret_cast<uint8_t*>(&text)[163] = 1;
    EXPECT_EQ(services.SetLastTextStyle(text), 0);
    EXPECT_EQ(services.SetLastTextStyle(text), 1);
}

TEST(EngineRecordServices, TheDefaultCursorTableSharesTheCrossAndTheArrow) {
    FakeEngineServices services;
    // The qualified call goes past any override in the fake to the engine's own table. LoadCursorA
    // with a null instance returns a shared system cursor, the same handle each time, so handles
    // can be compared.
    auto cursor = [&](int16_t index) { return services.VqEngineServices::GetEngineCursor(index); };
    EXPECT_EQ(cursor(1), LoadCursorA(nullptr, IDC_ARROW));
    EXPECT_EQ(cursor(2), LoadCursorA(nullptr, IDC_IBEAM));
    EXPECT_EQ(cursor(5), cursor(4));
    EXPECT_EQ(cursor(10), cursor(4));
    EXPECT_EQ(cursor(6), cursor(1));
    EXPECT_EQ(cursor(15), LoadCursorA(nullptr, IDC_SIZEWE));
    for (int16_t none : {int16_t(0), int16_t(7), int16_t(8), int16_t(16), int16_t(-1)})
        EXPECT_EQ(cursor(none), nullptr) << none;
}

TEST(EngineRecordServices, TheStatusRecordIsStoredWhole) {
    FakeEngineServices services;
    StatusRecord record{};
    record.size = sizeof(StatusRecord);
    record.kind = 4;
    record.code = -10;
    services.SetStatusInfo(record);
    StatusRecord out{};
    services.GetStatusInfo(out);
    EXPECT_EQ(std::memcmp(&out, &record, sizeof(record)), 0);
    ASSERT_EQ(services.statusRecords.size(), 1u);
}

} // namespace

// The document base: mouse and key routing, capture, the exclusive document, the object
// directory, import and the document's extent.
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_command_stack.h"
#include "vq_exception.h"
#include "vq_item_edit_commands.h"
#include "vq_item_factory.h"
#include "vq_memory_stream.h"
#include "vq_property_blocks.h"
#include "vq_selection.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Entries = std::vector<std::string>;

Entries Filter(const RecordingItem::Log& log, const std::string& what) {
    Entries out;
    for (const std::string& e : log)
        if (e.find(what) != std::string::npos)
            out.push_back(e);
    return out;
}

class DocumentWindow : public ::testing::Test {
protected:
    DocumentWindow() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "DocumentTestWindow";
        RegisterClassA(&wc);
        hwnd = CreateWindowExA(0, "DocumentTestWindow", "doc", WS_POPUP, 0, 0, 400, 300, nullptr,
                               nullptr, wc.hInstance, nullptr);

        VqWindow view(hwnd);
        view.SetBounds({0, 0, 400, 300});
        document.SetSizeField({400, 300});
        document.AttachToWindow(view);
        a = Add("A", {10, 10, 60, 60});
        b = Add("B", {100, 10, 160, 60});
        c = Add("C", {200, 10, 260, 60});
        log.clear();
    }
    ~DocumentWindow() override {
        document.DetachFromWindow();
        DestroyWindow(hwnd);
    }
    RecordingItem* Add(const char* name, VqRect bounds) {
        return AddPlaced(document, new RecordingItem(name, &log), bounds);
    }
    static LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

    FakeEngineServices services;
    RecordingItem::Log log;
    FakeDocument document;
    HWND hwnd;
    RecordingItem *a, *b, *c;
};

TEST_F(DocumentWindow, APressSelectsItsItemBeforeTheItemSeesIt) {
    VqItemEvent press(WM_LBUTTONDOWN, nullptr, 0, At(20, 20));
    document.HandleMouseMessage(press);
    EXPECT_EQ(document.GetSelection().GetFirst(), a);
    const Entries events = Filter(log, "A.HandleEvent");
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0].rfind("A.HandleEvent 1024", 0), 0u) << events[0];
    EXPECT_NE(
        std::find_if(events.begin(), events.end(),
                     [](const std::string& e) { return e.rfind("A.HandleEvent 513", 0) == 0; }),
        events.end());
    EXPECT_EQ(document.GetCommandGroupLevel(), 0);
}

TEST_F(DocumentWindow, AKeyReachesEverySelectedItemAndCountsWhenAnyHandles) {
    VqSelection& selection = document.GetSelection();
    selection.Select(a, 0);
    selection.AddFirst(b);
    selection.AddFirst(c);
    b->handleMessage = 0x100 + 99; // a key no other item handles
    VqItemEvent key(0x100 + 99, nullptr, 0, 0);
    document.HandleMouseMessage(key);
    EXPECT_EQ(Filter(log, "HandleEvent 355").size(), 3u);
    EXPECT_EQ(key.handled, 1);
    b->handleMessage = 0;
    VqItemEvent unhandled(0x100 + 99, nullptr, 0, 0);
    document.HandleMouseMessage(unhandled);
    EXPECT_EQ(unhandled.handled, 0);
}

TEST_F(DocumentWindow, TheCaptureOwnerGetsMovesOverOtherItems) {
    EXPECT_EQ(document.CaptureMouse(a), nullptr);
    EXPECT_EQ(GetCapture(), hwnd);
    VqItemEvent move(WM_MOUSEMOVE, nullptr, 0, At(120, 20)); // over B
    document.HandleMouseMessage(move);
    EXPECT_EQ(Filter(log, "A.HandleEvent 512").size(), 1u);
    EXPECT_TRUE(Filter(log, "B.HandleEvent").empty());
    EXPECT_EQ(document.CaptureMouse(b), a);
    document.ReleaseMouse();
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DocumentWindow, ACaptureEndsWhenItsOwnerLeavesOrDies) {
    for (int deleteIt = 0; deleteIt < 2; ++deleteIt) {
        RecordingItem* owner = Add("Owner", {300, 100, 350, 150});
        document.CaptureMouse(owner);
        ASSERT_EQ(GetCapture(), hwnd);
        VqItem* removed = document.RemoveChild(owner);
        if (deleteIt)
            delete removed;
        EXPECT_EQ(document.GetMouseCapture(), nullptr);
        EXPECT_EQ(GetCapture(), nullptr);
        log.clear();
        VqItemEvent move(WM_MOUSEMOVE, nullptr, 0, At(390, 290)); // over nothing but the page
        document.HandleMouseMessage(move);
        EXPECT_TRUE(Filter(log, "Owner.").empty());
        if (!deleteIt)
            delete removed;
    }
    // An owner outside the document that dies holding the mouse.
    auto* loose = new RecordingItem("Loose", &log);
    document.CaptureMouse(loose);
    delete loose;
    log.clear();
    VqItemEvent move(WM_MOUSEMOVE, nullptr, 0, At(20, 20));
    document.HandleMouseMessage(move);
    EXPECT_TRUE(Filter(log, "Loose.").empty());
    EXPECT_EQ(Filter(log, "A.HandleEvent 512").size(), 1u);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(Document, FindObjectAndCollisions) {
    FakeEngineServices services;
    FakeDocument document;
    RecordingItem first;
    RecordingItem second;
    EXPECT_EQ(document.FindObject(first.GetKey(), false), nullptr);
    EXPECT_THROW(document.FindObject(first.GetKey(), true), VqNullObject);
    document.RegisterObject(&first);
    document.RegisterObject(&first); // the same object again: nothing
    EXPECT_EQ(document.FindObject(first.GetKey(), true), &first);
    // Another object under a key in use: the first entry stays.
    document.GetObjectDirectory().map.Put(second.GetKey(), &first);
    EXPECT_THROW(document.RegisterObject(&second), VqIDCollision);
    EXPECT_EQ(document.FindObject(second.GetKey(), true), &first);
    document.UnregisterObject(&first);
    EXPECT_EQ(document.FindObject(first.GetKey(), false), nullptr);
}

TEST(Document, TheExclusiveRoleIsHandedOverAndEndsWithItsDocument) {
    FakeEngineServices services;
    auto first = std::make_unique<FakeDocument>();
    FakeDocument second;
    first->AcquireExclusive();
    first->AcquireExclusive(); // again: nothing
    EXPECT_THROW(second.AcquireExclusive(), VqException);
    EXPECT_FALSE(second.IsExclusive());
    first->ReleaseExclusive();
    second.AcquireExclusive();
    EXPECT_TRUE(second.IsExclusive());
    EXPECT_THROW(first->AcquireExclusive(), VqException);
    second.ReleaseExclusive();
    first->AcquireExclusive();
    first.reset();
    EXPECT_EQ(VqDocument::GetExclusiveDocument(), nullptr);
    second.AcquireExclusive();
    second.ReleaseExclusive();
}

TEST(Document, TheExtentHoldsTheOriginAndEveryChild) {
    FakeEngineServices services;
    FakeDocument document;
    document.pageSize = 0;
    VqPoint size;
    document.GetSize(size);
    EXPECT_EQ(size, VqPoint(0, 0));
    auto* left = new RecordingItem();
    left->SetTranslation({-10, -5});
    left->SetSizeField({30, 35});
    auto* right = new RecordingItem();
    right->SetTranslation({5, 5});
    right->SetSizeField({45, 35});
    document.AddChild(left);
    document.AddChild(right);
    document.GetSize(size);
    EXPECT_EQ(size, VqPoint(60, 45));
    document.UpdateContentExtent();
    int32_t w = 0, h = 0;
    document.GetLastReportedSize(w, h);
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 45);
}

// A document that takes in its extent on every layout notice, as the engine's document does.
class ExtentDocument : public FakeDocument {
public:
    ExtentDocument() { pageSize = 0; }
    void HandleEvent(VqItemEvent& event, int32_t kind) override {
        if (event.message == kEventLayoutChanged)
            UpdateContentExtent();
        FakeDocument::HandleEvent(event, kind);
    }
    // The extent last taken in against a fresh pass over the children.
    ::testing::AssertionResult ExtentIsCurrent() const {
        int32_t w = 0, h = 0;
        GetLastReportedSize(w, h);
        VqPoint size;
        GetSize(size);
        if (VqPoint(w, h) == size)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << "kept " << w << " x " << h << ", children " << size.x << " x " << size.y;
    }
};

RecordingItem* NewItemAt(const VqRect& bounds) {
    auto* item = new RecordingItem();
    item->SetTranslation(bounds.TopLeft());
    item->SetSizeField({bounds.Width(), bounds.Height()});
    return item;
}

TEST(Document, TheExtentKeptOverJoinsSeesEveryOtherChange) {
    // Joins widen the kept extent; a move, a resize, a scale or a child taken out without a
    // notice must still show at the next join, which then passes over every child.
    FakeEngineServices services;
    ExtentDocument document;
    document.AddChild(NewItemAt({0, 0, 50, 40}));
    ASSERT_TRUE(document.ExtentIsCurrent());
    RecordingItem* distant = NewItemAt({100, 100, 150, 150});
    document.AddChild(distant);
    ASSERT_TRUE(document.ExtentIsCurrent());
    document.AddChild(NewItemAt({-20, -10, 10, 10}));
    EXPECT_TRUE(document.ExtentIsCurrent());

    const struct {
        const char* change;
        void (*apply)(RecordingItem& item);
    } changes[] = {
        {"moved",
         [](RecordingItem& item) {
             item.SetLocation({300, 260}, 0, 0);
         }},
        {"resized",
         [](RecordingItem& item) {
             item.SetSize({500, 20}, 0, 0);
         }},
        {"scaled", [](RecordingItem& item) { item.SetScale(0.5, 0.5, 0); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.change);
        c.apply(*distant);
        document.AddChild(NewItemAt({1, 1, 2, 2}));
        EXPECT_TRUE(document.ExtentIsCurrent());
    }
    // Taken out with no notice: the next join sees the list changed.
    document.UnlinkChild(distant);
    delete distant;
    document.AddChild(NewItemAt({2, 2, 3, 3}));
    EXPECT_TRUE(document.ExtentIsCurrent());
}

TEST(Document, TheExtentKeptOverMovesFollowsItsEdges) {
    // Children moved since the last pass are taken in alone; one that leaves an edge no other
    // child holds makes a whole pass. After each step the kept extent is a fresh pass's.
    FakeEngineServices services;
    ExtentDocument document;
    RecordingItem* a = NewItemAt({-20, 10, 30, 40});   // alone on the left edge
    RecordingItem* b = NewItemAt({40, 50, 90, 100});   // on the bottom edge with c
    RecordingItem* c = NewItemAt({100, 60, 150, 100}); // alone on the right edge
    RecordingItem* d = NewItemAt({50, 20, 60, 30});    // on no edge
    for (RecordingItem* item : {a, b, c, d})
        document.AddChild(item);
    document.UpdateContentExtent();
    ASSERT_TRUE(document.ExtentIsCurrent());

    // Another document's child, moved between the steps: never this document's business.
    ExtentDocument other;
    RecordingItem* stranger = NewItemAt({0, 0, 10, 10});
    other.AddChild(stranger);
    // An item with the document as its parent but not in its list, as the main text: its moves
    // are no part of the extent.
    RecordingItem unlisted;
    unlisted.SetSizeField({10, 10});
    unlisted.SetParent(&document);

    const struct {
        const char* step;
        std::vector<std::pair<RecordingItem*, VqPoint>> moves; // to these locations
        VqPoint size;
    } steps[] = {
        {"a child on no edge moves inside", {{d, {55, 25}}}, {170, 100}},
        {"a child on no edge passes the right edge", {{d, {200, 25}}}, {230, 100}},
        {"the child alone on the right edge comes back", {{d, {50, 20}}}, {170, 100}},
        {"one of two on the bottom edge rises", {{b, {40, 40}}}, {170, 100}},
        {"the other rises too", {{c, {100, 30}}}, {170, 90}},
        {"the child alone on the left edge moves right", {{a, {0, 10}}}, {150, 90}},
        {"two children move at once, one twice",
         {{c, {300, 30}}, {d, {60, 200}}, {c, {90, 0}}},
         {140, 210}},
        {"a child moves onto the origin's edge and away", {{a, {0, 0}}, {a, {5, 5}}}, {140, 210}},
    };
    int32_t shift = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        for (const auto& [item, location] : s.moves)
            item->SetLocation(location, 0, 0);
        stranger->SetLocation({++shift, 0}, 0, 0);
        unlisted.SetLocation({500 + shift, 500}, 0, 0);
        document.UpdateContentExtent();
        EXPECT_TRUE(document.ExtentIsCurrent());
        int32_t w = 0, h = 0;
        document.GetLastReportedSize(w, h);
        EXPECT_EQ(VqPoint(w, h), s.size);
    }

    // More moves than the change log keeps: the next pass is a whole one.
    for (int32_t i = 0; i < 1100; ++i)
        d->SetLocation({60 + i % 2, 20}, 0, 0);
    c->SetLocation({100, 0}, 0, 0);
    d->SetLocation({60, 20}, 0, 0);
    document.UpdateContentExtent();
    EXPECT_TRUE(document.ExtentIsCurrent());
    unlisted.SetParent(nullptr);
}

// The plain document base: it takes no size request, so a child's request stops below it.
class PlainDocument : public FakeDocument {
public:
    int ResizeForChild(VqItem* child, const VqPoint& size, VqPoint& answer, int ignoreRelative,
                       const VqRect* rect) override {
        return VqDocument::ResizeForChild(child, size, answer, ignoreRelative, rect);
    }
};

RecordingItem* AddPlaced(VqItem& parent, RecordingItem::Log& log, const char* name, VqRect bounds) {
    auto* item = new RecordingItem(name, &log);
    item->SetTranslation(bounds.TopLeft());
    item->SetSizeField({bounds.Width(), bounds.Height()});
    item->AdoptGeometry(new VqGeometry(bounds));
    parent.AddChild(item);
    return item;
}

VqRect BoundsOf(VqItem& item) {
    VqRect r;
    item.GetBounds(r);
    return r;
}

TEST(Document, ThePlainDocumentTakesNoSizeRequest) {
    FakeEngineServices services;
    RecordingItem::Log log;
    PlainDocument document;
    document.SetSizeField({400, 300});
    RecordingItem* item = AddPlaced(document, log, "A", {10, 10, 60, 60});
    VqPoint answer(-1, -1);
    EXPECT_EQ(document.ResizeForChild(item, {100, 80}, answer, 0, nullptr), 0);
    EXPECT_EQ(answer, VqPoint(-1, -1));
    // The child takes the size itself; the document keeps its own.
    item->RequestSize({100, 80}, 0, 0, nullptr);
    EXPECT_EQ(BoundsOf(*item), VqRect(10, 10, 110, 90));
    EXPECT_EQ(BoundsOf(document), VqRect(0, 0, 400, 300));
}

// A size command on a child whose parent's layout answers: Do grows the parent through the
// size request (the request stops at the document), Undo gives the child its old size and the
// parent its old bounds.
TEST(Document, ASizeCommandGrowsTheParentAndUndoRestoresItsBounds) {
    FakeEngineServices services;
    RecordingItem::Log log;
    PlainDocument document;
    document.SetSizeField({400, 300});
    RecordingItem* frame = AddPlaced(document, log, "F", {10, 10, 210, 110});
    RecordingItem* text = AddPlaced(*frame, log, "T", {0, 0, 200, 50});
    // The text fills the frame but for 50 below it, so a taller text needs a taller frame.
    using H = VqGeometryHint;
    text->AdoptGeometry(new VqGeometry(H(H::kAbsolute, 0), H(H::kAbsolute, 0), H(H::kAbsolute, 0),
                                       H(H::kAbsolute, 50)));
    frame->RefreshLayout(0);
    ASSERT_EQ(BoundsOf(*text), VqRect(0, 0, 200, 50));

    VqSetItemSizeCommand command(text, {200, 90}, 2015);
    for (int round = 0; round < 2; ++round) { // the second round is a redo
        SCOPED_TRACE(round);
        command.Do();
        EXPECT_EQ(BoundsOf(*text), VqRect(0, 0, 200, 90));
        EXPECT_EQ(BoundsOf(*frame), VqRect(10, 10, 210, 150));
        EXPECT_EQ(BoundsOf(document), VqRect(0, 0, 400, 300));

        command.Undo();
        EXPECT_EQ(BoundsOf(*text), VqRect(0, 0, 200, 50));
        EXPECT_EQ(BoundsOf(*frame), VqRect(10, 10, 210, 110));
    }
}

// A document whose factory makes a recording item from any stream and that may refuse it.
class ImportingDocument : public FakeDocument {
public:
    class Factory : public VqItemFactory {
    public:
        VqItem* Convert(VqStream*, uint16_t) override { return new RecordingItem(); }
    };
    VqItemFactory* NewItemFactory() override { return new Factory(); }
    bool CanAcceptNewItem(VqItem*, VqCommandList*) override { return accept; }
    bool accept = true;
};

TEST(Document, ImportAdoptsAsOneStepOrCountsARefusal) {
    FakeEngineServices services;
    ImportingDocument document;
    document.SetSizeField({400, 300});
    VqMemoryStream stream;
    VqImportExportProp block;
    block.asked = VqImportExportProp::kImport;
    block.stream = &stream;
    const int items = RecordingItem::liveCount;

    document.accept = false;
    EXPECT_TRUE(document.ImportItem(block));
    EXPECT_EQ(document.GetChildCount(), 0);
    EXPECT_EQ(document.GetCommandStack().GetTopCommand(1), nullptr);
    EXPECT_EQ(RecordingItem::liveCount, items);

    document.accept = true;
    const VqPoint drop(30, 40);
    block.dropPoint = &drop;
    EXPECT_TRUE(document.ImportItem(block));
    ASSERT_EQ(document.GetChildCount(), 1);
    VqCommand* step = document.GetCommandStack().GetTopCommand(1);
    ASSERT_NE(step, nullptr);
    EXPECT_EQ(step->GetUndoNameId(), 21);
    VqPoint location;
    document.GetChildList()->GetHead()->GetLocation(location);
    EXPECT_EQ(location, drop);
    document.GetCommandStack().Undo();
    EXPECT_EQ(document.GetChildCount(), 0);

    VqImportExportProp nothing;
    EXPECT_FALSE(document.ImportItem(nothing));
}

} // namespace

// The engine document's size, layout and scrolling: the size rules against the view and the
// host's limits, the main text inside the margins, children's size requests, the scroll
// origin, and the host events 600 to 603 and 606 as the engine services record them.
#include "fake_engine_services.h"
#include "fo_document.h"
#include "kit_test_environment.h"
#include "recording_item.h"
#include "refused_heap.h"
#include "vq_document_defaults.h"
#include "vq_exception.h"
#include "vq_kit_text.h"
#include "vq_layout_attributes.h"
#include "vq_selection.h"

#include <windows.h>
#undef GetClassInfo

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <vector>

namespace {

// The event number fixes what the data pointer is: Keep reads 600 as a VqRect, 602 as four int32_t
// and 603 as a VqPoint.
constexpr uint16_t kExtent = 600;
constexpr uint16_t kNoExtent = 601;
constexpr uint16_t kScrollRanges = 602;
constexpr uint16_t kScrollRequest = 603;
constexpr uint16_t kSizeCut = 606;

HWND NewView(int width, int height) {
    return CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

// A document in a hidden 800 x 600 view, with its handle, so that its events reach the
// services' recording callback.
class Layout : public ::testing::Test {
protected:
    Layout() {
        hwnd = NewView(800, 600);
        VqWindow view(hwnd);
        view.SetBounds({0, 0, 800, 600});
        document = std::make_unique<foDocument>(view, 96, 96);
        handle.document = document.get();
        document->SetDocumentDefaults(&handle);
        // As the host's document creation does: the main text's kit object on the view.
        document->GetMainText()->CreateTextObject(reinterpret_cast<intptr_t>(hwnd), 0, 1, 0, 0, 0);
        services.onHost = [this](uint16_t event, void* data) { Keep(event, data); };
    }
    ~Layout() override {
        // Detached first, so that events sent during destruction no longer reach Keep; then the
        // document goes before its window.
        services.onHost = nullptr;
        document.reset();
        DestroyWindow(hwnd);
    }

    // Copies the data of the events whose records the tests read.
    void Keep(uint16_t event, void* data) {
        if (event == kExtent && data)
            extents.push_back(*static_cast<VqRect*>(data));
        if (event == kScrollRequest && data)
            requests.push_back(*static_cast<VqPoint*>(data));
        if (event == kScrollRanges && data) {
            const auto* v = static_cast<const int32_t*>(data);
            ranges.push_back({v[0], v[1], v[2], v[3]});
        }
    }
    VqPoint Size() {
        VqPoint size;
        document->GetSize(size);
        return size;
    }
    RecordingItem* Add(VqRect bounds) { return AddPlaced(*document, new RecordingItem(), bounds); }
    VqWindow& View() { return *document->GetWindow(1); }

    FakeEngineServices services;
    KitTestEnvironment kit;
    HWND hwnd = nullptr;
    foDocumentDefaults handle;
    std::unique_ptr<foDocument> document;
    std::vector<VqRect> extents;
    std::vector<VqPoint> requests;
    std::vector<std::vector<int32_t>> ranges;
};

// ---- Size rules ----

TEST_F(Layout, ASetWidthIsKeptAgainstAWiderViewWhileTheHeightFollowsTheView) {
    // A side of 0 is not set: the height takes the view's 600, while the set width of 500 holds
    // against 800. One set side is enough for GetDocumentSize to answer 1.
    document->SetDocumentSize(500, 0);
    EXPECT_EQ(Size(), VqPoint(500, 600));
    int32_t w = 0, h = 0;
    EXPECT_EQ(document->GetDocumentSize(w, h), 1);
    EXPECT_EQ(w, 500);
}

TEST_F(Layout, TheMaximumNeverCutsBelowTheChildrensExtent) {
    Add({0, 0, 400, 50});
    // The limit of 300 gives way to the child's right edge at 400 and takes effect once the
    // children are gone. A 0 leaves the height without a limit.
    document->SetMaximumSize({300, 0});
    document->RecalculateSize();
    EXPECT_EQ(Size().x, 400);
    document->DeleteChildren();
    document->RecalculateSize();
    EXPECT_EQ(Size().x, 300);
}

TEST_F(Layout, TheSizeRulesInOneTable) {
    struct Case {
        const char* name;
        VqPoint set, minimum, maximum, view, proposed, expected;
    };
    // Each side is worked out alone. A set side replaces the view as the lower bound, so 10
    // becomes 500 and not 800, while a proposed 700 stays. The minimum widens further and the
    // maximum narrows: 10 is raised to 800 by the view and cut to 300. Zero or negative maximums
    // do not count, and 8188 holds in the end.
    const Case cases[] = {
        {"view widens", {}, {}, {}, {800, 600}, {10, 10}, {800, 600}},
        {"set side wins over the view", {500, 0}, {}, {}, {800, 600}, {10, 10}, {500, 600}},
        {"set side keeps a larger size", {500, 0}, {}, {}, {800, 600}, {700, 10}, {700, 600}},
        {"minimum widens", {}, {900, 700}, {}, {800, 600}, {10, 10}, {900, 700}},
        {"maximum narrows", {}, {}, {300, 200}, {800, 600}, {10, 10}, {300, 200}},
        {"negative maximum is none", {}, {}, {-5, -5}, {800, 600}, {10, 10}, {800, 600}},
        {"zero view", {}, {}, {}, {0, 0}, {10, 10}, {10, 10}},
        {"hard limit", {}, {}, {}, {0, 0}, {9000, 10}, {8188, 10}},
        {"hard limit of a set size", {9000, 9000}, {}, {}, {0, 0}, {0, 0}, {8188, 8188}},
        {"extremes", {}, {}, {}, {INT_MAX, INT_MIN}, {INT_MIN, INT_MAX}, {8188, 8188}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        document->SetMinimumSize(c.minimum);
        document->SetMaximumSize(c.maximum);
        document->SetDocumentSize(c.set.x, c.set.y);
        VqPoint size = c.proposed;
        document->ClampSize(size, &c.view);
        EXPECT_EQ(size, c.expected);
    }
}

TEST_F(Layout, AContentHeightBeyondTheLimitIsCutAndReportedUnlessEditingIsOff) {
    Add({0, 8900, 50, 9000});
    services.hostEvents.clear();
    document->RecalculateSize();
    EXPECT_EQ(Size().y, 8188);
    EXPECT_GE(services.CountHostEvents(kSizeCut), 1u);

    // Put back to the view's size so that the second run has the same cut to make; with editing
    // off it still cuts to 8188 but sends no event.
    document->SetSizeField({800, 600});
    handle.editingOff = 1;
    services.hostEvents.clear();
    document->RecalculateSize();
    EXPECT_EQ(Size().y, 8188);
    EXPECT_EQ(services.CountHostEvents(kSizeCut), 0u);
}

TEST_F(Layout, SetMaximumSizeCutsOnlyWhatExceedsIt) {
    // SetSize takes 500 x 400 as given, though the view is larger. A maximum of 0 then limits
    // nothing, and {300, 0} cuts the width alone.
    document->SetSize({500, 400}, 0, 0);
    document->SetMaximumSize({0, 0});
    EXPECT_EQ(Size(), VqPoint(500, 400));
    document->SetMaximumSize({300, 0});
    EXPECT_EQ(Size(), VqPoint(300, 400));
    VqPoint maximum;
    EXPECT_EQ(document->GetMaximumSize(maximum), 1);
    EXPECT_EQ(maximum, VqPoint(300, 0));
}

TEST_F(Layout, SetMinimumSizeGrowsTheDocument) {
    document->SetSize({500, 400}, 0, 0);
    // Only the width is below its minimum: 500 grows to 600, while 400 already exceeds 100.
    // Setting both sides to 0 removes the minimum, and GetMinimumSize answers 0.
    document->SetMinimumSize({600, 100});
    EXPECT_EQ(Size(), VqPoint(600, 400));
    VqPoint minimum;
    EXPECT_EQ(document->GetMinimumSize(minimum), 1);
    document->SetMinimumSize({0, 0});
    EXPECT_EQ(document->GetMinimumSize(minimum), 0);
}

TEST_F(Layout, TheMainTextFillsTheDocumentInsideTheMargins) {
    document->UpdateLayout(nullptr, 0, 1);
    VqKitText* main = document->GetMainText();
    ASSERT_NE(main, nullptr);
    VqRect bounds;
    main->GetBounds(bounds);
    EXPECT_EQ(bounds, VqRect(2, 2, 798, 598));
    // SetMargins and SetSize lay the text out again by themselves. In an 800 x 600 document the
    // right edge is 800 - 15 = 785 and the bottom 600 - 20 = 580; at 1000 x 700 they become 985
    // and 680.
    document->SetMargins(5, 10, 15, 20);
    main->GetBounds(bounds);
    EXPECT_EQ(bounds, VqRect(5, 10, 785, 580));
    document->SetSize({1000, 700}, 0, 0);
    main->GetBounds(bounds);
    EXPECT_EQ(bounds, VqRect(5, 10, 985, 680));
}

TEST_F(Layout, MarginsWiderThanTheRectangleLeaveThatDirection) {
    struct Case {
        VqRect in, out;
    };
    // The margins are the default 2 on each side, and a direction is inset only if it is longer
    // than both together, so more than 4. The last case shows the order: {-5, -9, 100, 100} is
    // first inset to {-3, -7, 98, 98} and then moved by 3 and 7 to {0, 0, 101, 105}.
    const Case cases[] = {
        {{10, 10, 13, 50}, {10, 12, 13, 48}},   // too narrow: left and right stay
        {{10, 10, 50, 13}, {12, 10, 48, 13}},   // too low: top and bottom stay
        {{10, 10, 14, 14}, {10, 10, 14, 14}},   // exactly the margins: nothing
        {{-5, -9, 100, 100}, {0, 0, 101, 105}}, // moved to non-negative coordinates
    };
    for (const Case& c : cases) {
        VqRect r = c.in;
        document->InsetByMargins(r);
        EXPECT_EQ(r, c.out);
    }
}

// ---- Children ----

TEST_F(Layout, AChildsRequestStopsAtTheHardLimitWithGrowthOn) {
    // The child starts at 100, so 8188 - 100 = 8088 is left for it in either direction. A side
    // that fits passes unchanged, and the return value is 0 even when a request is cut.
    RecordingItem* child = Add({100, 100, 200, 150});
    VqPoint answer;
    EXPECT_EQ(document->ResizeForChild(child, {8900, 50}, answer, 0, nullptr), 0);
    EXPECT_EQ(answer, VqPoint(8088, 50));
    EXPECT_EQ(document->ResizeForChild(child, {50, 8900}, answer, 0, nullptr), 0);
    EXPECT_EQ(answer, VqPoint(50, 8088));
    EXPECT_EQ(document->ResizeForChild(child, {300, 200}, answer, 0, nullptr), 0);
    EXPECT_EQ(answer, VqPoint(300, 200));
}

TEST_F(Layout, WithGrowthOffARequestStopsAtTheDocumentAndKeepsTheAspectRatio) {
    document->SetAutoGrow(0, 0);
    document->SetDocumentSize(400, 300);
    RecordingItem* child = Add({100, 100, 200, 150});
    // The attribute starts with an empty ratio and takes the child's size, 100 x 50. From (100,
    // 100) in a 400 x 300 document there is room for 300 x 200, so 400 x 100 is cut to 300 x 100,
    // and then the height of 100 sets the width to 200.
    child->SetAttribute(new VqKeepAspectRatioAttribute(1, VqPoint()));
    VqPoint answer;
    document->ResizeForChild(child, {400, 100}, answer, 0, nullptr);
    EXPECT_EQ(answer, VqPoint(200, 100)); // cut to 300 wide, then brought to 2:1
    auto* keep = static_cast<VqKeepAspectRatioAttribute*>(
        child->FindAttribute(VqKeepAspectRatioAttribute::kId));
    EXPECT_EQ(keep->GetRatio(), VqPoint(100, 50)); // the child's size became the ratio

    RecordingItem* plain = Add({100, 100, 200, 150});
    plain->RequestSize({400, 400}, 0, 0, nullptr);
    VqPoint size;
    plain->GetSize(size);
    EXPECT_EQ(size, VqPoint(300, 200));
}

TEST_F(Layout, PlacementBoundsFollowGrowthTheLimitsAndTheSelectedHints) {
    document->SetDocumentSize(500, 400);
    RecordingItem* child = Add({10, 10, 60, 60});
    // Selected because the hints of selected items take part: with growth on the bounds reach the
    // hard limit, but percent hints bring them down to the document's own 500 x 400.
    document->GetSelection().Select(child, 0);
    VqRect bounds;
    document->GetLayoutBounds(bounds);
    EXPECT_EQ(bounds, VqRect(0, 0, 8188, 8188));
    child->SetGeometryHintValues(2, 0, 0, 5000, 5000, 0, 0); // percent hints
    document->GetLayoutBounds(bounds);
    EXPECT_EQ(bounds, VqRect(0, 0, 500, 400));

    child->SetGeometryHintValues(1, 10, 10, 0, 0, 0, 0);
    document->SetAutoGrow(0, 0);
    document->GetLayoutBounds(bounds);
    EXPECT_EQ(bounds, VqRect(0, 0, 500, 400));
    // With growth off and no set width, the maximum of 450 bounds the width. UpdateContentExtent
    // then brings in the child that reaches to 700, and the bounds follow it past the maximum.
    document->SetDocumentSize(0, 400);
    document->SetMaximumSize({450, 0});
    document->GetLayoutBounds(bounds);
    EXPECT_EQ(bounds, VqRect(0, 0, 450, 400));
    Add({0, 0, 700, 20});
    document->UpdateContentExtent();
    document->GetLayoutBounds(bounds);
    EXPECT_EQ(bounds.right, 700); // never below the children's extent
}

TEST_F(Layout, AResizeInProgressIgnoresNestedResizes) {
    document->SetSize({500, 400}, 0, 0);
    // Setting the flag by hand imitates a resize in progress. The nested SetSize is dropped, not
    // kept for later: the size changes only when SetSize is called again with the flag clear.
    document->SetFlags(document->GetFlags() | foDocument::kResizing);
    document->SetSize({600, 600}, 0, 0);
    EXPECT_EQ(Size(), VqPoint(500, 400));
    document->SetFlags(document->GetFlags() & ~foDocument::kResizing);
    document->SetSize({600, 600}, 0, 0);
    EXPECT_EQ(Size(), VqPoint(600, 600));
    EXPECT_EQ(document->GetFlags() & (foDocument::kResizing | foDocument::kHitTesting), 0u);
}

// ---- Host events ----

TEST_F(Layout, TheDocumentSizeEventCarriesTheFormOrTheSetSize) {
    EXPECT_EQ(document->NotifyDocumentSize(), 0);
    EXPECT_EQ(services.CountHostEvents(kNoExtent), 1u);
    // A negative width is sent as a rectangle that reaches left from 0, here from -40 to 0, so its
    // edges stay in order. The form size, once set, takes the place of the set size.
    document->SetDocumentSize(-40, 30);
    services.hostAnswers[kExtent] = 7;
    EXPECT_EQ(document->NotifyDocumentSize(), 7);
    ASSERT_EQ(extents.size(), 1u);
    EXPECT_EQ(extents[0], VqRect(-40, 0, 0, 30));
    document->SetFormSize(100, 50);
    document->NotifyDocumentSize();
    ASSERT_EQ(extents.size(), 2u);
    EXPECT_EQ(extents[1], VqRect(0, 0, 100, 50));
}

TEST_F(Layout, TheScrollRangesReportTheOriginAndTheLayoutSize) {
    Add({0, 0, 50, 2000});
    document->RecalculateSize();
    ranges.clear();
    document->UpdateScrollRanges(0);
    ASSERT_FALSE(ranges.empty());
    EXPECT_EQ(ranges.back(), (std::vector<int32_t>{0, 0, 50, 2000}));
}

// ---- View and scrolling ----

TEST_F(Layout, TheViewSizeKeepsTheOriginInsideTheDocument) {
    Add({0, 0, 1000, 2000});
    document->RecalculateSize();
    ASSERT_EQ(Size(), VqPoint(1000, 2000));
    // The origin goes no further than document minus view: 2000 - 600 = 1400 stops the 1500, and
    // 150 is within 1000 - 800 = 200. A larger view shrinks that room, to 100 and 1300 at 900 x
    // 700, and a view wider than the document leaves 0.
    EXPECT_EQ(document->SetScrollOrigin({150, 1500}), VqPoint(150, 1400));
    EXPECT_EQ(View().GetOrigin(), VqPoint(150, 1400));

    document->SetViewSize(900, 700);
    EXPECT_EQ(View().GetOrigin(), VqPoint(100, 1300));
    int32_t w = 0, h = 0;
    document->GetViewSize(w, h);
    EXPECT_EQ(w, 900);
    EXPECT_EQ(h, 700);

    document->SetDocumentSize(1000, 0);
    document->SetViewSize(1200, 700);
    EXPECT_EQ(View().GetOrigin().x, 0);
    EXPECT_EQ(View().GetOrigin().y, 1300);
}

TEST_F(Layout, AnIconicViewIsLeftAlone) {
    ShowWindow(hwnd, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(hwnd));
    services.hostEvents.clear();
    document->SetViewSize(300, 200);
    EXPECT_EQ(View().RawBounds(), VqRect(0, 0, 800, 600));
    EXPECT_TRUE(services.hostEvents.empty());
}

TEST_F(Layout, ScrollingAsksTheHostFirst) {
    Add({0, 0, 50, 2000});
    document->RecalculateSize();
    document->SetScrollOrigin({0, 100});
    // An answer of 1 means that the host does the scrolling, so the request carries the target and
    // the origin stays. Three steps of unit 2 move 60 up, from 100 to 40; a negative amount moves
    // down, and a page is the view's height, 40 + 600 = 640.
    services.hostAnswers[kScrollRequest] = 1;
    document->ScrollTo(2, 0, 3);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], VqPoint(0, 40));
    EXPECT_EQ(View().GetOrigin(), VqPoint(0, 100)); // the host scrolls itself

    services.hostAnswers.erase(kScrollRequest);
    document->ScrollTo(2, 0, 3);
    EXPECT_EQ(View().GetOrigin(), VqPoint(0, 40));
    document->ScrollTo(1, 0, -1); // a page down
    EXPECT_EQ(View().GetOrigin(), VqPoint(0, 640));
    document->ScrollTo(3, 0, 100000); // far up: the origin stops at 0
    EXPECT_EQ(View().GetOrigin(), VqPoint(0, 0));
    int16_t h = -1, v = -1;
    pgGetScrollValues(document->GetMainText()->GetKitObject(), &h, &v);
    EXPECT_EQ(v, 0);
}

TEST_F(Layout, TheTextKitScrollsAsFarAsTheDocumentReaches) {
    // The text is one line; an item far below it still makes the document scroll there.
    Add({0, 1900, 50, 2000});
    document->RecalculateSize();
    // The room is 2000 - 600 = 1400, set by the item and not by the text, so document and text kit
    // both go to 1000.
    EXPECT_EQ(document->SetScrollOrigin({0, 1000}), VqPoint(0, 1000));
    int16_t h = -1, v = -1;
    pgGetScrollValues(document->GetMainText()->GetKitObject(), &h, &v);
    EXPECT_EQ(v, 1000);
}

TEST_F(Layout, OperationsThatNeedTheViewFailCleanlyWithoutOne) {
    foDocument loose(96, 96);
    int32_t w = 0, h = 0;
    EXPECT_THROW(loose.GetViewSize(w, h), VqException);
    EXPECT_THROW(loose.ScrollTo(3, 0, 10), VqException);
    EXPECT_THROW(loose.SetViewSize(100, 100), VqException);
    VqPoint size{5, 5};
    EXPECT_THROW(loose.ClampSize(size, nullptr), VqException);
    // Without a window the layout and the view do nothing.
    loose.UpdateLayout(nullptr, 1, 1);
    loose.InvalidateView(1);
    loose.InvalidateView(0);
    EXPECT_EQ(loose.ComputeContentSize(nullptr, 1), VqPoint(0, 0));
}

// ---- Hostile hosts and sizes ----

TEST_F(Layout, AHostThatDeletesTheDocumentDuringAnEventEndsTheOperation) {
    struct Case {
        uint16_t event;
        void (*run)(foDocument&);
    };
    // Each entry pairs an operation with an event it sends on its way. ScrollTo is listed with two
    // events, since the document can vanish at either point.
    const Case cases[] = {
        {kSizeCut, [](foDocument& d) { d.RecalculateSize(); }},
        {kSizeCut, [](foDocument& d) { d.UpdateLayout(nullptr, 1, 1); }},
        {kScrollRanges, [](foDocument& d) { d.SetViewSize(500, 400); }},
        {kSizeCut, [](foDocument& d) { d.SetMargins(3, 3, 3, 3); }},
        {kScrollRequest, [](foDocument& d) { d.ScrollTo(3, 0, -50); }},
        {kScrollRanges, [](foDocument& d) { d.ScrollTo(3, 0, -50); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // Added for each case, as the document is new each time. Its bottom at 9000 is beyond
        // 8188, which causes the size-cut event and leaves room to scroll.
        Add({0, 8900, 50, 9000});
        foDocument* raw = document.get();
        services.onHost = [&](uint16_t event, void*) {
            if (event == c.event)
                document.reset();
        };
        c.run(*raw);
        EXPECT_EQ(document, nullptr);
        // Removed before the next document is made, or the handler could delete that one while it
        // is being set up.
        services.onHost = nullptr;
        VqWindow view(hwnd);
        view.SetBounds({0, 0, 800, 600});
        document = std::make_unique<foDocument>(view, 96, 96);
        document->SetDocumentDefaults(&handle);
        document->GetMainText()->CreateTextObject(reinterpret_cast<intptr_t>(hwnd), 0, 1, 0, 0, 0);
    }
}

TEST_F(Layout, HostileMarginsAndSizesStayWithinTheLimits) {
    const int32_t values[] = {INT_MIN, -8188, -1, 0, 8188, 8189, INT_MAX};
    for (int32_t v : values) {
        SCOPED_TRACE(v);
        document->SetMargins(v, v, v, v);
        document->SetDocumentSize(v, v);
        document->SetMinimumSize({v, v});
        document->SetMaximumSize({v, v});
        document->SetViewSize(v, v);
        document->UpdateLayout(nullptr, 1, 1);
        const VqPoint size = Size();
        EXPECT_LE(size.x, 8188);
        EXPECT_LE(size.y, 8188);
        document->SetScrollOrigin({v, v});
        document->ScrollTo(1, v, v);
    }
}

TEST_F(Layout, EveryRefusedAllocationLeavesTheLayoutFlagsAsTheyWere) {
    Add({0, 0, 1000, 2000});
    document->RecalculateSize();
    const uint32_t transient =
        foDocument::kResizing | foDocument::kHitTesting | foDocument::kNoScrollEvents;
    struct Case {
        const char* name;
        void (*run)(foDocument&);
    };
    // The order matters: the view case ends with a complete run at 700 x 500, so the next has
    // something to change and brings 800 x 600 back for the rest.
    const Case cases[] = {
        {"view", [](foDocument& d) { d.SetViewSize(700, 500); }},
        {"view back", [](foDocument& d) { d.SetViewSize(800, 600); }},
        {"scroll", [](foDocument& d) { d.ScrollTo(3, 0, -300); }},
        {"layout", [](foDocument& d) { d.UpdateLayout(nullptr, 1, 1); }},
        {"margins", [](foDocument& d) { d.SetMargins(4, 4, 4, 4); }},
        {"size",
         [](foDocument& d) {
             d.SetSize({900, 900}, 1, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t n = 1;; ++n) {
            ASSERT_LT(n, 5000u);
            const RefusedRun run = RunRefusing(n, [&] { c.run(*document); });
            ASSERT_EQ(document->GetFlags() & transient, 0u) << n;
            if (!run.reached)
                break;
        }
    }
}

// ---- The window's scrolling ----

class WindowScroll : public ::testing::Test {
protected:
    WindowScroll() {
        hwnd = NewView(200, 100);
        // Shown because a hidden window gathers no update region; then painted and validated so
        // that each test starts with nothing pending.
        ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        UpdateWindow(hwnd);
        ValidateRect(hwnd, nullptr);
    }
    ~WindowScroll() override { DestroyWindow(hwnd); }
    VqRect UpdateBox() {
        RECT r{};
        GetUpdateRect(hwnd, &r, FALSE);
        return VqRect(r.left, r.top, r.right, r.bottom);
    }
    HWND hwnd = nullptr;
};

TEST_F(WindowScroll, TheUncoveredStripIsInvalidatedOrHandedBack) {
    VqWindow view(hwnd);
    view.SetBounds({0, 0, 200, 100});
    // The contents move up by 30, so the strip from 70 to 100 is uncovered and invalidated. Given
    // a region to fill, the second call reports the strip from 0 to 30 there and leaves the
    // window's update region empty.
    view.Scroll({0, -30}, 0, nullptr, nullptr);
    EXPECT_EQ(UpdateBox(), VqRect(0, 70, 200, 100));
    ValidateRect(hwnd, nullptr);

    VqRegion out;
    view.Scroll({0, 30}, 0, nullptr, &out);
    EXPECT_EQ(out.GetBox(), VqRect(0, 0, 200, 30));
    EXPECT_EQ(UpdateBox(), VqRect()); // nothing invalidated
}

TEST_F(WindowScroll, PendingRepaintsTravelWithTheContents) {
    VqWindow view(hwnd);
    view.SetBounds({0, 0, 200, 100});
    const RECT pending{10, 50, 20, 60};
    InvalidateRect(hwnd, &pending, FALSE);
    // The uncovered strip goes into out, so the update box holds the pending rectangle alone,
    // moved from 50 to 60 up to 20 to 30.
    VqRegion out;
    view.Scroll({0, -30}, 1, nullptr, &out);
    EXPECT_EQ(UpdateBox(), VqRect(10, 20, 20, 30));
}

TEST_F(WindowScroll, UnsetBoundsRaise) {
    VqWindow view(hwnd);
    EXPECT_THROW(view.Scroll({0, 5}, 0, nullptr, nullptr), VqException);
    // With a rectangle given, the window's bounds are not needed, so leaving them unset raises
    // nothing.
    const VqRect part(0, 0, 50, 50);
    EXPECT_NO_THROW(view.Scroll({0, 5}, 0, &part, nullptr));
}

} // namespace

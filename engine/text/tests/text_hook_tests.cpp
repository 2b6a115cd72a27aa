// The engine's hooks in the text kit, the scoped kit locks and the style walker.
#include "text_item_fixture.h"

#include "refused_heap.h"
#include "vq_exception.h"
#include "vq_kit_hooks.h"
#include "vq_kit_locks.h"
#include "vq_layout_attributes.h"

#include <vector>

namespace {

// A 64 x 64 white DIB section selected into a memory DC.
class Dib {
public:
    Dib() {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = 64;
        info.bmiHeader.biHeight = -64;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits),
                                  nullptr, 0);
        old = SelectObject(dc, bitmap);
        for (int i = 0; i < 64 * 64; ++i)
            bits[i] = 0xFFFFFF;
    }
    ~Dib() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    uint32_t At(int x, int y) const {
        GdiFlush();
        return bits[y * 64 + x] & 0xFFFFFF;
    }
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    uint32_t* bits = nullptr;
};

using TextHooks = TextItemTest;

TEST_F(TextHooks, InstalledInTheKitGlobals) {
    const KitHooks& hooks = kit.globals.hooks;
    EXPECT_EQ(hooks.specialUnderline, KitHookSpecialUnderline);
    EXPECT_EQ(hooks.resolutionX, KitHookResolutionX);
    EXPECT_EQ(hooks.resolutionY, KitHookResolutionY);
    EXPECT_EQ(hooks.autoScroll, KitHookAutoScroll);
    EXPECT_EQ(hooks.syncContainers, KitHookSyncContainers);
    EXPECT_EQ(hooks.drawPage, KitHookDrawPage);
    EXPECT_EQ(hooks.placeExclusion, KitHookPlaceExclusion);
    EXPECT_EQ(hooks.canWrap, KitHookCanWrap);
    EXPECT_EQ(hooks.exclusionChanged, KitHookExclusionChanged);
    EXPECT_NE(hooks.none7, nullptr);
    EXPECT_NE(hooks.none4, nullptr);
}

TEST_F(TextHooks, ExclusionHooksWithoutTextOrDocument) {
    KitRef loose = pgNew(&kit.globals, 0, 0, 0, 0, 0);
    EXPECT_EQ(KitHookCanWrap(loose, 3), 1);
    EXPECT_EQ(KitHookCanWrap(0, 3), 1);
    int32_t adjust = 9;
    KitExclusion exclusion{};
    EXPECT_NO_THROW(KitHookPlaceExclusion(loose, &exclusion, nullptr, 1, &adjust));
    EXPECT_EQ(adjust, 9);
    EXPECT_NO_THROW(KitHookExclusionChanged(loose, 0, 4));
    pgDispose(loose);
    // A document without exclusion manager lets text wrap.
    VqKitText* main = AddMainText("text");
    EXPECT_EQ(KitHookCanWrap(main->GetKitObject(), 1), 1);
    document->SetFlags(foDocument::kHitTesting);
    EXPECT_NO_THROW(KitHookPlaceExclusion(main->GetKitObject(), &exclusion, nullptr, 1, &adjust));
    EXPECT_EQ(adjust, 9);
}

TEST_F(TextHooks, AutoScrollMagnitudes) {
    VqKitText* main = AddMainText();
    const KitRef object = main->GetKitObject();
    // A scroll by units asks the host for the origin moved by their pixels (the view stays at
    // 0, 0: the host takes the requests).
    struct Scroll {
        int32_t unit;
        int32_t dx;
        int32_t dy;
    };
    struct Case {
        int16_t h;
        int16_t v;
        std::vector<Scroll> scrolls;
    };
    const Case cases[] = {
        {0, 0, {}},
        {1, 0, {{2, 1, 0}}},
        {-2, 0, {{1, -1, 0}}},
        {3, 0, {{2, 1, 0}}},
        {0, 1, {{2, 0, 1}}},
        {0, -2, {{1, 0, -1}}},
        {3, 3, {{2, 1, 1}}}, // equal units: one scroll
        {2, -2, {{1, 1, -1}}},
        {1, 2, {{2, 1, 0}, {1, 0, 1}}}, // different units: horizontal first
        {-2, 3, {{1, -1, 0}, {2, 0, 1}}},
    };
    const VqPoint line = main->ScrollUnitsToPixels(2, 1, 1);
    const VqPoint page = main->ScrollUnitsToPixels(1, 1, 1);
    ASSERT_NE(line, page) << "the units must be told apart";
    for (const Case& c : cases) {
        ClearHostLog();
        KitHookAutoScroll(object, c.h, c.v, 0, 0);
        const std::vector<VqPoint> requests = ScrollRequests();
        ASSERT_EQ(requests.size(), c.scrolls.size()) << c.h << " " << c.v;
        for (size_t i = 0; i < c.scrolls.size(); ++i) {
            const Scroll& scroll = c.scrolls[i];
            const VqPoint amount = main->ScrollUnitsToPixels(scroll.unit, scroll.dx, scroll.dy);
            EXPECT_EQ(requests[i], VqPoint(-amount.x, -amount.y)) << c.h << " " << c.v;
        }
    }
}

TEST_F(TextHooks, AutoScrollOfAFrameTextScrollsTheKitOnly) {
    AddMainText();
    VqFrameContainer* frame = AddFrame({20, 20, 220, 120});
    VqKitText* inner = AddText(*frame, {0, 0, 200, 100}, "inner");
    ASSERT_NE(inner->GetKitObject(), 0u);
    ClearHostLog();
    KitHookAutoScroll(inner->GetKitObject(), 2, 1, 0, 0);
    EXPECT_TRUE(ScrollRequests().empty());
}

TEST_F(TextHooks, ResolutionFromTheTextsDocumentOrTheWindows) {
    VqKitText* main = AddMainText();
    document->SetResolution(120, 144);
    int32_t value = 7;
    KitHookResolutionX(main->GetKitObject(), 0, &value);
    EXPECT_EQ(value, 120);
    KitHookResolutionY(main->GetKitObject(), 0, &value);
    EXPECT_EQ(value, 144);
    value = 7;
    KitHookResolutionY(0, reinterpret_cast<intptr_t>(window), &value);
    EXPECT_EQ(value, 144);
    // A window that shows no document leaves the value alone.
    services.windowDocument = nullptr;
    services.windowHandle = nullptr;
    value = 7;
    KitHookResolutionX(0, reinterpret_cast<intptr_t>(OtherWindow()), &value);
    EXPECT_EQ(value, 7);
    KitHookResolutionX(0, 0, nullptr); // no out value: nothing
}

TEST_F(TextHooks, SpecialUnderlineFillsTheBackgroundBand) {
    VqKitText* main = AddMainText();
    Dib dib;
    KitDevice device{};
    pgInitDevice(&kit.globals, reinterpret_cast<intptr_t>(window),
                 reinterpret_cast<intptr_t>(dib.dc), &device);
    KitStyle style{};
    pgOSToPgColor(RGB(255, 0, 0), &style.backColor);
    style.ascent = 10;
    style.descent = 3;
    style.shift = 2;
    const KitRect run{0, 5, 30, 25}; // v = 30: the band is 18 .. 31
    KitHookSpecialUnderline(main->GetKitObject(), &style, 0, &run);
    pgCloseDevice(&kit.globals, &device);
    EXPECT_EQ(dib.At(10, 17), 0xFFFFFFu);
    EXPECT_EQ(dib.At(10, 18), 0xFF0000u); // DIB bytes are blue, green, red
    EXPECT_EQ(dib.At(10, 30), 0xFF0000u);
    EXPECT_EQ(dib.At(10, 31), 0xFFFFFFu);
    EXPECT_EQ(dib.At(4, 20), 0xFFFFFFu);
    EXPECT_EQ(dib.At(24, 20), 0xFF0000u);
    EXPECT_EQ(dib.At(25, 20), 0xFFFFFFu);
    // No background colour: no band.
    Dib plain;
    pgInitDevice(&kit.globals, reinterpret_cast<intptr_t>(window),
                 reinterpret_cast<intptr_t>(plain.dc), &device);
    pgOSToPgColor(NO_COLOR, &style.backColor);
    KitHookSpecialUnderline(main->GetKitObject(), &style, 0, &run);
    pgCloseDevice(&kit.globals, &device);
    EXPECT_EQ(plain.At(10, 20), 0xFFFFFFu);
}

TEST_F(TextHooks, DrawPageOnlyWithoutLowFlags) {
    VqKitText* main = AddMainText();
    constexpr uint32_t kRed = RGB(255, 0, 0);
    document->SetBackgroundColor(kRed, 0);
    auto drawPage = [&](KitRef object, Dib& dib, int32_t flags) {
        KitDevice device{};
        device.window = reinterpret_cast<intptr_t>(window);
        device.dc = reinterpret_cast<intptr_t>(dib.dc);
        const KitRect page{0, 0, 10, 10};
        KitHookDrawPage(object, &device, flags, &page, KitPoint{0, 0}, 0);
    };
    constexpr uint32_t kRedPixel = 0xFF0000; // DIB bytes are blue, green, red
    Dib dib;
    drawPage(main->GetKitObject(), dib, 1);
    drawPage(main->GetKitObject(), dib, 0x8000);
    EXPECT_EQ(dib.At(5, 5), 0xFFFFFFu) << "a low flag draws no page";
    drawPage(main->GetKitObject(), dib, 0x10000);
    EXPECT_EQ(dib.At(5, 5), kRedPixel);
    EXPECT_EQ(dib.At(20, 20), 0xFFFFFFu) << "only the page";
    // A background that fails at any allocation does not leave through the kit.
    for (size_t n = 1;; ++n) {
        Dib failing;
        RefusedRun run;
        EXPECT_NO_THROW(run = RunRefusing(n, [&] { drawPage(main->GetKitObject(), failing, 0); }));
        EXPECT_FALSE(run.outOfMemory) << n;
        if (!run.reached)
            break;
    }
    // An object that is no text's.
    KitRef loose = pgNew(&kit.globals, 0, 0, 0, 0, 0);
    Dib untouched;
    drawPage(loose, untouched, 0);
    EXPECT_EQ(untouched.At(5, 5), 0xFFFFFFu);
    pgDispose(loose);
}

// A frame that counts the syncs of its text areas.
class SyncedFrame : public VqFrameContainer {
public:
    void SyncTextAreas() override {
        ++syncs;
        VqFrameContainer::SyncTextAreas();
    }
    int syncs = 0;
};

TEST_F(TextHooks, SyncContainersNeedsTheDevicesDocument) {
    VqKitText* main = AddMainText();
    auto* frame = Place(new SyncedFrame(), {20, 20, 220, 120});
    document->AddChild(frame);
    frame->syncs = 0;
    KitDevice device{};
    device.window = reinterpret_cast<intptr_t>(window);
    KitHookSyncContainers(main->GetKitObject(), &device);
    EXPECT_EQ(frame->syncs, 1);
    services.windowDocument = nullptr;
    services.windowHandle = nullptr;
    device.window = reinterpret_cast<intptr_t>(OtherWindow()); // it shows no document
    EXPECT_NO_THROW(KitHookSyncContainers(main->GetKitObject(), &device));
    EXPECT_NO_THROW(KitHookSyncContainers(main->GetKitObject(), nullptr));
    EXPECT_EQ(frame->syncs, 1);
}

TEST_F(TextHooks, HooksOfATextWithoutDocumentDoNothing) {
    VqKitText* text = AddText(*document, {10, 10, 200, 100});
    const KitRef object = text->GetKitObject();
    ASSERT_NE(object, 0u);
    std::unique_ptr<VqItem> taken(document->RemoveChild(text));
    // The text left and disposed its object: the hooks find nothing behind it.
    EXPECT_EQ(text->GetKitObject(), 0u);
    int32_t value = 5;
    KitHookResolutionX(object, 0, &value);
    EXPECT_EQ(value, 5);
    EXPECT_NO_THROW(KitHookAutoScroll(object, 1, 1, 0, 0));
}

// ---- The exclusion hooks under a live kit ----

// A main text of four paragraphs with a frame anchored in its fourth ("p3"), its wrap rectangle
// 5 pixels below the paragraph's top; the document's exclusion manager hears the notices.
class LiveExclusionHooks : public TextItemTest {
protected:
    using H = VqGeometryHint;
    void SetUp() override {
        TextItemTest::SetUp();
        // The window shows the page at its own size: exclusions are kept in its pixels.
        document->GetWindow(0)->SetBounds({0, 0, 600, 800});
        main = AddMainText("p0\rp1\rp2\rp3\r");
        frame = AddFrame({100, 40, 200, 80});
        frame->SetGeometryHints(H(1, 100), H(4, 5), H(3, 100), H(3, 40), 0, 0);
        position = new VqVerticalPositionAttribute(9);
        frame->SetAttribute(position);
        position->anchor = 9;
        document->NotifyExclusionItemChanged(frame, 1, 0, nullptr);
        Layout();
    }
    // The kit lays the whole text out again.
    void Layout() {
        main->InvalidateRange(0, -1);
        pgTotalTextHeight(main->GetKitObject(), 1);
    }
    int32_t FrameTop() const {
        VqRect bounds;
        frame->GetBounds(bounds);
        return bounds.top;
    }
    // Where the frame stands when its paragraph starts at offset: 5 below the line, and the
    // frame 8 inside its wrap rectangle.
    int32_t PlacedTop(int32_t offset) { return main->GetTextRect(offset, offset + 1).top + 13; }
    void Insert(int32_t offset, const char* bytes) {
        ASSERT_NE(pgInsert(main->GetKitObject(), bytes, static_cast<int32_t>(strlen(bytes)), offset,
                           2, 0, 0),
                  0);
    }

    VqKitText* main = nullptr;
    VqFrameContainer* frame = nullptr;
    VqVerticalPositionAttribute* position = nullptr;
};

TEST_F(LiveExclusionHooks, TheTextChangeHookIsSilentDuringAnArchivePass) {
    ASSERT_EQ(pgGetAttachedPar(main->GetKitObject(), 1), 9);
    document->SetFlags(foDocument::kArchivePass);
    Insert(0, "new\r");
    EXPECT_EQ(position->anchor, 9) << "the engine heard of an edit during an archive pass";
    EXPECT_FALSE(document->HasFlag(foDocument::kAnchorMoved));
    // Outside the pass an edit reaches the engine, and the anchor is the paragraph's again.
    document->SetFlags(0);
    Insert(0, "more\r");
    EXPECT_EQ(position->anchor, 18);
    EXPECT_EQ(pgGetAttachedPar(main->GetKitObject(), 1), 18);
    EXPECT_EQ(TextOf(*main).substr(18, 2), "p3");
}

TEST_F(LiveExclusionHooks, TheAttachedExclusionHookPlacesNothingDuringAHitTest) {
    const int32_t before = PlacedTop(9);
    ASSERT_EQ(FrameTop(), before);
    Insert(0, "new\r");
    ASSERT_EQ(position->anchor, 13);
    document->SetFlags(foDocument::kHitTesting);
    Layout();
    EXPECT_EQ(FrameTop(), before) << "placed during a hit test";
    document->SetFlags(0);
    Layout();
    EXPECT_GT(PlacedTop(13), before);
    EXPECT_EQ(FrameTop(), PlacedTop(13));
}

TEST_F(LiveExclusionHooks, CharOffsetAtPointLaysOutWithTheHitTestFlagHeld) {
    const int32_t before = FrameTop();
    Insert(0, "new\r");
    main->InvalidateRange(0, -1);
    // The kit lays the text out to find the character; the frame stays where it was.
    EXPECT_EQ(main->CharOffsetAtPoint({1, 1}), 0);
    EXPECT_EQ(FrameTop(), before);
    EXPECT_FALSE(document->HasFlag(foDocument::kHitTesting));
    // Clamped to the text at both ends.
    EXPECT_EQ(main->CharOffsetAtPoint({-100, -100}), 0);
    EXPECT_EQ(main->CharOffsetAtPoint({599, 799}), main->GetTextSize());
    EXPECT_EQ(FrameTop(), before);
    // The same kit call without the flag places the frame.
    main->InvalidateRange(0, -1);
    const KitPoint corner{1, 1};
    pgPtToChar(main->GetKitObject(), &corner, 0);
    EXPECT_GT(FrameTop(), before);
    EXPECT_EQ(FrameTop(), PlacedTop(13));
}

TEST_F(LiveExclusionHooks, OnlyTheLowSixteenBitsOfTheWrapAnswerAndNumberCount) {
    const KitRef object = main->GetKitObject();
    // One column: an anchored frame may be wrapped.
    EXPECT_EQ(KitHookCanWrap(object, 1) & 0xFFFF, 1);
    main->SetColumns(2, 10, 0);
    Layout();
    ASSERT_EQ(pgNumExclusions(object), 1);
    EXPECT_EQ(KitHookCanWrap(object, 1) & 0xFFFF, 0);
    // The exclusion number is read from its low 16 bits.
    EXPECT_EQ(KitHookCanWrap(object, 0x10001) & 0xFFFF, 0);
    EXPECT_EQ(KitHookCanWrap(object, 0x10002) & 0xFFFF, 1) << "no such exclusion";
    // The kit follows the answer: in one column the anchored paragraph's line runs beside the
    // exclusion; in two no line of the text meets its band.
    auto linesInBand = [&] {
        KitRect hole{};
        EXPECT_EQ(pgGetExclusion(object, 1, 1, 1, &hole), 1);
        int32_t count = 0;
        const int32_t size = main->GetTextSize();
        for (int32_t i = 0; i < size; ++i) {
            const VqRect box = main->GetTextRect(i, i + 1);
            count += box.top < hole.bottom && box.bottom > hole.top;
        }
        return count;
    };
    EXPECT_EQ(linesInBand(), 0);
    main->SetColumns(1, 0, 0);
    Layout();
    EXPECT_EQ(KitHookCanWrap(object, 1) & 0xFFFF, 1);
    EXPECT_GT(linesInBand(), 0);
}

// ---- Locks ----

using TextLocks = TextItemTest;

TEST_F(TextLocks, AUserLocksOnceAndAnswersRecords) {
    KitRef block = pgAllocateNewRef(&kit.mem, 8, 3, 0, 1);
    ASSERT_NE(block, 0u);
    {
        pgPtr<uint8_t> user(block, 0, 0);
        uint8_t* a = user.Use(-1);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(user.Use(-1), a);
        EXPECT_EQ(user.LockCount(), 1);
        EXPECT_EQ(user.Use(2), a + 16);
        EXPECT_EQ(user.Use(3), nullptr);
        EXPECT_EQ(user.LockCount(), 2);
        pgPtr<uint8_t> strict(block, 1, 0);
        EXPECT_THROW(strict.Use(3), VqNullObject);
    }
    // Unlocked at the end: the block can grow and be freed.
    {
        pgPtr<uint8_t> disposing(block, 1, 1);
        disposing.Use(-1);
    }
    EXPECT_EQ(UseMemory(block), nullptr);
    // A user that never locked frees nothing.
    KitRef kept = pgAllocateNewRef(&kit.mem, 8, 1, 0, 1);
    { pgPtr<uint8_t> idle(kept, 1, 1); }
    EXPECT_NE(UseMemory(kept), nullptr);
    UnuseMemory(kept);
    DisposeMemory(kept);
    pgPtr<uint8_t> none(0, 1, 0);
    EXPECT_THROW(none.Use(-1), VqNullObject);
}

TEST_F(TextLocks, AnRtfUserOfATextWithoutRecord) {
    VqKitText text;
    EXPECT_THROW(VqKitText::RtfUser user(text), VqNullObject);
    VqKitText::RtfUser soft(text, 0);
    EXPECT_EQ(soft.Get(), nullptr);
    EXPECT_EQ(soft.KitObject(), 0u);
}

TEST_F(TextLocks, KitFlagJanitorRestoresEachKind) {
    VqKitText* main = AddMainText();
    const KitRef object = main->GetKitObject();
    auto read = [&](int32_t kind) -> uint32_t {
        if (kind == 1)
            return pgGetAttributes(object);
        if (kind == 2)
            return pgGetAttributes2(object);
        VqKitText::PgRecUser head(object, 1);
        return head->flags;
    };
    for (int32_t kind = 0; kind < 3; ++kind) {
        const uint32_t mask = 0x00400000;
        {
            KitFlagJanitor set(*main, mask, 1, kind);
            EXPECT_NE(read(kind) & mask, 0u) << kind;
        }
        EXPECT_EQ(read(kind) & mask, 0u) << kind;
        {
            KitFlagJanitor on(*main, mask, 1, kind);
            KitFlagJanitor off(*main, mask, 0, kind);
            EXPECT_EQ(read(kind) & mask, 0u) << kind;
        }
        EXPECT_EQ(read(kind) & mask, 0u) << kind;
        {
            KitFlagJanitor on(*main, mask, 1, kind);
            {
                KitFlagJanitor off(*main, mask, 0, kind);
                EXPECT_EQ(read(kind) & mask, 0u) << kind;
            }
            EXPECT_NE(read(kind) & mask, 0u) << kind; // it was set before the inner one
        }
    }
    VqKitText loose;
    EXPECT_NO_THROW(KitFlagJanitor(loose, 1, 1, 0));
}

TEST_F(TextLocks, TheWalkerVisitsTheRunsOfItsRange) {
    VqKitText* main = AddMainText("one two three");
    KitStyle style{};
    KitStyle mask{};
    style.styles[0] = 1;
    mask.styles[0] = 1;
    const select_pair bold{4, 7};
    pgSetStyleInfo(main->GetKitObject(), &bold, &style, &mask, 0);
    {
        VqKitWalker walker(*main, nullptr, 0);
        int32_t runs = 0;
        int32_t index = -1;
        while (walker.NextStyle(&index))
            ++runs;
        EXPECT_EQ(runs, 3);
    }
    {
        const select_pair empty{5, 5};
        VqKitWalker walker(*main, &empty, 0);
        EXPECT_EQ(walker.NextStyle(nullptr), nullptr);
    }
    {
        const select_pair inside{-4, 6};
        VqKitWalker walker(*main, &inside, 0);
        EXPECT_EQ(walker.Start(), 0);
        int32_t runs = 0;
        while (walker.NextStyle(nullptr))
            ++runs;
        EXPECT_EQ(runs, 2);
    }
    VqKitText loose;
    VqKitWalker none(loose, nullptr, 0);
    EXPECT_EQ(none.NextStyle(nullptr), nullptr);
}

} // namespace

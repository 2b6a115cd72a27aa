// The exclusions' indexes: whatever is done to the exclusions and to the text around them, an
// object that looks exclusions up through its indexes gives the same exclusions, hook calls
// and lines as one that looks at every exclusion; and laying out only the paragraphs that a
// change of an exclusion can move gives the lines of a layout made afresh.
#include "kit_object.h"
#include "layout_test_util.h"

#include <random>
#include <string>
#include <vector>

namespace {

using namespace kittest;

struct Exclusion {
    KitRect rect;
    intptr_t refCon;
    int32_t attached;
    bool operator==(const Exclusion& o) const {
        return rect.top == o.rect.top && rect.left == o.rect.left && rect.bottom == o.rect.bottom &&
               rect.right == o.rect.right && refCon == o.refCon && attached == o.attached;
    }
};

std::vector<Exclusion> ExclusionsOf(KitRef obj) {
    std::vector<Exclusion> out;
    for (int32_t n = 1; n <= pgNumExclusions(obj); ++n) {
        Exclusion e{};
        pgGetExclusion(obj, n, 1, 1, &e.rect);
        e.refCon = pgGetExclusionRefCon(obj, n);
        e.attached = pgGetAttachedPar(obj, n);
        out.push_back(e);
    }
    return out;
}

// Hook calls, in order, per object: (object, exclusion number).
std::vector<std::pair<KitRef, intptr_t>> gPlacements;

// Puts the exclusion a few pixels (by its reference value) below its paragraph's first line.
void PlaceBelowLineTop(KitRef obj, KitExclusion* e, void* record, intptr_t n, void* pointer) {
    gPlacements.emplace_back(obj, n);
    const KitLine* line = static_cast<const KitLine*>(record);
    *static_cast<int32_t*>(pointer) =
        line->rect.top + static_cast<int32_t>(e->refCon % 7) - e->rect.top;
}

int32_t WrapUnlessFourth(KitRef, intptr_t n) {
    return n % 4 == 0 ? 0 : 1;
}

std::vector<std::pair<KitRef, intptr_t>> PlacementsOf(KitRef obj) {
    std::vector<std::pair<KitRef, intptr_t>> out;
    for (auto& p : gPlacements)
        if (p.first == obj)
            out.emplace_back(KitRef{0}, p.second);
    return out;
}

class ExclusionIndexTest : public LayoutTest {
public:
    void SetUp() override {
        LayoutTest::SetUp();
        globals.hooks.placeExclusion = PlaceBelowLineTop;
        globals.hooks.canWrap = WrapUnlessFourth;
        gPlacements.clear();
    }
    void TearDown() override {
        globals.hooks.placeExclusion = nullptr;
        globals.hooks.canWrap = nullptr;
        LayoutTest::TearDown();
    }

    // The indexed object and the one scanning everything, holding the same text on a page of
    // columns side by side, each as page and the next one's left edge at the last one's right.
    void Make(const std::string& text, KitRect page, int32_t columns = 1) {
        indexed = NewPage(text, page);
        scanning = NewPage(text, page);
        pgkit::KitObject::From(scanning).lines.SetScanAllExclusions(true);
        const int32_t width = page.right - page.left;
        for (int32_t c = 1; c < columns; ++c) {
            const KitRect column{page.top, page.left + c * width, page.bottom,
                                 page.right + c * width};
            Both([&](KitRef o) {
                auto* head = static_cast<KitObjectHead*>(UseMemory(o));
                pgAddRectToShape(head->pageArea, &column);
                UnuseMemory(o);
                pgResetDocBounds(o);
            });
        }
    }

    // Runs a step on both objects.
    template <class F> void Both(F&& step) {
        step(indexed);
        step(scanning);
    }

    // With fresh, the scanning object is laid out afresh first.
    void ExpectSame(const std::string& step, bool fresh) {
        if (fresh)
            pgResetDocBounds(scanning);
        const auto a = Shots(indexed), b = Shots(scanning);
        ASSERT_EQ(a.size(), b.size()) << step;
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_TRUE(a[i] == b[i]) << step << ", line " << i + 1;
        ASSERT_TRUE(ExclusionsOf(indexed) == ExclusionsOf(scanning)) << step;
        ASSERT_EQ(PlacementsOf(indexed), PlacementsOf(scanning)) << step;
        auto& layout = pgkit::KitObject::From(indexed).lines;
        ASSERT_TRUE(layout.CheckInvariants()) << step;
        ASSERT_TRUE(layout.Exclusions().CheckInvariants()) << step;
    }

    KitRef indexed = 0;
    KitRef scanning = 0;
};

std::string Paragraphs(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        for (int w = 0; w < 3 + i % 9; ++w)
            text += (w % 3 == 0) ? "quartz " : "ab ";
        text += "\r";
    }
    return text + "end";
}

// Random exclusions and edits: with the placement hook (through the same paragraphs, as both
// mark the same ones), or without it against a layout made afresh after every step. With
// several columns, the exclusions lie in a short stretch of them all, so that the index cuts
// its bands into cells side by side (without the hook: placed exclusions drift across the
// columns, each move laying out the others' paragraphs again, which takes minutes).
void RandomSteps(ExclusionIndexTest& t, bool fresh, int32_t columns);

TEST_F(ExclusionIndexTest, RandomChangesGiveWhatAScanOfEveryExclusionGives) {
    RandomSteps(*this, false, 1);
}

TEST_F(ExclusionIndexTest, RandomChangesLayOutWhatAFreshLayoutGives) {
    globals.hooks.placeExclusion = nullptr;
    RandomSteps(*this, true, 1);
}

TEST_F(ExclusionIndexTest, RandomChangesInColumnsLayOutWhatAFreshLayoutGives) {
    globals.hooks.placeExclusion = nullptr;
    RandomSteps(*this, true, 8);
}

void RandomSteps(ExclusionIndexTest& t, bool fresh, int32_t columns) {
    const int32_t width = 260;
    const int32_t reach = columns > 1 ? 300 : 1400; // where exclusions start, from the top
    t.Make(Paragraphs(60), KitRect{0, 0, columns > 1 ? 400 : 2000, width}, columns);
    KitRef indexed = t.indexed;
    auto Both = [&](auto&& step) { t.Both(step); };
    std::mt19937 rng(26);
    auto pick = [&](int32_t n) { return static_cast<int32_t>(rng() % static_cast<uint32_t>(n)); };
    auto randomRect = [&] {
        int32_t top = pick(reach) - 100, left = pick(width * columns - 20) - (columns - 1) * 10;
        int32_t height = pick(10) == 0 ? pick(1500) : 5 + pick(60); // now and then a tall one
        if (pick(20) == 0)
            height = -pick(20); // upside down
        return KitRect{top, left, top + height, left + 10 + pick(120)};
    };
    int32_t refCon = 1;
    for (int step = 0; step < 600; ++step) {
        const int32_t count = pgNumExclusions(indexed);
        const int32_t size = pgTextSize(indexed);
        std::string what;
        switch (pick(count < 12 ? 3 : 9)) {
        case 0:
        case 1:
        case 2: {
            KitRect r = randomRect();
            int32_t at = pick(3) == 0 ? pick(count + 1) : count; // mostly appended
            int32_t ref = refCon++;
            Both([&](KitRef o) { pgInsertExclusion(o, &r, at, ref, 0); });
            what = "insert at " + std::to_string(at);
            break;
        }
        case 3:
        case 4: {
            int32_t n = 1 + pick(count);
            KitRect r{};
            pgGetExclusion(indexed, n, 1, 1, &r);
            if (pick(3) == 0) {
                r = randomRect();
            } else {
                int32_t dy = pick(9) - 4, dx = pick(5) - 2;
                r = KitRect{r.top + dy, r.left + dx, r.bottom + dy, r.right + dx};
            }
            Both([&](KitRef o) { pgReplaceExclusion(o, &r, n, 0); });
            what = "replace " + std::to_string(n);
            break;
        }
        case 5: {
            int32_t n = 1 + pick(count);
            Both([&](KitRef o) { pgRemoveExclusion(o, n, 0); });
            what = "remove " + std::to_string(n);
            break;
        }
        case 6: {
            int32_t n = 1 + pick(count), at = pick(size + 1);
            bool detach = pick(4) == 0;
            Both([&](KitRef o) {
                pgSetAttributes2(o, detach ? 0x80000000u : 0);
                pgAttachParExclusion(o, at, n, 0);
                pgSetAttributes2(o, 0);
            });
            what = (detach ? "detach " : "attach ") + std::to_string(n);
            break;
        }
        case 7: {
            int32_t at = pick(size + 1);
            std::string typed = pick(3) == 0 ? "new \rpar" : (pick(2) ? "x" : "\r");
            Both([&](KitRef o) {
                pgInsert(o, typed.data(), static_cast<int32_t>(typed.size()), at, 2, 0, 0);
            });
            what = "type at " + std::to_string(at);
            break;
        }
        default: {
            int32_t a = pick(size + 1), b = std::min(size, a + pick(pick(4) == 0 ? 60 : 4));
            select_pair range{a, b};
            Both([&](KitRef o) { pgDelete(o, &range, 0); });
            what = "delete " + std::to_string(a) + ".." + std::to_string(b);
            break;
        }
        }
        // Several changes now and then meet one layout.
        if (pick(3) != 0)
            t.ExpectSame("step " + std::to_string(step) + ": " + what, fresh);
    }
    t.ExpectSame("the end", fresh);
    EXPECT_GT(pgNumExclusions(indexed), 20);
}

TEST_F(ExclusionIndexTest, AMovedExclusionLaysOutOnlyTheParagraphsBesideIt) {
    // Short paragraphs that never reach the exclusions: no move changes a paragraph's height.
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "ab ab ab\r";
    Make(text, KitRect{0, 0, 100000, 300});
    for (int32_t i = 0; i < 200; ++i) {
        KitRect r{30 * i, 200, 30 * i + 50, 280};
        Both([&](KitRef o) {
            pgInsertExclusion(o, &r, i, i + 1, 0);
            int32_t start = 0;
            for (int32_t k = 0; k < i; ++k)
                start = pgkit::KitObject::From(o).ParEnd(start);
            pgAttachParExclusion(o, start, i + 1, 0);
        });
    }
    ExpectSame("anchored", false);
    // Moving one exclusion lays out only the paragraphs beside its old and new places.
    auto& layout = pgkit::KitObject::From(indexed).lines;
    for (int32_t n : {1, 77, 200}) {
        KitRect r{};
        pgGetExclusion(indexed, n, 1, 1, &r);
        r.top += 3;
        r.bottom += 3;
        layout.measuredParagraphs = 0;
        Both([&](KitRef o) { pgReplaceExclusion(o, &r, n, 0); });
        ExpectSame("moved " + std::to_string(n), false);
        EXPECT_LT(layout.measuredParagraphs, 12) << n;
    }
    // Typing at the start moves every attachment and keeps them in order.
    Both([&](KitRef o) { pgInsert(o, "typed ", 6, 0, 2, 0, 0); });
    ExpectSame("typed at 0", false);
    Both([&](KitRef o) { pgInsert(o, "\r", 1, 3, 2, 0, 0); });
    ExpectSame("a break typed at 3", false);
    select_pair joined{0, 60};
    Both([&](KitRef o) { pgDelete(o, &joined, 0); });
    ExpectSame("paragraphs joined", false);
}

} // namespace

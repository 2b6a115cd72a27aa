// The layout rule's operations: edges from hints and back, bounds inside a rectangle, nudges,
// resize steps, normalising, the parent's rectangle for a child, regions through transforms and
// the saturating number conversions.
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_exception.h"
#include "vq_geometry.h"
#include "vq_layout_attributes.h"
#include "vq_numbers.h"
#include "vq_region.h"
#include "vq_transform.h"
#include "vq_units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using H = VqGeometryHint;

class LayoutRule : public ::testing::Test {
protected:
    // A parent at (0, 0) of the given size, with a child whose rule and bounds are given.
    RecordingItem* Child(VqPoint parentSize, const VqGeometry& rule, VqRect bounds) {
        parent.SetSizeField(parentSize);
        auto* child = new RecordingItem();
        child->AdoptGeometry(rule.Clone());
        child->SetTranslation(bounds.TopLeft());
        child->SetSizeField({bounds.Width(), bounds.Height()});
        parent.AddChild(child);
        return child;
    }

    FakeEngineServices services;
    RecordingItem parent;
};

TEST_F(LayoutRule, PercentHintsPlaceTheCentreAndStayInside) {
    struct Case {
        H left, right;
        VqRect area, expected;
    } cases[] = {
        // Centred at 50 percent.
        {H(2, 5000), H(3, 100), {0, 0, 400, 300}, {150, 0, 250, 300}},
        // Centred at 90 percent the item would overflow: pushed back inside.
        {H(2, 9000), H(3, 140), {0, 0, 150, 300}, {10, 0, 150, 300}},
        // A percent right edge, measured from the right.
        {H(1, 20), H(2, 2500), {0, 0, 400, 300}, {20, 0, 300, 300}},
    };
    for (const Case& c : cases) {
        RecordingItem item;
        VqGeometry rule(c.left, H(1, 0), c.right, H(1, 0));
        VqRect out;
        rule.ComputeBounds(item, c.area, out);
        EXPECT_EQ(out, c.expected) << c.left.value;
    }
}

TEST_F(LayoutRule, AChildIsCutToAParentThatDoesNotGrowThenKeepsItsWidth) {
    VqGeometry rule(H(1, 10), H(1, 0), H(3, 100), H(3, 20));
    RecordingItem* child = Child({80, 80}, rule, {10, 0, 110, 20});
    VqRect out;
    rule.ComputeBounds(*child, VqRect(0, 0, 80, 80), out);
    EXPECT_EQ(out, VqRect(0, 0, 80, 20)); // cut to 80, left to 80 - 100, raised to 0
    // Without a parent nothing cuts it.
    RecordingItem alone;
    rule.ComputeBounds(alone, VqRect(0, 0, 80, 80), out);
    EXPECT_EQ(out, VqRect(10, 0, 110, 20));
}

TEST_F(LayoutRule, EdgeAndHintRoundTripAndThePercentOfNothing) {
    VqGeometry rule;
    H percent(2, 0);
    EXPECT_EQ(rule.HintFromEdge(100, 0, 400, +1, percent, H(1, 0)), 1);
    EXPECT_EQ(percent.value, 2500);
    int32_t p = 0;
    EXPECT_EQ(rule.EdgePosition(0, 400, +1, percent, H(1, 0), p), 1);
    EXPECT_EQ(p, 100);
    // Against an extent of 0 there is no percentage: 0, and nothing divides by zero.
    H none(2, 777);
    EXPECT_EQ(rule.HintFromEdge(50, 0, 0, +1, none, H(1, 0)), 1);
    EXPECT_EQ(none.value, 0);
    H negative(2, 777);
    rule.HintFromEdge(50, 0, -10, -1, negative, H(1, 0));
    EXPECT_EQ(negative.value, 0);
    // An absolute edge outside on the wrong side gives 0; size and anchored hints are left.
    H absolute(1, 9);
    rule.HintFromEdge(410, 400, 400, -1, absolute, H(1, 0));
    EXPECT_EQ(absolute.value, 0);
    H size(3, 9);
    EXPECT_EQ(rule.HintFromEdge(410, 400, 400, -1, size, H(1, 0)), 0);
    EXPECT_EQ(size.value, 9);
    EXPECT_EQ(rule.EdgePosition(0, 400, +1, H(4, 3), H(3, 10), p), 0);
}

TEST_F(LayoutRule, LimitHintPairKeepsOppositeHintsApart) {
    VqGeometry rule;
    H a(2, 6000), b(2, 5000);
    rule.LimitHintPair(a, b, 400);
    EXPECT_EQ(b.value, 3900);
    H c(1, 300), d(1, 150);
    rule.LimitHintPair(c, d, 400);
    EXPECT_EQ(d.value, 99);
    H e(1, 10), f(3, 500);
    rule.LimitHintPair(e, f, 400);
    EXPECT_EQ(f.value, 500); // mixed kinds are left alone
}

TEST_F(LayoutRule, FitHintPairShrinksByTheKindOfTheSecondHint) {
    VqGeometry rule;
    struct Case {
        H a, b;
        int32_t limit;
        int result;
        int32_t a2, b2;
    } cases[] = {
        {H(1, 100), H(3, 50), 120, 1, 70, 50},    // a makes room for the size
        {H(1, 100), H(1, 50), 120, 1, 80, 30},    // both give (150 - 120 + 10) / 2 = 20
        {H(1, 100), H(2, 5000), 80, 1, 80, 5000}, // a takes the whole excess
        {H(1, 10), H(3, 50), 120, 0, 10, 50},     // fits
        {H(2, 9000), H(3, 500), 120, 0, 9000, 500},
        {H(4, 900), H(3, 50), 8188, 0, 800, 50}, // an anchored offset stops at 800
    };
    for (const Case& c : cases) {
        H a = c.a, b = c.b;
        EXPECT_EQ(rule.FitHintPair(a, b, c.limit), c.result) << c.a.value << " " << c.b.kind;
        EXPECT_EQ(a.value, c.a2) << c.a.value << " " << c.b.kind;
        EXPECT_EQ(b.value, c.b2) << c.a.value << " " << c.b.kind;
    }
}

TEST_F(LayoutRule, NormalizeMakesTheRuleConsistent) {
    RecordingItem item;
    item.SetTranslation({30, 40});
    item.SetSizeField({100, 50});
    VqGeometry rule;
    rule.SetHints(item, H(3, 100), H(3, 50), H(3, 100), H(3, 50));
    EXPECT_EQ(rule.Left(), H(1, 30)); // both horizontal hints were sizes
    EXPECT_EQ(rule.Top(), H(1, 40));
    rule.SetHints(item, H(4, 5), H(4, 7), H(1, 2), H(1, 3));
    EXPECT_EQ(rule.Left(), H(1, 5)); // anchoring only on the top
    EXPECT_EQ(rule.Top(), H(4, 7));
    EXPECT_EQ(rule.Bottom(), H(3, 50)); // an anchored top takes the height below
    rule.SetHints(item, H(1, -5), H(1, -1), H(3, 10), H(3, 10));
    EXPECT_EQ(rule.Left().value, 0);
    EXPECT_EQ(rule.Top().value, 0);
}

TEST_F(LayoutRule, NormalizeFitsAChildIntoItsSizeLimit) {
    VqGeometry rule(H(1, 0), H(1, 0), H(3, 10), H(3, 10));
    RecordingItem* child = Child({400, 300}, rule, {0, 0, 10, 10});
    VqGeometry fitted;
    fitted.SetHints(*child, H(1, 9000), H(1, 0), H(3, 9000), H(3, 10));
    // Each value is first cut to 8188, then the left makes room for the width.
    EXPECT_EQ(fitted.Left(), H(1, 0));
    EXPECT_EQ(fitted.Right(), H(3, 8188));
}

TEST_F(LayoutRule, NudgesMoveByPixelsOrByAtLeastOnePercent) {
    struct Case {
        int32_t width;
        int32_t expected;
    } cases[] = {{400, 1100}, {50, 1200}};
    for (const Case& c : cases) {
        RecordingItem host;
        host.SetSizeField({c.width, 100});
        auto* child = new RecordingItem();
        child->AdoptGeometry(new VqGeometry(H(2, 1000), H(1, 0), H(3, 10), H(3, 10)));
        child->SetSizeField({10, 10});
        host.AddChild(child);
        EXPECT_EQ(child->GetGeometry()->Nudge(*child, VqGeometry::kRight, 1), 1);
        EXPECT_EQ(child->GetGeometry()->Left().value, c.expected) << c.width;
    }
}

TEST_F(LayoutRule, ANudgeStopsAtTheEdgeOfAParentThatDoesNotGrow) {
    VqGeometry rule(H(1, 0), H(1, 0), H(3, 10), H(3, 10));
    RecordingItem* child = Child({100, 100}, rule, {0, 0, 10, 10});
    VqGeometry* own = child->GetGeometry();
    EXPECT_EQ(own->Nudge(*child, VqGeometry::kLeft, 1), 0); // the left edge would leave
    EXPECT_EQ(own->Left(), H(1, 0));
    EXPECT_EQ(own->Nudge(*child, VqGeometry::kRight, 5), 1);
    EXPECT_EQ(own->Left(), H(1, 5));
    EXPECT_EQ(own->Nudge(*child, VqGeometry::kDown, 2), 1);
    EXPECT_EQ(own->Top(), H(1, 2));
    // An anchored top never moves by a nudge up or down.
    own->SetHints(*child, H(1, 0), H(4, 8), H(3, 10), H(3, 10));
    EXPECT_EQ(own->Nudge(*child, VqGeometry::kUp, 1), 0);
    EXPECT_EQ(own->Top(), H(4, 8));
}

TEST_F(LayoutRule, ResizeStepFollowsAKeptAspectRatio) {
    RecordingItem item;
    item.SetSizeField({100, 50});
    item.SetAttribute(new VqKeepAspectRatioAttribute(1, {100, 50}));
    VqGeometry rule;
    VqPoint size;
    EXPECT_EQ(rule.ResizeStep(item, VqGeometry::kRight, 10, size), 1);
    EXPECT_EQ(size, VqPoint(110, 55));
    rule.ResizeStep(item, VqGeometry::kDown, 10, size);
    EXPECT_EQ(size, VqPoint(120, 60));
    rule.ResizeStep(item, VqGeometry::kLeft, -10, size);
    EXPECT_EQ(size, VqPoint(90, 45));
    RecordingItem plain;
    plain.SetSizeField({100, 50});
    rule.ResizeStep(plain, VqGeometry::kUp, -10, size);
    EXPECT_EQ(size, VqPoint(100, 40));
}

TEST_F(LayoutRule, ParentRectForChildAddsWhatTheChildsHintsTake) {
    VqGeometry rule(H(2, 2500), H(1, 50), H(1, 200), H(3, 50));
    RecordingItem* child = Child({400, 300}, rule, {100, 50, 200, 100});
    VqRect out;
    parent.GetGeometry()->ParentRectForChild(parent, *child, 200, 100, 0, nullptr, out);
    // Width: 200 + |100 - 0| * 2 (percent, scaled) + 200 (absolute); height: 100 + 50 + the
    // size hint's distance |100 - 300|.
    EXPECT_EQ(out, VqRect(0, 0, 600, 350));
    parent.GetGeometry()->ParentRectForChild(parent, *child, 200, 100, 1, nullptr, out);
    EXPECT_EQ(out, VqRect(0, 0, 400, 150)); // relative parts ignored
}

TEST_F(LayoutRule, ResolveHintsFillsOnlyUnsetValues) {
    VqGeometry rule(H(1, 0), H(1, 0), H(3, 10), H(3, 10));
    RecordingItem* child = Child({400, 300}, rule, {100, 30, 160, 70});
    H l(2, -1), t(1, 5), r(3, -1), b(1, -1);
    rule.ResolveHints(*child, l, t, r, b);
    EXPECT_EQ(l, H(2, 3250)); // the centre (130) of a 60-pixel item
    EXPECT_EQ(t, H(1, 5));
    EXPECT_EQ(r, H(3, 60));
    EXPECT_EQ(b, H(1, 230));
}

TEST(Region, ScaledMappingKeepsOnlyTheBox) {
    VqRegion two(VqRect(0, 0, 10, 10));
    two.Unite(VqRegion(VqRect(20, 20, 30, 30)));
    EXPECT_FALSE(two.Contains({15, 15}));
    VqTransform t;
    t.SetScale(2.0, 2.0);
    const VqRegion mapped = t.MapRegion(two);
    EXPECT_EQ(mapped.GetBox(), VqRect(0, 0, 60, 60));
    EXPECT_TRUE(mapped.Contains({30, 30})); // one box covering both squares
    VqTransform moved;
    moved.SetTranslation({5, 5});
    const VqRegion shifted = moved.MapRegion(two);
    EXPECT_FALSE(shifted.Contains({20, 20})); // unscaled: the shape survives
    EXPECT_TRUE(shifted.Contains({26, 26}));
    EXPECT_EQ(moved.UnmapRegion(shifted).GetBox(), VqRect(0, 0, 30, 30));
    VqTransform zero;
    zero.SetScale(0.0, 1.0);
    EXPECT_THROW(zero.UnmapRegion(two), VqException);
}

TEST(Region, OperatorsAnswerNewRegions) {
    const VqRegion a(VqRect(0, 0, 10, 10));
    const VqRegion b(VqRect(5, 5, 20, 20));
    EXPECT_EQ((a & b).GetBox(), VqRect(5, 5, 10, 10));
    const VqRegion rest = a - b;
    EXPECT_TRUE(rest.Contains({1, 1}));
    EXPECT_FALSE(rest.Contains({6, 6}));
    EXPECT_EQ((a + VqPoint(3, 4)).GetBox(), VqRect(3, 4, 13, 14));
    EXPECT_EQ((a - VqPoint(3, 4)).GetBox(), VqRect(-3, -4, 7, 6));
    EXPECT_EQ(a.GetBox(), VqRect(0, 0, 10, 10)); // operands unchanged
    VqRegion copy(a);
    copy.SetRect(VqRect(1, 1, 2, 2));
    EXPECT_EQ(a.GetBox(), VqRect(0, 0, 10, 10)); // a copy is a region of its own
    EXPECT_TRUE(VqRegion().IsEmpty());
}

TEST(Numbers, ConversionsTruncateAndSaturate) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    EXPECT_EQ(TruncateToInt32(2147483648.0), kMax);
    EXPECT_EQ(TruncateToInt32(-2147483648.0), kMin);
    EXPECT_EQ(TruncateToInt32(-2147483649.5), kMin);
    EXPECT_EQ(TruncateToInt32(1e300), kMax);
    EXPECT_EQ(TruncateToInt32(std::nan("")), 0);
    EXPECT_EQ(TruncateToInt32(-2.9), -2);
    EXPECT_EQ(UnitsToPixels(kMax, 96 * 100), kMax);
    EXPECT_EQ(PixelsToUnits(kMin, 1), kMin);
    EXPECT_EQ(PointsToUnits(kMax), kMax);
    VqTransform t;
    t.SetScale(4.0, 4.0);
    EXPECT_EQ(t.MapPoint({kMax, kMin}), VqPoint(kMax, kMin));
    t.SetScale(1e-9, 1e-9);
    EXPECT_EQ(t.UnmapPoint({kMax, -5}), VqPoint(kMax, kMin));
    H percent(2, kMax);
    percent.PercentToHundredths();
    EXPECT_EQ(percent.value, kMax);
    H hundredths(2, 3349);
    hundredths.HundredthsToPercent();
    EXPECT_EQ(hundredths.value, 33);
    H absolute(1, 12);
    absolute.PercentToHundredths();
    EXPECT_EQ(absolute.value, 12);
}

} // namespace

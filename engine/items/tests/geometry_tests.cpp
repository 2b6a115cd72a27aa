// Geometry values, transforms and length units.
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_exception.h"
#include "vq_geometry.h"
#include "vq_rect.h"
#include "vq_screen_attributes.h"
#include "vq_transform.h"
#include "vq_units.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(Rect, EmptyOnlyWhenEmptyInBothDirections) {
    EXPECT_TRUE(VqRect(0, 0, 0, 0).IsEmpty());
    EXPECT_TRUE(VqRect(5, 5, 3, 2).IsEmpty());
    EXPECT_FALSE(VqRect(0, 0, 100, 0).IsEmpty());
    EXPECT_FALSE(VqRect(0, 0, 0, 100).IsEmpty());
}

// The result takes the larger left and top and the smaller right and bottom. The first pair gives
// (20, 5, 10, 8): its width is -10 but its height is 3, so it stays inverted and IsEmpty() is
// false for it. A caller can't rely on IsEmpty() alone to learn that two rectangles miss each
// other.
TEST(Rect, IntersectZeroesOnlyAResultEmptyBothWays) {
    struct Case {
        VqRect a, b, expected;
    } cases[] = {
        {{0, 0, 10, 10}, {20, 5, 30, 8}, {20, 5, 10, 8}},
        {{0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 0, 0}},
        {{0, 0, 10, 10}, {5, 5, 30, 30}, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        VqRect r = c.a;
        r.Intersect(c.b);
        EXPECT_EQ(r, c.expected);
    }
}

// An empty rectangle is not skipped: its corners take part in the minimum and maximum, so (0, 0,
// 0, 0) pulls the top left corner from (10, 10) to the origin. A zero rectangle is therefore no
// neutral start for collecting an area.
TEST(Rect, UnionTakesEmptyRectanglesToo) {
    VqRect r(10, 10, 20, 20);
    r.Union(VqRect(0, 0, 0, 0));
    EXPECT_EQ(r, VqRect(0, 0, 20, 20));
    r.Union(VqRect(-5, 3, 25, 4));
    EXPECT_EQ(r, VqRect(-5, 0, 25, 20));
}

TEST(Rect, PlusAndMinusAPointMoveBothCorners) {
    const VqRect r(1, 2, 3, 4);
    EXPECT_EQ(r + VqPoint(10, 20), VqRect(11, 22, 13, 24));
    EXPECT_EQ(r - VqPoint(1, 2), VqRect(0, 0, 2, 2));
}

TEST(Rect, CenterOnTruncatesTowardZero) {
    VqRect r(0, 0, 3, 3);
    r.CenterOn(VqRect(0, 0, 10, 10));
    EXPECT_EQ(r, VqRect(3, 3, 6, 6));
    VqRect n(0, 0, 4, 4);
    // The edges are summed before halving. Adding half the spare width to the left edge would give
    // -11 + 7 / 2 = -8, so this case tells the two formulas apart.
    n.CenterOn(VqRect(-11, -11, 0, 0));
    EXPECT_EQ(n, VqRect(-7, -7, -3, -3)); // (-11 - 4) / 2 = -7.5 -> -7
}

TEST(Geometry, DefaultRuleAndRuleFromRectangle) {
    VqGeometryHint l, t, r, b;
    VqGeometry().GetHints(l, t, r, b);
    EXPECT_EQ(l, VqGeometryHint(1, 0));
    EXPECT_EQ(t, VqGeometryHint(1, 0));
    EXPECT_EQ(r, VqGeometryHint(3, 0));
    EXPECT_EQ(b, VqGeometryHint(3, 0));

    // A rectangle is kept as position and size, not as four edges: the right hint holds the width
    // 110 - 10 = 100 and the bottom hint the height 70 - 20 = 50.
    VqGeometry fromRect(VqRect(10, 20, 110, 70));
    VqGeometry* clone = fromRect.Clone();
    // GetHints copies the hints into the locals, so they can still be compared once the clone is
    // deleted. The caller owns what Clone returns.
    clone->GetHints(l, t, r, b);
    delete clone;
    EXPECT_EQ(l, VqGeometryHint(1, 10));
    EXPECT_EQ(t, VqGeometryHint(1, 20));
    EXPECT_EQ(r, VqGeometryHint(3, 100));
    EXPECT_EQ(b, VqGeometryHint(3, 50));
}

TEST(Geometry, CloneCopiesKindValueAndFlag) {
    // The four sides carry different hints, so a clone that swapped two of them would be noticed.
    VqGeometry g(VqGeometryHint(2, 5000), VqGeometryHint(4, 12, 1), VqGeometryHint(3, 100),
                 VqGeometryHint(1, 7));
    VqGeometry* c = g.Clone();
    EXPECT_EQ(c->Left(), VqGeometryHint(2, 5000));
    EXPECT_EQ(c->Top(), VqGeometryHint(4, 12, 1));
    EXPECT_EQ(c->Right(), VqGeometryHint(3, 100));
    EXPECT_EQ(c->Bottom(), VqGeometryHint(1, 7));
    delete c;
    // Of these three kinds only 3 contributes its value as a fixed part; 2 and 4 give 0.
    EXPECT_EQ(VqGeometryHint(2, 50).GetFixedPart(), 0);
    EXPECT_EQ(VqGeometryHint(4, 50).GetFixedPart(), 0);
    EXPECT_EQ(VqGeometryHint(3, 50).GetFixedPart(), 50);
}

// The scaled value is truncated before the translation is added: -4.5 becomes -4 and then 6, where
// truncating the sum 5.5 would give 5. Mapping and unmapping a point may lose a unit: (3, 3) goes
// to (14, -19) and comes back as (2, 2).
TEST(Transform, MapAndUnmapTruncateTowardZero) {
    VqTransform t;
    t.SetScale(1.5, 0.5);
    t.SetTranslation({10, -20});
    EXPECT_EQ(t.MapPoint({3, 3}), VqPoint(14, -19));   // 4.5 -> 4, 1.5 -> 1
    EXPECT_EQ(t.MapPoint({-3, -3}), VqPoint(6, -21));  // -4.5 -> -4, -1.5 -> -1
    EXPECT_EQ(t.UnmapPoint({14, -19}), VqPoint(2, 2)); // 4 / 1.5 = 2.67 -> 2
    EXPECT_EQ(t.MapRect({0, 0, 10, 10}), VqRect(10, -20, 25, -15));
    EXPECT_EQ(t.UnmapRect({10, -20, 25, -15}), VqRect(0, 0, 10, 10));
}

// Floating-point division by zero gives infinity or NaN instead of failing, so unmapping has to
// raise the exception itself, for either axis and for negative zero too. Mapping only multiplies
// and still works, collapsing the axis to 0.
TEST(Transform, ZeroScaleRaisesOnUnmap) {
    for (double zero : {0.0, -0.0}) {
        VqTransform t;
        t.SetScale(zero, 1.0);
        EXPECT_THROW(t.UnmapPoint({1, 1}), VqException);
        EXPECT_THROW(t.UnmapRect({0, 0, 1, 1}), VqException);
        t.SetScale(1.0, zero);
        EXPECT_THROW(t.UnmapPoint({1, 1}), VqException);
        EXPECT_EQ(t.MapPoint({5, 5}), VqPoint(5, 0));
    }
}

// An inch is 864 units, so a pixel is 9 units at 96 and 12 at 72. In the round trip 120 is the
// hard case: a pixel is 7.2 units there, so 7 pixels are 50.4 units and must still come back as 7.
TEST(Units, ConversionsAtCommonResolutions) {
    EXPECT_EQ(UnitsToPixels(864, 96), 96);
    EXPECT_EQ(PixelsToUnits(1, 96), 9);
    EXPECT_EQ(PixelsToUnits(1, 72), 12);
    EXPECT_EQ(UnitsToPixels(864, 72), 72);
    EXPECT_EQ(UnitsToPixels(0, 96), 0);
    EXPECT_EQ(PointsToUnits(10), 120);
    EXPECT_EQ(UnitsToPoints(120), 10);
    EXPECT_EQ(UnitsToPoints(5), 0); // 0.4166 + 0.5 -> 0
    EXPECT_EQ(UnitsToPoints(6), 1); // 0.5 + 0.5 -> 1
    // A round trip through units keeps whole pixels at the usual resolutions.
    for (int32_t res : {72, 96, 120, 144})
        for (int32_t px = 0; px < 500; px += 7)
            EXPECT_EQ(UnitsToPixels(PixelsToUnits(px, res), res), px) << res << " " << px;
}

TEST(Units, ItemResolutionFollowsDocumentThenOwnAttributeThenDefault) {
    FakeEngineServices services;
    services.pixelsPerInchX = 120;
    services.pixelsPerInchY = 144;
    RecordingItem item;
    EXPECT_EQ(item.ScreenResolutionX(), 120);
    EXPECT_EQ(item.ScreenResolutionY(), 144);
    // The axes are resolved separately: the 0 sends X back to the services' 120, while Y takes the
    // attribute's own 72.
    item.SetAttribute(new VqScreenResolutionAttribute(0, 72, 8));
    EXPECT_EQ(item.ScreenResolutionX(), 120); // 0 means the default
    EXPECT_EQ(item.ScreenResolutionY(), 72);
    EXPECT_EQ(item.PixelsToUnitsY(1), 12);
    EXPECT_EQ(item.UnitsToPixelsX(864), 120);
}

TEST(Units, DefaultIsReadOnFirstUseAndKept) {
    {
        FakeEngineServices services;
        services.pixelsPerInchX = 100;
        int32_t x = 0, y = 0;
        GetDefaultScreenResolution(x, y);
        EXPECT_EQ(x, 100);
        services.pixelsPerInchX = 50; // the engine keeps what it read first
        GetDefaultScreenResolution(x, y);
        EXPECT_EQ(x, 100);
    }
    // The value read first lasts no longer than the services. They end with the inner block, and
    // the answer is then 72, not the remembered 100.
    int32_t x = 0, y = 0;
    GetDefaultScreenResolution(x, y);
    EXPECT_EQ(x, 72); // without services: 72 by 72
    EXPECT_EQ(y, 72);
}

} // namespace

// Attribute classes: defaults, identity, keep-aspect operations, locks and codes.
#include "archive_bytes.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_attribute_registry.h"
#include "vq_color_attributes.h"
#include "vq_container_attributes.h"
#include "vq_geometry_lock_attributes.h"
#include "vq_item_attributes.h"
#include "vq_layout_attributes.h"
#include "vq_screen_attributes.h"
#include "vq_text_attributes.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>

namespace {

// Makes a new attribute on each call and returns its colour. The cast is unchecked, so id must
// belong to a class derived from VqColorAttribute.
uint32_t ColorOf(int16_t id) {
    std::unique_ptr<VqAttribute> made(CreateAttribute(id));
    return static_cast<VqColorAttribute*>(made.get())->GetColorRef();
}

TEST(AttributeDefaults, ColoursFromTheirSources) {
    FakeEngineServices services;
    EXPECT_EQ(ColorOf(11), 0xFFFFFFu);
    EXPECT_EQ(ColorOf(12), 0u);
    EXPECT_EQ(ColorOf(10), 0u);
    EXPECT_EQ(ColorOf(40), 0u);
    EXPECT_EQ(ColorOf(41), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(ColorOf(42), GetSysColor(COLOR_BTNHIGHLIGHT));
    // Colour values hold red in the lowest byte, so 0xFF0000 is blue; 0x800080 is purple in either
    // byte order.
    EXPECT_EQ(ColorOf(54), 0xFF0000u);
    EXPECT_EQ(ColorOf(55), 0x800080u);
    // Changes the browser colours after the defaults were checked. ColorOf creates its attribute
    // anew, so the next two checks see the new values, not those of an earlier attribute.
    services.browserInfo.linkColor = 0x00FF00;
    services.browserInfo.visitedColor = 0x123456;
    EXPECT_EQ(ColorOf(54), 0x00FF00u); // the colour of the moment
    EXPECT_EQ(ColorOf(55), 0x123456u);
}

TEST(AttributeDefaults, OtherClassesAndPersistence) {
    FakeEngineServices services;
    struct Case {
        int id;
        int persistent;
    } cases[] = {{10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}, {16, 1}, {17, 1}, {18, 1},
                 {19, 1}, {20, 1}, {21, 1}, {30, 1}, {31, 1}, {32, 1}, {40, 0}, {41, 0}, {42, 0},
                 {43, 0}, {45, 0}, {46, 1}, {47, 0}, {48, 0}, {49, 0}, {50, 0}, {51, 0}, {52, 0},
                 {53, 1}, {54, 0}, {55, 0}, {56, 0}, {57, 1}, {59, 0}, {60, 0}};
    // The table pairs each identifier with the exact integer IsPersistent must return, 0 or 1. A
    // class whose persistence changes needs its row changed too, and the identifier is printed on
    // failure.
    for (const Case& c : cases) {
        std::unique_ptr<VqAttribute> made(CreateAttribute(static_cast<int16_t>(c.id)));
        EXPECT_EQ(made->IsPersistent(), c.persistent) << c.id;
    }
    // From here on each cast relies on the registry giving the named class for that identifier,
    // since static_cast doesn't check it.
    std::unique_ptr<VqAttribute> border(CreateAttribute(45));
    auto* b = static_cast<VqBorderStyleAttribute*>(border.get());
    EXPECT_EQ(b->variant, 1);
    EXPECT_EQ(b->kind, 1);
    EXPECT_EQ(b->sides, 0x1111);
    std::unique_ptr<VqAttribute> line(CreateAttribute(46));
    auto* l = static_cast<VqLineStyleAttribute*>(line.get());
    EXPECT_EQ(l->kind, 2);
    EXPECT_EQ(l->thickness, 2);
    EXPECT_EQ(l->extent, 100);
    std::unique_ptr<VqAttribute> vertical(CreateAttribute(56));
    EXPECT_EQ(static_cast<VqVerticalPositionAttribute*>(vertical.get())->anchor, -1);
    std::unique_ptr<VqAttribute> grow(CreateAttribute(59));
    EXPECT_EQ(static_cast<VqGrowTextAttribute*>(grow.get())->GetMode(), 2);
    std::unique_ptr<VqAttribute> lock(CreateAttribute(51));
    EXPECT_EQ(static_cast<VqGeometryLockAttribute*>(lock.get())->IsLocked(), 1);
    EXPECT_EQ(static_cast<VqGeometryLockAttribute*>(lock.get())->GetSecondFlag(), 1);
    std::unique_ptr<VqAttribute> stamp(CreateAttribute(20));
    EXPECT_EQ(static_cast<VqTimeStampAttribute*>(stamp.get())->GetDate().Seconds(), 0.0);
    std::unique_ptr<VqAttribute> font(CreateAttribute(30));
    EXPECT_EQ(static_cast<VqFontAttribute*>(font.get())->size, 0u);
}

TEST(AttributeIdentity, ResolutionComparesTheFirstTwoValues) {
    // b differs from a only in the third value, 8 against 24, and still counts as the same; c
    // differs in the first, 120 against 96, and doesn't.
    VqScreenResolutionAttribute a(96, 96, 8), b(96, 96, 24), c(120, 96, 8);
    EXPECT_EQ(a.IsSame(b), 1);
    EXPECT_EQ(a.IsDifferent(b), 0);
    EXPECT_EQ(a.IsSame(c), 0);
    EXPECT_EQ(a.IsDifferent(c), 1);
    // Holds the same three numbers as a, so only the identifier can make the two differ.
    VqScreenSizeAttribute size(96, 96, 8);
    EXPECT_EQ(a.IsSame(size), 0); // other identifier
    // Other classes compare identifiers only.
    VqColorAttribute red(255, 0, 0), blue(0, 0, 255);
    // Sameness here doesn't mean equal colours: red and blue share an identifier and match, though
    // their values differ.
    EXPECT_EQ(red.IsSame(blue), 1);
    VqBackColorAttribute back;
    EXPECT_EQ(red.IsDifferent(back), 1);
}

// The steps run on one attribute and their order matters. It starts with ratio 0:0, so the first
// proposal, 200x100, is accepted and becomes the ratio. After that the oversized side is cut:
// 300x100 becomes 200 wide (100 * 200 / 100), and 100x300 becomes 50 high (100 * 100 / 200).
// 400x200 already fits, and 0x0 stays empty.
TEST(KeepAspect, ConstrainTakesTheFirstProposalThenKeepsIt) {
    VqKeepAspectRatioAttribute keep(1, VqPoint(0, 0));
    struct Step {
        VqPoint proposal, expected;
    } steps[] = {{{200, 100}, {200, 100}},
                 {{300, 100}, {200, 100}},
                 {{100, 300}, {100, 50}},
                 {{400, 200}, {400, 200}},
                 {{0, 0}, {0, 0}}};
    for (const Step& s : steps) {
        VqPoint size = s.proposal;
        keep.Constrain(size);
        EXPECT_EQ(size, s.expected) << s.proposal.x << "x" << s.proposal.y;
    }
    // Later proposals, 400x200 and 0x0 among them, haven't replaced the ratio taken from the
    // first.
    EXPECT_EQ(keep.GetRatio(), VqPoint(200, 100));
    // Switched off, the attribute leaves the proposal alone and reports ratio 0:0, although it was
    // built with 4:3.
    VqKeepAspectRatioAttribute off(0, VqPoint(4, 3));
    VqPoint size(300, 100);
    off.Constrain(size);
    EXPECT_EQ(size, VqPoint(300, 100));
    EXPECT_EQ(off.GetRatio(), VqPoint(0, 0));
}

TEST(KeepAspect, SizeFromLength) {
    struct Case {
        VqPoint ratio;
        int32_t length;
        int fromHeight;
        // With ratio 2:1, a length of 300 taken as the height gives 600x300, and taken as the
        // width gives 300x150. The 4:3 row expects 224, one below the exact 300 * 3 / 4 = 225, so
        // it pins the rounding as well; reordering the arithmetic can break it.
        VqPoint expected;
    } cases[] = {
        {{2, 1}, 300, 1, {600, 300}}, {{2, 1}, 300, 0, {300, 150}}, {{4, 3}, 300, 0, {300, 224}},
        {{4, 3}, 0, 0, {-1, -1}},     {{0, 0}, 300, 0, {-1, -1}},
    };
    for (const Case& c : cases) {
        VqKeepAspectRatioAttribute keep(1, c.ratio);
        // The -1 values show whether the call wrote anything: a zero length or a 0:0 ratio must
        // leave out as it was.
        VqPoint out(-1, -1);
        keep.SizeFromLength(out, c.length, c.fromHeight);
        EXPECT_EQ(out, c.expected) << c.ratio.x << ":" << c.ratio.y << " " << c.length;
    }
}

TEST(KeepAspect, LengthsFromHints) {
    FakeEngineServices services;
    RecordingItem item;
    VqKeepAspectRatioAttribute keep(1, VqPoint(2, 1));
    item.AdoptGeometry(new VqGeometry(VqGeometryHint(2, 1000), VqGeometryHint(3, 300),
                                      VqGeometryHint(2, 1000), VqGeometryHint(1, 0)));
    // Height 300 at 2:1 gives 600. The two hints of 1000 take 10 percent each, leaving 80 percent,
    // and 600 / 0.8 = 750.
    EXPECT_EQ(keep.WidthFromHeightHint(item), 750);
    item.AdoptGeometry(new VqGeometry(VqGeometryHint(3, 300), VqGeometryHint(3, 300),
                                      VqGeometryHint(1, 0), VqGeometryHint(1, 0)));
    // With a hint of kind 3 in the first place as well, no width is derived and the result is 0.
    EXPECT_EQ(keep.WidthFromHeightHint(item), 0);
    // Height from a width hint: 400 / 2, widened by a free share of 100 - 20 - 30 = 50 percent.
    item.AdoptGeometry(new VqGeometry(VqGeometryHint(3, 400), VqGeometryHint(2, 2000),
                                      VqGeometryHint(1, 0), VqGeometryHint(2, 3000)));
    // 400 / 2 = 200, and 200 / 0.5 = 400.
    EXPECT_EQ(keep.HeightFromWidthHint(item), 400);
    VqKeepAspectRatioAttribute off;
    // The item still has the geometry that gave 400, so the 0 comes from the attribute being off.
    EXPECT_EQ(off.HeightFromWidthHint(item), 0);
}

TEST(SizeLock, OverrideRestoresTheOldFlag) {
    FakeEngineServices services;
    RecordingItem item;
    {
        SizeLockOverride lock(item, 0);
        EXPECT_EQ(item.IsSizeLocked(), 0);
    }
    // The item had no lock before, yet the override leaves one behind, with its first flag 0 and
    // its second flag 1.
    auto* after = static_cast<VqGeometryLockAttribute*>(item.FindAttribute(52));
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(after->IsLocked(), 0);
    EXPECT_EQ(after->GetSecondFlag(), 1);

    // Now a lock exists beforehand, with flags 1 and 0. The override must switch off only the
    // first, keep the second at 0, and put the first back to 1 when its scope ends.
    item.SetAttribute(new VqLockSizeAttribute(1, 0));
    {
        SizeLockOverride lock(item, 0);
        EXPECT_EQ(item.IsSizeLocked(), 0);
        EXPECT_EQ(static_cast<VqGeometryLockAttribute*>(item.FindAttribute(52))->GetSecondFlag(),
                  0);
    }
    EXPECT_EQ(item.IsSizeLocked(), 1);
    {
        // The lock removed meanwhile: the end has no effect.
        SizeLockOverride lock(item, 1);
        item.DeleteAttribute(52);
    }
    // A null result also shows that the override's destructor doesn't create the lock again.
    EXPECT_EQ(item.FindAttribute(52), nullptr);
}

// An override reorders the item's attributes and may leave a lock with flag 0 behind; neither
// reaches what is stored: the locks are not in the stored list, and their flags are written
// only for a lock that is on.
TEST(SizeLock, AnOverrideLeavesTheStoredBytesAsTheyWere) {
    FakeEngineServices services;
    struct Case {
        const char* what;
        int32_t lock; // -1 none, else the lock flag (second flag 0)
    };
    const Case cases[] = {{"no lock", -1}, {"a lock that is off", 0}, {"a lock that is on", 1}};
    for (const Case& c : cases) {
        RecordingItem item;
        item.SetAttribute(new VqScreenResolutionAttribute(96, 96, 8));
        // The lock goes between two other attributes, so a change in order has neighbours on both
        // sides that could show up in the bytes.
        if (c.lock >= 0)
            item.SetAttribute(new VqLockSizeAttribute(c.lock, 0));
        item.SetAttribute(new VqScreenSizeAttribute(800, 600, 0));
        // Captures the item by reference, so each call writes the state it has at that moment.
        auto stored = [&item] {
            return WriteBytes([&item](VqArchive& archive) {
                item.SerializeBody(archive, 0);
                item.SerializeFields(archive, 0);
            });
        };
        // The baseline is taken before any override. Each override below sits in its own braces so
        // that its destructor has run before the bytes are compared. Both use the same item, so
        // the second also meets whatever the first left behind.
        const Bytes before = stored();
        { SizeLockOverride unlocked(item, 0); }
        EXPECT_EQ(stored(), before) << c.what;
        { SizeLockOverride locked(item, 1); }
        EXPECT_EQ(stored(), before) << c.what;
    }
}

TEST(Codes, TwoBitCodesAndGrowMode) {
    VqTextWrapAttribute wrap;
    // The second argument is the shift: 0x30 >> 4 is 3, stored as value 4, and GetCode takes the
    // one off again. Likewise 0x4 >> 2 is 1 and gives the rule value 2.
    wrap.SetFromFlags(0x30, 4);
    EXPECT_EQ(wrap.value, 4);
    EXPECT_EQ(wrap.GetCode(), 3);
    VqCaptionPositionAttribute caption(2);
    EXPECT_EQ(caption.GetCode(), 1);
    VqExclusionRuleAttribute rule;
    rule.SetFromFlags(0x4, 2);
    EXPECT_EQ(rule.value, 2);
    VqGrowTextAttribute grow;
    // The grow mode has no such offset: the same bits, 0x30 >> 4, give mode 3 directly.
    grow.SetModeFromFlags(0x30, 4);
    EXPECT_EQ(grow.GetMode(), 3);
}

TEST(VerticalPosition, StoredWithItsItemsResolution) {
    FakeEngineServices services;
    RecordingItem item;
    // The two resolutions differ so that mixed-up axes would show: 96 at 96 and 72 at 72 both come
    // to 864 units.
    item.SetAttribute(new VqScreenResolutionAttribute(96, 72, 8));
    VqVerticalPositionAttribute position(7);
    position.savedLocation = VqPoint(96, 72);
    position.reanchorPending = 1;
    const Bytes bytes = WriteBytes([&](VqArchive& a) { position.SerializeWithItem(a, item); });
    // Numbers carry a bias of 16 and seven bits per byte, low bits first: 0x17 is 23 - 16 = 7, and
    // F0 06 is 112 + 6 * 128 = 880, less 16 = 864.
    EXPECT_EQ(bytes, Hex("17 F0 06 F0 06")); // 7, then 864 and 864 units
    VqVerticalPositionAttribute back;
    // Reading needs an item with the same resolution to turn 864 units back into 96 and 72. The
    // pending mark was 1 when written but isn't stored, so it reads back as 0.
    ReadBytes(bytes, [&](VqArchive& a) { back.SerializeWithItem(a, item); });
    EXPECT_EQ(back.anchor, 7);
    EXPECT_EQ(back.savedLocation, VqPoint(96, 72));
    EXPECT_EQ(back.reanchorPending, 0);
    // Its own payload is empty.
    EXPECT_TRUE(WriteBytes([&](VqArchive& a) { position.Serialize(a); }).empty());
}

TEST(ColorAttribute, BrushOfTheColour) {
    VqColorAttribute color(10, 20, 30);
    HBRUSH brush = color.CreateBrush();
    LOGBRUSH info = {};
    // GetObjectA returns 0 on failure, so this makes sure info was filled before its colour is
    // compared.
    ASSERT_NE(GetObjectA(brush, sizeof info, &info), 0);
    EXPECT_EQ(info.lbColor, RGB(10, 20, 30));
    // The caller owns the brush that CreateBrush returns and has to delete it.
    DeleteObject(brush);
}

} // namespace

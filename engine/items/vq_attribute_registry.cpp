/*
 * Maps 16-bit attribute identifiers to functions that create the matching objects, which is how a
 * reader turns a stored identifier into an attribute. The table is filled on first use: lookups,
 * counting and outside registrations all call BuildAttributeClassTable first, so the built-in
 * classes take the front places. Records are then found by a linear scan over a separate array of
 * identifiers that runs parallel to the records.
 */
#include "vq_attribute_registry.h"

#include "vq_color_attributes.h"
#include "vq_container_attributes.h"
#include "vq_exception.h"
#include "vq_geometry_lock_attributes.h"
#include "vq_item_attributes.h"
#include "vq_layout_attributes.h"
#include "vq_screen_attributes.h"
#include "vq_text_attributes.h"

namespace {
// Yields one plain function per class, whose address can stand in the constant table below. T
// needs a default constructor, and the caller owns the result.
template <class T> VqAttribute* Create() {
    return new T();
}

struct Builtin {
    int16_t id;
    AttributeCreator creator;
};

// The engine's attribute classes, in registration order.
constexpr Builtin kBuiltins[] = {
    {VqColorAttribute::kId, Create<VqColorAttribute>},
    {VqForeColorAttribute::kId, Create<VqForeColorAttribute>},
    {VqBackColorAttribute::kId, Create<VqBackColorAttribute>},
    {VqSourceFileAttribute::kId, Create<VqSourceFileAttribute>},
    {VqNameAttribute::kId, Create<VqNameAttribute>},
    {VqReadOnlyAttribute::kId, Create<VqReadOnlyAttribute>},
    {VqCoordinateUnitAttribute::kId, Create<VqCoordinateUnitAttribute>},
    {VqScreenResolutionAttribute::kId, Create<VqScreenResolutionAttribute>},
    {VqScreenSizeAttribute::kId, Create<VqScreenSizeAttribute>},
    {VqTimeStampAttribute::kId, Create<VqTimeStampAttribute>},
    {VqCreateTimeAttribute::kId, Create<VqCreateTimeAttribute>},
    {VqModifyTimeAttribute::kId, Create<VqModifyTimeAttribute>},
    {VqFontAttribute::kId, Create<VqFontAttribute>},
    {VqTextAlignAttribute::kId, Create<VqTextAlignAttribute>},
    {VqBrowseModeAttribute::kId, Create<VqBrowseModeAttribute>},
    {VqFaceColorAttribute::kId, Create<VqFaceColorAttribute>},
    {VqShadowColorAttribute::kId, Create<VqShadowColorAttribute>},
    {VqHighlightColorAttribute::kId, Create<VqHighlightColorAttribute>},
    {VqAlignContentsAttribute::kId, Create<VqAlignContentsAttribute>},
    {VqBorderStyleAttribute::kId, Create<VqBorderStyleAttribute>},
    {VqLineStyleAttribute::kId, Create<VqLineStyleAttribute>},
    {VqCaptionPositionAttribute::kId, Create<VqCaptionPositionAttribute>},
    {VqExclusionRuleAttribute::kId, Create<VqExclusionRuleAttribute>},
    {VqKeepAspectRatioAttribute::kId, Create<VqKeepAspectRatioAttribute>},
    {VqGeometryLockAttribute::kId, Create<VqGeometryLockAttribute>},
    {VqLockLocationAttribute::kId, Create<VqLockLocationAttribute>},
    {VqLockSizeAttribute::kId, Create<VqLockSizeAttribute>},
    {foIPFontTokenAttribute::kId, Create<foIPFontTokenAttribute>},
    {VqHyperlinkColorAttribute::kId, Create<VqHyperlinkColorAttribute>},
    {VqHyperLinkVisitedColorAttribute::kId, Create<VqHyperLinkVisitedColorAttribute>},
    {VqVerticalPositionAttribute::kId, Create<VqVerticalPositionAttribute>},
    {VqHyperLinkStyleAttribute::kId, Create<VqHyperLinkStyleAttribute>},
    {VqGrowTextAttribute::kId, Create<VqGrowTextAttribute>},
    {VqTextWrapAttribute::kId, Create<VqTextWrapAttribute>},
};
// Adding or removing a built-in class must change this number too, or the build stops.
static_assert(sizeof kBuiltins / sizeof kBuiltins[0] == 34, "the engine registers 34 classes");

const AttributeRegistration* gTable[AttributeRegistration::kTableSize];
// The ids of gTable's records, side by side: every attribute read looks its class up, and a scan
// of this array reads a cache line or two where one through the records would read a line per
// record, each lost again while a large document is read.
uint16_t gIds[AttributeRegistration::kTableSize];
// The count and the flag have constant initial values, so they are ready before any static object
// of another source file registers its class during startup.
size_t gCount = 0;
bool gBuilt = false;

// Writes both arrays at the same index, which FindAttributeClass relies on. A full table throws
// before anything is written.
void Append(const AttributeRegistration* record) {
    if (gCount >= AttributeRegistration::kTableSize)
        throw VqException();
    gIds[gCount] = static_cast<uint16_t>(record->Id());
    gTable[gCount++] = record;
}
} // namespace

void BuildAttributeClassTable() {
    if (gBuilt)
        return;
    // Set before the loop, so a call arriving while the table is being filled returns at once
    // instead of filling it again.
    gBuilt = true;
    // Made once and kept for the process, like the registrations of other classes.
    for (const Builtin& builtin : kBuiltins)
        Append(new AttributeRegistration(builtin.id, builtin.creator,
                                         AttributeRegistration::Builtin{}));
}

AttributeRegistration::AttributeRegistration(int16_t id, AttributeCreator creator)
    : id_(id), creator_(creator) {
    // The built-in records go in first, at indices 0 to 33. As lookup returns the first match, a
    // later registration with a built-in identifier does not replace that class.
    BuildAttributeClassTable();
    // The table keeps this address, so the registration must live as long as lookups are made. The
    // identifier is already set, as Append reads it.
    Append(this);
}

const AttributeRegistration* FindAttributeClass(int16_t id) {
    BuildAttributeClassTable();
    for (size_t i = 0; i < gCount; ++i) {
        // Both sides are compared unsigned, so an identifier above 32767 that arrives as a
        // negative int16_t still matches.
        if (gIds[i] == static_cast<uint16_t>(id))
            return gTable[i];
    }
    return nullptr;
}

// Includes classes registered from outside, so the result can exceed 34.
size_t AttributeClassCount() {
    BuildAttributeClassTable();
    return gCount;
}

// Returns null both for an unknown identifier and for a class registered without a creator.
// Otherwise the caller owns the new attribute.
VqAttribute* CreateAttribute(int16_t id) {
    const AttributeRegistration* record = FindAttributeClass(id);
    return record && record->Creator() ? record->Creator()() : nullptr;
}

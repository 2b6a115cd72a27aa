/*
 * Gives the colour attributes their starting colours, unpacks Windows colour values into channels,
 * makes brushes from them and moves the channels through an archive. The constructors that ask the
 * system or the browser settings copy the colour once, so a later change there does not reach an
 * existing attribute.
 */
#include "vq_color_attributes.h"

#include "vq_archive.h"
#include "vq_engine_services.h"
#include "vq_exception.h"

#include <windows.h>

void VqColorAttribute::SetColorRef(uint32_t color) {
    // Each cast keeps the low 8 bits, so the top byte is dropped: 0x00336699 gives red 0x99, green
    // 0x66, blue 0x33.
    red_ = static_cast<uint8_t>(color);
    green_ = static_cast<uint8_t>(color >> 8);
    blue_ = static_cast<uint8_t>(color >> 16);
}

HBRUSH VqColorAttribute::CreateBrush() const {
    HBRUSH brush = ::CreateSolidBrush(RGB(red_, green_, blue_));
    if (!brush)
        throw VqException();
    return brush;
}

void VqColorAttribute::Serialize(VqArchive& archive) {
    // Both branches must keep the order red, green, blue.
    if (archive.IsLoading()) {
        red_ = static_cast<uint8_t>(archive.ReadVarInt(0));
        green_ = static_cast<uint8_t>(archive.ReadVarInt(0));
        blue_ = static_cast<uint8_t>(archive.ReadVarInt(0));
    } else {
        archive.WriteVarInt(red_, 0);
        archive.WriteVarInt(green_, 0);
        archive.WriteVarInt(blue_, 0);
    }
}

VqForeColorAttribute::VqForeColorAttribute() : VqColorAttribute(255, 255, 255) {}
VqBackColorAttribute::VqBackColorAttribute() = default;
VqFaceColorAttribute::VqFaceColorAttribute() = default;

VqShadowColorAttribute::VqShadowColorAttribute() {
    SetColorRef(::GetSysColor(COLOR_BTNSHADOW));
}

VqHighlightColorAttribute::VqHighlightColorAttribute() {
    SetColorRef(::GetSysColor(COLOR_BTNHIGHLIGHT));
}

VqHyperlinkColorAttribute::VqHyperlinkColorAttribute() {
    SetColorRef(GetEngineServices().GetBrowserInfo().linkColor);
}

VqHyperLinkVisitedColorAttribute::VqHyperLinkVisitedColorAttribute() {
    SetColorRef(GetEngineServices().GetBrowserInfo().visitedColor);
}

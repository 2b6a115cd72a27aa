// FakeFoDocument's hyperlink settings.
#include "fake_fo_document.h"

#include "vq_color_attributes.h"
#include "vq_container_attributes.h"

namespace {
// Sets the color on a freshly made attribute and hands the same pointer back, so construction,
// coloring and the SetAttribute call fit in one expression.
VqColorAttribute* Colored(VqColorAttribute* attribute, uint32_t color) {
    attribute->SetColorRef(color);
    return attribute;
}
} // namespace

void FakeFoDocument::SetHyperlinkColors(uint32_t link, uint32_t visited) {
    SetAttribute(Colored(new VqHyperlinkColorAttribute(0, 0, 0), link));
    SetAttribute(Colored(new VqHyperLinkVisitedColorAttribute(0, 0, 0), visited));
}

void FakeFoDocument::SetHyperlinkStyle(int32_t style) {
    SetAttribute(new VqHyperLinkStyleAttribute(style));
}

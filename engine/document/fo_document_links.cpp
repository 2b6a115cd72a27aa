// foDocument's hyperlink settings: the document's own link colours and style, and the host
// notice.
#include "fo_document.h"

#include "vq_color_attributes.h"
#include "vq_container_attributes.h"
#include "vq_engine_services.h"

namespace {
const VqColorAttribute* ColorOf(const VqItem& item, int16_t id) {
    return dynamic_cast<const VqColorAttribute*>(item.FindAttribute(id));
}
} // namespace

int32_t foDocument::NotifyHost(int16_t, void*) {
    // No host callback is reachable from here.
    return 0;
}

int foDocument::HasHyperlinkColor() const {
    return ColorOf(*this, VqHyperlinkColorAttribute::kId) ? 1 : 0;
}

uint32_t foDocument::GetHyperlinkColor() const {
    const VqColorAttribute* color = ColorOf(*this, VqHyperlinkColorAttribute::kId);
    return color ? color->GetColorRef() : 0;
}

int foDocument::HasVisitedHyperlinkColor() const {
    return ColorOf(*this, VqHyperLinkVisitedColorAttribute::kId) ? 1 : 0;
}

uint32_t foDocument::GetVisitedHyperlinkColor() const {
    const VqColorAttribute* color = ColorOf(*this, VqHyperLinkVisitedColorAttribute::kId);
    return color ? color->GetColorRef() : 0;
}

uint32_t foDocument::GetHyperlinkStyle() const {
    if (auto* style = dynamic_cast<const VqHyperLinkStyleAttribute*>(
            FindAttribute(VqHyperLinkStyleAttribute::kId)))
        return static_cast<uint32_t>(style->style);
    return GetEngineServices().GetBrowserInfo().linkStyle;
}

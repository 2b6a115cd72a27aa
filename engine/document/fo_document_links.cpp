// foDocument's hyperlink defaults: the document's own link colours and style, and the link
// under a point.
#include "fo_document.h"

#include "vq_color_attributes.h"
#include "vq_container_attributes.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_hyper_link.h"
#include "vq_text_hyper_link.h"

#include <exception>
#include <memory>

namespace {
const VqColorAttribute* ColorOf(const VqItem& item, int16_t id) {
    return dynamic_cast<const VqColorAttribute*>(item.FindAttribute(id));
}

template <class Attribute> std::unique_ptr<VqAttribute> NewColor(uint32_t color) {
    return std::make_unique<Attribute>(static_cast<uint8_t>(color),
                                       static_cast<uint8_t>(color >> 8),
                                       static_cast<uint8_t>(color >> 16));
}

// Takes the attribute off, lets every link look again, puts the new one on (null: none) and
// lets them look again. The new attribute goes on even when a link fails to refresh: the
// first failure is raised once the document holds what was asked.
void Replace(foDocument& document, int16_t id, std::unique_ptr<VqAttribute> attribute) {
    document.DeleteAttribute(id);
    std::exception_ptr failure;
    try {
        VqHyperLink::UpdateAllAppearances();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!attribute) {
        if (failure)
            std::rethrow_exception(failure);
        return;
    }
    // The list owns it once it is in.
    document.SetAttribute(attribute.get());
    attribute.release();
    VqHyperLink::UpdateAllAppearances();
    if (failure)
        std::rethrow_exception(failure);
}
} // namespace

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

int foDocument::HasHyperlinkStyle() const {
    return FindAttribute(VqHyperLinkStyleAttribute::kId) ? 1 : 0;
}

void foDocument::SetHyperlinkColor(const uint32_t* color) {
    if (!color)
        throw VqNullObject();
    Replace(*this, VqHyperlinkColorAttribute::kId, NewColor<VqHyperlinkColorAttribute>(*color));
}

void foDocument::RemoveHyperlinkColor() {
    Replace(*this, VqHyperlinkColorAttribute::kId, nullptr);
}

void foDocument::SetVisitedHyperlinkColor(const uint32_t* color) {
    if (!color)
        throw VqNullObject();
    Replace(*this, VqHyperLinkVisitedColorAttribute::kId,
            NewColor<VqHyperLinkVisitedColorAttribute>(*color));
}

void foDocument::RemoveVisitedHyperlinkColor() {
    Replace(*this, VqHyperLinkVisitedColorAttribute::kId, nullptr);
}

void foDocument::SetHyperlinkStyle(int32_t style) {
    Replace(*this, VqHyperLinkStyleAttribute::kId,
            std::make_unique<VqHyperLinkStyleAttribute>(style));
}

void foDocument::RemoveHyperlinkStyle() {
    Replace(*this, VqHyperLinkStyleAttribute::kId, nullptr);
}

VqHyperLink* foDocument::HyperlinkAtPoint(const VqPoint& point) {
    VqItem* hit = HitTest(point);
    if (auto* link = dynamic_cast<VqHyperLink*>(hit))
        return link;
    if (auto* text = dynamic_cast<VqKitText*>(hit))
        return text->FindHyperlinkAtPoint(point);
    return nullptr;
}

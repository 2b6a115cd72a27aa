// VqKitText's list of hyperlinks: adding, removing, restyling, asking the host for flags and
// finding links by range and point; and its kit areas as rectangles.
#include "vq_kit_text.h"

#include "fo_document.h"
#include "vq_live_items.h"
#include "vq_text_hyper_link.h"

namespace {
// The settings report after a change of the links.
void ReportSettings(VqKitText& text) {
    dynamic_cast<foDocument&>(*text.GetDocument(1)).SendStyleInfo(&text, 0);
}
} // namespace

void VqKitText::AddHyperlink(VqTextHyperLink* link) {
    if (!link)
        return;
    // A link lives in the list of its own text, once: an attached link is in a list already.
    if (link->GetText() != this || link->IsAttached())
        throw VqException();
    if (!hyperlinks)
        hyperlinks = new VqTList<VqTextHyperLink>(10);
    hyperlinks->Append(link);
    // All or nothing: the caller keeps the link when any step fails.
    try {
        link->Attach();
        ReportSettings(*this);
    } catch (...) {
        if (link->IsAttached()) {
            try {
                link->Detach();
            } catch (...) {
                // The runs may keep the look; the link still leaves the list.
            }
        }
        hyperlinks->Remove(link);
        throw;
    }
}

void VqKitText::RemoveHyperlink(VqTextHyperLink* link) {
    bool removed = false;
    if (hyperlinks && link && hyperlinks->FindNode(link)) {
        link->Detach();
        hyperlinks->Remove(link);
        removed = true;
    }
    try {
        ReportSettings(*this);
    } catch (...) {
        // The text keeps the link when the removal cannot complete.
        if (removed) {
            try {
                hyperlinks->Append(link);
                link->Attach();
            } catch (...) {
            }
        }
        throw;
    }
}

void VqKitText::ReapplyHyperlinkStyles() {
    if (!hyperlinks)
        return;
    VqTListIterator<VqTextHyperLink> links(hyperlinks);
    for (VqTextHyperLink* link = links.First(); link; link = links.Next()) {
        // The range comes from the runs: a link whose characters were all deleted keeps an old
        // cached range, which must not put the look on characters typed there since.
        link->RecomputeRange(1);
        link->Attach();
    }
    ReportSettings(*this);
}

void VqKitText::RefreshHyperlinkFlags() {
    if (!hyperlinks)
        return;
    // The host may delete any link, the text or the document while it answers; the iterator
    // steps over removed links and ends when the list goes with the text.
    VqLiveItems self;
    self.Add(this);
    VqTListIterator<VqTextHyperLink> links(hyperlinks);
    for (VqTextHyperLink* link = links.First(); link; link = links.Next()) {
        VqLiveItems held;
        held.Add(link);
        const int32_t answer = link->NotifyHost(VqHyperLink::kEventAskFlags);
        if (!self.At(0))
            return;
        auto* alive = static_cast<VqTextHyperLink*>(held.At(0));
        if (alive && hyperlinks && hyperlinks->FindNode(alive))
            alive->SetFlags(static_cast<uint16_t>(answer));
    }
}

bool VqKitText::RefreshLoadedLinks() {
    if (!hyperlinks || hyperlinks->IsEmpty())
        return true;
    VqLiveItems self;
    self.Add(this);
    RefreshHyperlinkFlags();
    return self.At(0) != nullptr;
}

void VqKitText::ReapplyLoadedLinks() {
    // A text that never held a link has no document to report to while it is being built.
    if (hyperlinks && !hyperlinks->IsEmpty())
        ReapplyHyperlinkStyles();
}

void VqKitText::FindHyperlinksInRange(VqTList<VqTextHyperLink>& out, int32_t start, int32_t end) {
    if (!hyperlinks)
        return;
    for (const VqPtrList::Node* node = hyperlinks->GetHead(); node; node = node->next) {
        VqTextHyperLink* link = VqTList<VqTextHyperLink>::DataOf(node);
        int32_t a = 0;
        int32_t b = 0;
        link->GetRange(a, b);
        if (a < 0 || b <= a)
            continue; // no run carries the link any more
        const bool overlaps = start < end && ((a <= start && start < b) || (a < end && end <= b) ||
                                              (start < a && b < end));
        const bool holdsCaret = start == end && a < start && start < b;
        if (overlaps || holdsCaret)
            out.Append(link);
    }
}

VqTextHyperLink* VqKitText::FindHyperlinkAtPoint(const VqPoint& windowPoint) {
    if (!hyperlinks)
        return nullptr;
    const KitPoint point{windowPoint.y, windowPoint.x};
    for (const VqPtrList::Node* node = hyperlinks->GetHead(); node; node = node->next) {
        VqTextHyperLink* link = VqTList<VqTextHyperLink>::DataOf(node);
        if (link->HitTest(point))
            return link;
    }
    return nullptr;
}

void VqKitText::DeleteAllHyperlinks() noexcept {
    if (hyperlinks)
        hyperlinks->DeleteAll();
}

void VqKitText::GetAreaBounds(VqRect& page, VqRect& visible) {
    const KitRef object = GetKitObject();
    if (!object)
        throw VqNullObject();
    KitRect p{};
    KitRect v{};
    pgAreaBounds(object, &p, &v);
    page = VqRect(p.left, p.top, p.right, p.bottom);
    visible = VqRect(v.left, v.top, v.right, v.bottom);
}

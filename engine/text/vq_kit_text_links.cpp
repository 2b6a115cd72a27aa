// VqKitText's list of hyperlinks and its kit areas as rectangles.
#include "vq_kit_text.h"

#include "fo_document.h"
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

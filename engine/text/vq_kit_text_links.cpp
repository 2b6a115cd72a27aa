// VqKitText's list of hyperlinks: adding, removing, restyling, asking the host for flags and
// finding links by range and point; and its kit areas as rectangles.
#include "vq_kit_text.h"

#include "fo_document.h"
#include "vq_live_items.h"
#include "vq_text_hyper_link.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace {
// The settings report after a change of the links.
void ReportSettings(VqKitText& text) {
    dynamic_cast<foDocument&>(*text.GetDocument(1)).SendStyleInfo(&text, 0);
}

// Ends a kit style walk when it goes out of scope.
class StyleWalk {
public:
    StyleWalk(KitRef object, int32_t start) : object_(object) {
        pgPrepareStyleWalk(object_, start, &walk, 0);
    }
    StyleWalk(const StyleWalk&) = delete;
    StyleWalk& operator=(const StyleWalk&) = delete;
    ~StyleWalk() { pgPrepareStyleWalk(object_, 0, nullptr, 0); }
    KitStyleWalk walk{};

private:
    KitRef object_;
};

// The range of every link address that runs carry: its first unbroken stretch of runs, the
// end capped at the text's size (the rule of VqTextHyperLink::RecomputeRange).
using LinkRanges = std::unordered_map<intptr_t, std::pair<int32_t, int32_t>>;

LinkRanges FindLinkRanges(KitRef object) {
    LinkRanges ranges;
    const int32_t length = pgTextSize(object);
    StyleWalk walk(object, 0);
    intptr_t open = 0; // the link whose stretch the previous run continued
    int32_t next = 0;
    // Each run must move the walk on, so a damaged run table cannot hold it in place.
    while (pgWalkNextStyle(&walk.walk) >= 0 && walk.walk.offset < length &&
           walk.walk.runEnd > walk.walk.offset && walk.walk.offset >= next) {
        next = walk.walk.runEnd;
        const KitStyle& style = walk.walk.style;
        const intptr_t value = style.linkTag == VqTextHyperLink::kLinkTag ? style.linkValue : 0;
        const int32_t runEnd = std::min(walk.walk.runEnd, length);
        if (value && value == open) {
            ranges[value].second = runEnd;
        } else if (value && ranges.find(value) == ranges.end()) {
            ranges.emplace(value, std::make_pair(walk.walk.offset, runEnd));
            open = value;
            continue;
        }
        if (value != open)
            open = 0;
    }
    return ranges;
}

// The link address that the run holding offset carries; 0 for none or outside the text.
intptr_t LinkValueAt(KitRef object, int32_t offset) {
    if (offset < 0 || offset >= pgTextSize(object))
        return 0;
    StyleWalk walk(object, offset);
    if (pgWalkNextStyle(&walk.walk) < 0 || walk.walk.offset > offset || walk.walk.runEnd <= offset)
        return 0;
    return walk.walk.style.linkTag == VqTextHyperLink::kLinkTag ? walk.walk.style.linkValue : 0;
}
// Puts link into the list before the link at position; past the end it is appended.
void InsertLink(VqTList<VqTextHyperLink>& list, VqTextHyperLink* link, size_t position) {
    VqPtrList::Node* before = list.GetHead();
    for (size_t i = 0; before && i < position; ++i)
        before = before->next;
    if (before)
        list.InsertBeforeNode(before, link);
    else
        list.Append(link);
}
} // namespace

void VqKitText::AddHyperlink(VqTextHyperLink* link, size_t position) {
    if (!link)
        return;
    // A link lives in the list of its own text, once: an attached link is in a list already.
    if (link->GetText() != this || link->IsAttached())
        throw VqException();
    if (!hyperlinks)
        hyperlinks = new VqTList<VqTextHyperLink>(10);
    InsertLink(*hyperlinks, link, position);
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

size_t VqKitText::RemoveHyperlink(VqTextHyperLink* link) {
    bool removed = false;
    size_t position = kAppendLink;
    if (hyperlinks && link && hyperlinks->FindNode(link)) {
        link->Detach();
        position = 0;
        for (const VqPtrList::Node* node = hyperlinks->GetHead();
             node && VqTList<VqTextHyperLink>::DataOf(node) != link; node = node->next)
            ++position;
        hyperlinks->Remove(link);
        removed = true;
    }
    try {
        ReportSettings(*this);
    } catch (...) {
        // The text keeps the link when the removal cannot complete.
        if (removed) {
            try {
                InsertLink(*hyperlinks, link, position);
                link->Attach();
            } catch (...) {
            }
        }
        throw;
    }
    return position;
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
    if (!hyperlinks || hyperlinks->IsEmpty())
        return;
    const KitRef object = GetKitObject();
    if (!object)
        throw VqNullObject();
    // One walk over the runs gives every link its range, as each link would find it alone.
    const LinkRanges ranges = FindLinkRanges(object);
    for (const VqPtrList::Node* node = hyperlinks->GetHead(); node; node = node->next) {
        VqTextHyperLink* link = VqTList<VqTextHyperLink>::DataOf(node);
        const auto found = ranges.find(reinterpret_cast<intptr_t>(link));
        if (found == ranges.end())
            continue; // no run carries the link any more
        const int32_t a = found->second.first;
        const int32_t b = found->second.second;
        const bool overlaps = start < end && ((a <= start && start < b) || (a < end && end <= b) ||
                                              (start < a && b < end));
        const bool holdsCaret = start == end && a < start && start < b;
        if (overlaps || holdsCaret)
            out.Append(link);
    }
}

VqTextHyperLink* VqKitText::FindHyperlinkAtPoint(const VqPoint& windowPoint) {
    if (!hyperlinks || hyperlinks->IsEmpty())
        return nullptr;
    const KitRef object = GetKitObject();
    if (!object)
        throw VqNullObject();
    const KitPoint point{windowPoint.y, windowPoint.x};
    // A link can accept the point only when its runs hold the character at the point or the
    // one before it; only those are asked, in list order.
    const int32_t c = pgPtToChar(object, &point, 0);
    const intptr_t at = LinkValueAt(object, c);
    const intptr_t before = LinkValueAt(object, c - 1);
    if (!at && !before)
        return nullptr;
    for (const VqPtrList::Node* node = hyperlinks->GetHead(); node; node = node->next) {
        VqTextHyperLink* link = VqTList<VqTextHyperLink>::DataOf(node);
        const auto value = reinterpret_cast<intptr_t>(link);
        if ((value == at || value == before) && link->HitTest(point))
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

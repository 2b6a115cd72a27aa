// VqHyperLink: the list of every link, the colour chain, the host notice and the requests of
// class 102 that all link classes share.
#include "vq_hyper_link.h"

#include "fo_document.h"
#include "vq_class_info.h"
#include "vq_command.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_item_commands.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <new>

namespace {
VqObject* CreateHyperLink(uint16_t* version) {
    *version = 0;
    // A refused allocation gives null here instead of an exception.
    return new (std::nothrow) VqHyperLink();
}
const ClassInfo gHyperLinkClass(ClassKey(VqHyperLink::kClassId), CreateHyperLink);

// Made on first use and never destroyed, so a link that outlives static destruction still
// leaves it safely.
VqTList<VqHyperLink>* gAllHyperlinks = nullptr;

VqTList<VqHyperLink>& AllLinks() {
    if (!gAllHyperlinks)
        gAllHyperlinks = new VqTList<VqHyperLink>(10);
    return *gAllHyperlinks;
}

// The agreement rule over one field of a get.
template <class T, class V> void Agree(basicCommand& block, int32_t bit, T& field, V value) {
    // The first link to answer fills the field; later ones only compare with it. For values 1, 1,
    // 2 the field stays 1 and the third link clears the same bit. Nothing sets that bit again,
    // because the seen bit stays on.
    if (!(block.seen & bit)) {
        field = static_cast<T>(value);
        block.seen |= bit;
        block.same |= bit;
    } else if (field != static_cast<T>(value)) {
        block.same &= ~bit;
    }
}

// A deep copy of a target that frees exactly the blocks it made, whatever the host wrote into
// the record meanwhile.
class TargetCopy {
public:
    explicit TargetCopy(const HyperlinkInfo& from) : record_() {
        CopyHyperlinkInfo(record_, from);
        // Remembers the blocks made by the copy, because the host gets a writable record and may
        // replace both pointers.
        data1_ = record_.data1;
        data2_ = record_.data2;
    }
    // Two copies holding the same pointers would free the same blocks twice.
    TargetCopy(const TargetCopy&) = delete;
    TargetCopy& operator=(const TargetCopy&) = delete;
    ~TargetCopy() {
        // Puts the original pointers back before freeing, so a pointer the host stored in the
        // record is never released here.
        record_.data1 = data1_;
        record_.data2 = data2_;
        FreeHyperlinkInfoBlocks(record_);
    }
    HyperlinkInfo* Get() { return &record_; }

private:
    HyperlinkInfo record_;
    uint8_t* data1_;
    uint8_t* data2_;
};
} // namespace

VqHyperLink::VqHyperLink() {
    // If joining the list throws, construction fails and the destructor body does not run, so
    // there is no node to take back.
    Enlist();
}

// The node pointer is deliberately not among the copied members: the copy needs a node of its own,
// or both links would try to remove the same one.
VqHyperLink::VqHyperLink(const VqHyperLink& other)
    : VqItem(other), target_(other.target_), hasOwnColor_(other.hasOwnColor_),
      ownColor_(other.ownColor_), hasOwnVisitedColor_(other.hasOwnVisitedColor_),
      ownVisitedColor_(other.ownVisitedColor_) {
    Enlist();
}

VqHyperLink::~VqHyperLink() {
    if (allNode_ && gAllHyperlinks)
        gAllHyperlinks->RemoveNode(allNode_);
    allNode_ = nullptr;
}

void VqHyperLink::Enlist() {
    // Keeping the node lets the destructor unlink this link without searching the list.
    allNode_ = AllLinks().Append(this);
}

VqObject* VqHyperLink::Clone() const {
    return new VqHyperLink(*this);
}

const ClassInfo& VqHyperLink::GetClassInfo() const {
    return gHyperLinkClass;
}

const VqTList<VqHyperLink>& VqHyperLink::AllHyperlinks() {
    return AllLinks();
}

size_t VqHyperLink::CountAll() {
    // Counts without creating the list, unlike AllHyperlinks.
    return gAllHyperlinks ? gAllHyperlinks->GetCount() : 0;
}

void VqHyperLink::UpdateAllAppearances() {
    if (!gAllHyperlinks)
        return;
    // Holds the first failure until the walk is over, so that one failing link does not leave the
    // rest with an old look. Later failures are discarded.
    std::exception_ptr first;
    // The iterator survives the removal of any link, the current one included; links made
    // meanwhile join the tail and are visited too.
    VqTListIterator<VqHyperLink> it(*gAllHyperlinks);
    for (VqHyperLink* link = it.First(); link; link = it.Next()) {
        try {
            link->UpdateAppearance();
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

void VqHyperLink::SetInfo(const HyperlinkInfoHolder& info) {
    // Stores the target without calling UpdateAppearance, unlike the colour setters; a caller that
    // needs a redraw must ask for it.
    target_ = info;
}

void VqHyperLink::SetFlags(uint16_t flags) {
    // Overwrites the whole word. To change one bit, start from GetFlags and merge.
    target_.Get().flags = flags;
}

int32_t VqHyperLink::QueryReserved(int32_t) {
    return 0;
}

void VqHyperLink::UpdateAppearance() {}

int32_t VqHyperLink::NotifyHost(int16_t event) {
    auto* document = dynamic_cast<foDocument*>(GetDocument(1));
    // Raised both for a link without a document and for one in a document of another class.
    if (!document)
        throw VqNullObject();
    // The host works on this local copy, not on the link's own target. If it deletes the link
    // during the call, the copy's blocks stay valid, and its destructor touches nothing of the
    // link.
    TargetCopy copy(target_.Peek());
    return document->NotifyHost(event, copy.Get());
}

void VqHyperLink::SetOwnColor(uint32_t color) {
    // Presence is kept apart from the value, so 0 (black) is a valid own colour.
    hasOwnColor_ = 1;
    ownColor_ = color;
    UpdateAppearance();
}

void VqHyperLink::ClearOwnColor() {
    // The old value stays in ownColor_ but is not used while the flag is 0.
    hasOwnColor_ = 0;
    UpdateAppearance();
}

void VqHyperLink::SetOwnVisitedColor(uint32_t color) {
    hasOwnVisitedColor_ = 1;
    ownVisitedColor_ = color;
    UpdateAppearance();
}

void VqHyperLink::ClearOwnVisitedColor() {
    hasOwnVisitedColor_ = 0;
    UpdateAppearance();
}

// The first source that has a colour wins: the link, then its document, then the browser settings.
// It is looked up on every call, so a change in the document needs only a redraw.
uint32_t VqHyperLink::GetColor() const {
    if (hasOwnColor_)
        return ownColor_;
    auto* document = dynamic_cast<foDocument*>(GetDocument(0));
    if (!document)
        return kDetachedColor;
    if (document->HasHyperlinkColor())
        return document->GetHyperlinkColor();
    return GetEngineServices().GetBrowserInfo().linkColor;
}

// The same chain for visited links. It does not test whether the link is visited; choosing between
// the two colours is up to the caller.
uint32_t VqHyperLink::GetVisitedColor() const {
    if (hasOwnVisitedColor_)
        return ownVisitedColor_;
    auto* document = dynamic_cast<foDocument*>(GetDocument(0));
    if (!document)
        return kDetachedColor;
    if (document->HasVisitedHyperlinkColor())
        return document->GetVisitedHyperlinkColor();
    return GetEngineServices().GetBrowserInfo().visitedColor;
}

bool VqHyperLink::HandleRequest(PropertyRequest& request) {
    bool answered = VqItem::HandleRequest(request);
    // A request of another class, or one without a data block, ends with the item's own answer.
    if (request.requestClass != kRequestHyperlink || !request.data)
        return answered;
    auto& block = *static_cast<foHyperlinkProp*>(request.data);
    // The target fields need the caller's record; without one only the colours are served.
    HyperlinkInfo* info = block.info;
    const int32_t asked = block.asked;
    if (request.get) {
        if (info && (asked & foHyperlinkProp::kKind)) {
            Agree(block, foHyperlinkProp::kKind, info->kind, target_.Peek().kind);
            answered = true;
        }
        if (info && (asked & foHyperlinkProp::kData1)) {
            // The first link fills the caller's buffer, later ones compare against it. Without a
            // buffer, length1 is set to 0 for an empty target and otherwise left as it was; the
            // seen bit goes on in each case.
            if (!(block.seen & foHyperlinkProp::kData1)) {
                if (info->data1)
                    target_.GetData1(info->data1, info->length1);
                else if (target_.Length1() == 0)
                    info->length1 = 0;
                block.seen |= foHyperlinkProp::kData1;
                block.same |= foHyperlinkProp::kData1;
            } else if (!target_.SameData1(info->data1, info->length1)) {
                block.same &= ~foHyperlinkProp::kData1;
            }
            answered = true;
        }
        if (info && (asked & foHyperlinkProp::kData2)) {
            if (!(block.seen & foHyperlinkProp::kData2)) {
                if (info->data2)
                    target_.GetData2(info->data2, info->length2);
                else if (target_.Length2() == 0)
                    info->length2 = 0;
                block.seen |= foHyperlinkProp::kData2;
                block.same |= foHyperlinkProp::kData2;
            } else if (!target_.SameData2(info->data2, info->length2)) {
                block.same &= ~foHyperlinkProp::kData2;
            }
            answered = true;
        }
        if (info && (asked & foHyperlinkProp::kFlags)) {
            Agree(block, foHyperlinkProp::kFlags, info->flags, target_.Peek().flags);
            answered = true;
        }
        // Reports only the link's own colour, not one inherited from the document or the browser
        // settings, so it needs no info record.
        if (asked & foHyperlinkProp::kNormalColor) {
            if (!(block.seen & foHyperlinkProp::kNormalColor)) {
                if (hasOwnColor_) {
                    block.normalColor = GetColor();
                    block.seen |= foHyperlinkProp::kNormalColor;
                }
                // A link without an own colour sets the same bit but leaves the seen bit clear.
                // ApplyColorSets reads a clear seen bit as a wish to drop the colour, so the two
                // directions agree.
                block.same |= foHyperlinkProp::kNormalColor;
            } else if (!hasOwnColor_ || GetColor() != block.normalColor) {
                block.same &= ~foHyperlinkProp::kNormalColor;
            }
            answered = true;
        }
        // Follows the same rule as the normal colour, with its own pair of bits.
        if (asked & foHyperlinkProp::kVisitedColor) {
            if (!(block.seen & foHyperlinkProp::kVisitedColor)) {
                if (hasOwnVisitedColor_) {
                    block.visitedColor = GetVisitedColor();
                    block.seen |= foHyperlinkProp::kVisitedColor;
                }
                block.same |= foHyperlinkProp::kVisitedColor;
            } else if (!hasOwnVisitedColor_ || GetVisitedColor() != block.visitedColor) {
                block.same &= ~foHyperlinkProp::kVisitedColor;
            }
            answered = true;
        }
        return answered;
    }
    // From here on the request is a set. Colours are not stored in this handler: a subclass passes
    // them to ApplyColorSets, which uses commands.
    if (!info)
        return answered;
    if (asked & foHyperlinkProp::kKind) {
        target_.Get().kind = info->kind;
        answered = true;
    }
    if (asked & foHyperlinkProp::kData1) {
        // Longer blocks are cut, not refused: a length of 600 stores the first 512 bytes.
        target_.SetData1(info->data1, std::min(info->length1, kMaxBlockLength));
        answered = true;
    }
    if (asked & foHyperlinkProp::kData2) {
        target_.SetData2(info->data2, std::min(info->length2, kMaxBlockLength));
        answered = true;
    }
    if (asked & foHyperlinkProp::kFlags) {
        // Goes through the virtual setter, so a subclass that overrides it sees the change.
        SetFlags(info->flags);
        answered = true;
    }
    return answered;
}

// Every link that answers is removable, so the only disagreement possible is with an earlier 0 in
// the block. The field itself is not changed then; only the same bit is cleared.
void VqHyperLink::AnswerRemovable(foHyperlinkProp& block) {
    constexpr int32_t bit = foHyperlinkProp::kRemove;
    if (!(block.seen & bit)) {
        block.removable = 1;
        block.seen |= bit;
        block.same |= bit;
    } else if (block.removable == 0) {
        block.same &= ~bit;
    }
}

void VqHyperLink::ApplyColorSets(const foHyperlinkProp& block, int16_t undoNameId) {
    struct Set {
        int32_t bit;
        int32_t kindWithColor;
        int32_t kindWithout;
        uint32_t color;
    };
    // Pairs each request bit with its two command kinds. An asked normal colour with its seen bit
    // set gives kind 0; an asked visited colour without it gives kind 3, and the colour passed
    // along is then whatever the block holds.
    const Set sets[] = {
        {foHyperlinkProp::kNormalColor, 0, 2, block.normalColor},
        {foHyperlinkProp::kVisitedColor, 1, 3, block.visitedColor},
    };
    // A command may take the link away (its text or document with it): the second set is
    // made only while the link lives.
    VqItemRef self(this);
    for (const Set& set : sets) {
        if (!(block.asked & set.bit))
            continue;
        if (!self.Get())
            return;
        // Fetched anew for each set instead of being kept across a command, which may change where
        // the link belongs.
        VqDocument* document = GetDocument(1);
        const int32_t kind = (block.seen & set.bit) ? set.kindWithColor : set.kindWithout;
        document->ExecuteCommand(
            GetItemCommands().NewHyperlinkStyleCommand(this, kind, set.color, undoNameId));
    }
}

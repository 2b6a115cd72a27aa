// VqHyperLink (class 0xCC1): an item that carries a link target and two optional colours. The
// engine never follows a link: it hands the target to the host (NotifyHost) and lets the host
// decide. VqTextHyperLink (a range of text) and VqHotspotHyperLink (a rectangle over other
// items) are the kinds in use.
//
// Every link is in AllHyperlinks from its construction to its destruction, whatever document or
// parent it belongs to; the list keeps construction order for the walk that refreshes every
// link (UpdateAllAppearances) and drops a link in constant time. The visited state lives only in
// the target's flags and is never archived.
//
// Colours: the link's own colour when it has one; else, in a foDocument, the document's link
// colour attribute (54) when it carries one, else the engine-wide BrowserInfo; outside a
// foDocument 0x008000. The visited colour likewise (attribute 55).
// Threads: the user-interface thread.
#pragma once

#include "hyperlink_info_holder.h"
#include "vq_item.h"
#include "vq_t_list.h"

#include <cstdint>

class foHyperlinkProp;

class VqHyperLink : public VqItem {
public:
    static constexpr int32_t kClassId = 0xCC1;
    // The colour of a link outside any foDocument.
    static constexpr uint32_t kDetachedColor = 0x008000;
    // The longest block a set request stores.
    static constexpr uint32_t kMaxBlockLength = 512;
    // Host events sent through NotifyHost.
    static constexpr int16_t kEventActivated = 2;
    static constexpr int16_t kEventAskFlags = 201;

    // An empty target (kind 2), no own colours. Joins AllHyperlinks (VqAllocationException when
    // the list cannot take it; nothing is left behind).
    VqHyperLink();
    // The item copy, a deep copy of the target and both colour pairs; joins AllHyperlinks.
    VqHyperLink(const VqHyperLink& other);
    // Leaves AllHyperlinks. Never throws.
    ~VqHyperLink() override;

    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;
    // Slot 90: the item's handler, then request class 102 (foHyperlinkProp): gets fill the
    // first answer and clear same bits on disagreement; sets store the kind, the blocks (cut
    // to 512 bytes) and the flags. True when anything was answered.
    bool HandleRequest(PropertyRequest& request) override;

    // Slot 123: stores the flags in the target.
    virtual void SetFlags(uint16_t flags);
    // Slot 124: hands a copy of the target to the host with the event through the link's
    // document (required, a foDocument; else VqNullObject) and answers the host's answer. The
    // host may delete the link or its document meanwhile: nothing of the link is touched after
    // the call.
    virtual int32_t NotifyHost(int16_t event);
    // Slot 125: 0 in every link class.
    virtual int32_t QueryReserved(int32_t argument);
    // Slot 126: shows the current colours and flags; nothing here.
    virtual void UpdateAppearance();

    HyperlinkInfoHolder& Info() { return target_; }
    const HyperlinkInfoHolder& Info() const { return target_; }
    // Deep copy of the holder's record.
    void SetInfo(const HyperlinkInfoHolder& info);
    uint16_t GetFlags() const { return target_.Peek().flags; }

    // Own colours; setting and clearing call UpdateAppearance.
    int HasOwnColor() const { return hasOwnColor_; }
    void SetOwnColor(uint32_t color);
    void ClearOwnColor();
    int HasOwnVisitedColor() const { return hasOwnVisitedColor_; }
    void SetOwnVisitedColor(uint32_t color);
    void ClearOwnVisitedColor();
    // The colours shown (the chain above).
    uint32_t GetColor() const;
    uint32_t GetVisitedColor() const;

    // Calls UpdateAppearance on every link, head to tail. Links may be made or deleted by an
    // update meanwhile; each link is visited at most once. A failure of one link does not stop
    // the others: the first one is raised after the walk.
    static void UpdateAllAppearances();
    // The process-wide list of every link, made on first use (VqAllocationException when that
    // is refused). It owns nothing; callers only read it.
    static const VqTList<VqHyperLink>& AllHyperlinks();
    // The number of links alive (0 before the list exists).
    static size_t CountAll();

protected:
    // The removal get of the link subclasses (mask 0x80): the first answer sets the removal
    // flag 1 and bit 0x80 in the same and seen masks; later ones clear the same bit when the
    // flag reads 0.
    static void AnswerRemovable(foHyperlinkProp& block);
    // The colour sets of the link subclasses (masks 0x10 and 0x20): a style command for this
    // link with the block's colour when its seen bit is set (kinds 0, 1), else the dropping
    // kind (2, 3), executed at once by the link's document (required).
    void ApplyColorSets(const foHyperlinkProp& block, int16_t undoNameId);

private:
    void Enlist();

    HyperlinkInfoHolder target_;
    int32_t hasOwnColor_ = 0;
    uint32_t ownColor_ = 0;
    int32_t hasOwnVisitedColor_ = 0;
    uint32_t ownVisitedColor_ = 0;
    VqPtrList::Node* allNode_ = nullptr; // this link's node in AllHyperlinks
};

// VqXrtItem's archive passes. Each runs the VqItem pass first. Reading, the item counts as
// loading from ResolveAfterLoad to EndArchive: its stream may still be arriving, so it neither
// fits its size to the stream nor decodes frames for good until the read ends. The item passes
// attach the stored streams (ResolveAfterLoad, or EndArchive when a whole-stream read has no
// resolving pass), so the item counts as loading before they run: a picture keeps the size it
// was stored with.
#include "vq_xrt_item.h"

#include "vq_archive.h"
#include "vq_button_action.h"
#include "vq_exception.h"
#include "stream_info.h"

#include <memory>

namespace {
// Archive versions whose media records carry one more number.
bool CarriesExtraNumber(uint16_t version) {
    return version >= 132 && version <= 136;
}
} // namespace

void VqXrtItem::ResolveAfterLoad(VqArchive& archive) {
    if (archive.IsLoading())
        loading_ = 1;
    VqItem::ResolveAfterLoad(archive);
    if (!archive.IsLoading())
        return;
    Invalidate(1, nullptr);
    ResetDisplay();
    PointInfoAtStream();
    DropActionsWithoutTarget();
}

void VqXrtItem::DropActionsWithoutTarget() {
    if (!actions_)
        return;
    // An action whose target did not come with the document has nothing to act on.
    VqTListIterator<VqButtonAction> it(actions_);
    for (VqButtonAction* action = it.First(); action; action = it.Next()) {
        VqItem* target = nullptr;
        try {
            target = action->GetTarget();
        } catch (const VqException&) {
            target = nullptr;
        }
        if (!target) {
            actions_->Remove(action);
            delete action;
        }
    }
    if (actions_->GetCount() == 0) {
        delete actions_;
        actions_ = nullptr;
    }
}

void VqXrtItem::SerializeBody(VqArchive& archive, uint32_t version) {
    VqItem::SerializeBody(archive, version);
    if (!archive.IsLoading())
        return;
    info_->Reset();
    ResetDisplay();
}

void VqXrtItem::EndArchive(VqArchive& archive) {
    // A whole-stream read attaches the stored streams in the item pass below.
    if (archive.IsLoading())
        loading_ = 1;
    VqItem::EndArchive(archive);
    if (!archive.IsLoading())
        return;
    loading_ = 0;
    // A whole-stream read ends here without the resolving pass.
    DropActionsWithoutTarget();
    Invalidate(1, nullptr);
    ResetDisplay();
    PointInfoAtStream();
}

void VqXrtItem::Serialize(VqArchive& archive, uint32_t version) {
    VqItem::Serialize(archive, version);
    if (!archive.IsLoading())
        return; // written as class version 0: nothing more
    if (CarriesExtraNumber(archive.GetVersion()))
        archive.ReadVarInt(0);
    const uint32_t classVersion = version & 0xFFFF;
    if (classVersion == 0)
        return;
    if (classVersion != 1)
        throw VqException();
    const int32_t count = archive.ReadVarInt(0);
    if (count < 0)
        throw VqCorruptArchive();
    DeleteActions();
    actions_ = new VqTList<VqButtonAction>(10);
    // Each action record takes at least one byte, so a count larger than the data ends with the
    // stream's own failure, before anything is made for the missing records.
    for (int32_t i = 0; i < count; ++i) {
        std::unique_ptr<VqButtonAction> action(NewButtonAction(archive, classVersion));
        if (!action)
            continue;
        action->Serialize(archive, classVersion);
        actions_->Append(action.get());
        action.release();
    }
}

void VqXrtItem::SerializeMembers(VqArchive& archive, uint32_t version) {
    VqItem::SerializeMembers(archive, version);
    if (!actions_)
        return;
    VqTListIterator<VqButtonAction> it(actions_);
    for (VqButtonAction* action = it.First(); action; action = it.Next())
        action->SerializeMembers(archive);
}

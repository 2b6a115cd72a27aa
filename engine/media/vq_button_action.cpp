/*
 * Loads, saves and carries out button actions. NewButtonAction consumes the kind number and picks
 * the class; Serialize on the new object then takes the remaining fields, so the two must run in
 * that order on one archive. Apply and Toggle reach their item through GetTarget and leave
 * playback and visibility alone when it gives null.
 */
#include "vq_button_action.h"

#include "vq_archive.h"
#include "vq_archive_forms.h"

VqButtonAction::VqButtonAction(const VqButtonAction& other)
    : VqExceptionAware(other), value_(other.value_), extra_(other.extra_) {
    // GetTarget may resolve the source's reference and so change the source, hence the cast.
    target_.Set(const_cast<VqButtonAction&>(other).GetTarget());
}

void VqButtonAction::Serialize(VqArchive& archive, uint32_t) {
    if (archive.IsLoading()) {
        ArchiveReadReference(archive, target_);
        value_ = archive.ReadVarInt(0);
        extra_ = static_cast<uint16_t>(archive.ReadVarInt(0));
        return;
    }
    // The loading branch has no matching read, because the factory has already taken the kind.
    archive.WriteVarInt(GetKind(), 0);
    ArchiveWriteReference(archive, target_);
    archive.WriteVarInt(value_, 0);
    archive.WriteVarInt(extra_, 0);
}

void VqButtonAction::SerializeMembers(VqArchive&) {}

VqItem* VqButtonAction::GetTarget() {
    if (!target_.IsSet())
        target_.Resolve(0);
    return target_.Get();
}

int32_t VqPlayStopButtonAction::Apply(int32_t on) {
    VqItem* target = GetTarget();
    if (!target)
        return 0;
    if (on) {
        if (!target->CanStartPlaying())
            return 0;
        target->Play();
    } else if (target->IsPlaying()) {
        target->StopPlaying();
    }
    return on;
}

void VqPlayStopButtonAction::Toggle() {
    VqItem* target = GetTarget();
    if (!target)
        return;
    if (target->IsPlaying())
        target->StopPlaying();
    else if (target->CanStartPlaying())
        target->Play();
}

int32_t VqShowHideButtonAction::Apply(int32_t on) {
    VqItem* target = GetTarget();
    if (!target)
        return on;
    const int32_t hidden = on ? 0 : 1;
    // Both sides are reduced to truth values, so an IsHidden of 2 matches a hidden of 1 and no
    // call is made.
    if ((target->IsHidden() != 0) != (hidden != 0))
        target->SetHidden(hidden);
    return on;
}

void VqShowHideButtonAction::Toggle() {
    if (VqItem* target = GetTarget())
        target->SetHidden(target->IsHidden() ? 0 : 1);
}

VqButtonAction* NewButtonAction(VqArchive& archive, uint32_t) {
    if (!archive.IsLoading())
        return nullptr;
    switch (archive.ReadVarInt(0)) {
    case VqButtonAction::kPlayStop:
        return new VqPlayStopButtonAction();
    case VqButtonAction::kShowHide:
        return new VqShowHideButtonAction();
    case VqButtonAction::kNotifyClient:
        return new VqNotifyClientButtonAction();
    default:
        return nullptr;
    }
}

/*
 * Sets a tiler's stratum and remembers the one it replaced, so Undo can put that back; Do must run
 * before Undo.
 */
#include "vq_image_tiler_commands.h"

VqImageTilerCommand::VqImageTilerCommand(VqImageTiler* tiler, int16_t undoNameId)
    : VqCommand(undoNameId), tiler_(tiler) {}

bool VqImageTilerCommand::CanUndo() {
    return GetTiler() != nullptr;
}

bool VqImageTilerCommand::CanRedo() {
    return GetTiler() != nullptr;
}

VqImageTilerStrataCommand::VqImageTilerStrataCommand(VqImageTiler* tiler, uint8_t stratum,
                                                     int16_t undoNameId)
    : VqImageTilerCommand(tiler, undoNameId), new_(stratum) {}

void VqImageTilerStrataCommand::Do() {
    VqImageTiler* tiler = GetTiler();
    if (!tiler)
        return;
    // Read at each Do, not at construction, so Undo returns to whatever stratum the tiler had just
    // before this change.
    old_ = static_cast<uint8_t>(tiler->GetStratum());
    tiler->SetStratum(new_);
}

void VqImageTilerStrataCommand::Undo() {
    if (VqImageTiler* tiler = GetTiler())
        tiler->SetStratum(old_);
}

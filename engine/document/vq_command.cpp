/*
 * Draws a new change stamp from one shared counter whenever a command is built, done or undone;
 * the other methods give fixed default answers that derived commands override.
 */
#include "vq_command.h"

namespace {
uint32_t gChangeCounter = 0;
}

VqCommand::VqCommand(int16_t undoNameId) : undoNameId_(undoNameId) {
    // Incremented before use, so the first command gets stamp 1.
    changeStamp_ = ++gChangeCounter;
}

void VqCommand::Do() {
    RenewStamp();
}

bool VqCommand::CanRedo() {
    return true;
}

bool VqCommand::HasEffect() {
    return true;
}

void VqCommand::Undo() {
    RenewStamp();
}

bool VqCommand::CanUndo() {
    return true;
}

bool VqCommand::ReservedTrue() {
    return true;
}

uint32_t VqCommand::RenewStamp() {
    changeStamp_ = ++gChangeCounter;
    return changeStamp_;
}

bool VqCommand::ReservedFalse() {
    return false;
}

uint32_t VqCommand::GetSize() {
    return 16;
}

void VqCommand::OnStacked(VqCommandStack*) {}

uint32_t VqCommand::CurrentChangeCount() {
    return gChangeCounter;
}

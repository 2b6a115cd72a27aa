/*
 * Runs a group of commands as one: Do goes forward, Undo goes backward, and the queries ask the
 * members in order and stop at the first refusal. The stored total, which GetSize answers, follows
 * the list as commands are added, removed or done. Methods that change the contents renew the
 * stamp first, even when they then find nothing to do.
 */
#include "vq_command_list.h"

#include "vq_exception.h"

#include <memory>

VqCommandList::VqCommandList(int16_t undoNameId) : VqCommand(undoNameId) {}

VqCommandList::~VqCommandList() {
    commands_.DeleteAll();
}

void VqCommandList::Do() {
    RenewStamp();
    // Each size is read after that command's Do: a command may grow while it does.
    uint32_t total = 0;
    Iterator it(*this);
    for (VqCommand* command = it.First(); command; command = it.Next()) {
        command->Do();
        total += command->GetSize();
    }
    // Stored after the loop, so a command that throws leaves the former total standing.
    totalSize_ = total;
}

bool VqCommandList::CanRedo() {
    Iterator it(*this);
    for (VqCommand* command = it.First(); command; command = it.Next()) {
        if (!command->CanRedo())
            return false;
    }
    return true;
}

void VqCommandList::Undo() {
    RenewStamp();
    Iterator it(*this);
    // Backward because a later command may rest on what an earlier one did: A then B is undone as
    // B then A.
    for (VqCommand* command = it.Last(); command; command = it.Previous())
        command->Undo();
}

bool VqCommandList::CanUndo() {
    Iterator it(*this);
    for (VqCommand* command = it.First(); command; command = it.Next()) {
        if (!command->CanUndo())
            return false;
    }
    return true;
}

uint32_t VqCommandList::GetSize() {
    return totalSize_;
}

void VqCommandList::OnStacked(VqCommandStack* stack) {
    Iterator it(*this);
    for (VqCommand* command = it.First(); command; command = it.Next())
        command->OnStacked(stack);
}

void VqCommandList::AddCommand(VqCommand* command) {
    RenewStamp();
    if (!command)
        return;
    // The list owns the command from the call on: one it cannot hold goes at once.
    std::unique_ptr<VqCommand> owned(command);
    commands_.Append(command);
    // Released after Append: any earlier, a failing Append would leak the command; not at all, the
    // list's entry would dangle.
    owned.release();
    totalSize_ += command->GetSize();
}

void VqCommandList::AddMarker(VqCommand* command) {
    RenewStamp();
    auto marker = std::make_unique<VqCommand>(command ? command->GetUndoNameId() : -1);
    commands_.Append(marker.get());
    marker.release();
    totalSize_ += 16;
}

bool VqCommandList::Contains(VqCommand* command) {
    return command && commands_.FindNode(command) != nullptr;
}

void VqCommandList::DeleteAll() {
    RenewStamp();
    commands_.DeleteAll();
    totalSize_ = 0;
}

void VqCommandList::DeleteCommand(VqCommand* command) {
    // An absent command comes back as null, so nothing is deleted and its owner keeps it.
    delete RemoveCommand(command);
}

VqCommand* VqCommandList::RemoveCommand(VqCommand* command) {
    RenewStamp();
    VqPtrList::Node* node = command ? commands_.FindNode(command) : nullptr;
    if (!node)
        return nullptr;
    commands_.RemoveNode(node);
    totalSize_ -= command->GetSize();
    return command;
}

uint32_t VqCommandList::GetCount() {
    return static_cast<uint32_t>(commands_.GetCount());
}

VqCommand* VqCommandList::GetFirstCommand(bool mustExist) {
    VqCommand* command = VqTList<VqCommand>::DataOf(commands_.GetHead());
    if (!command && mustExist)
        throw VqException();
    return command;
}

VqCommand* VqCommandList::GetLastCommand(bool mustExist) {
    VqCommand* command = VqTList<VqCommand>::DataOf(commands_.GetTail());
    if (!command && mustExist)
        throw VqException();
    return command;
}

void VqCommandList::FixUndoName() {
    // A list with an id of its own may be empty here. A first command whose id is -1 leaves the
    // list at -1.
    if (GetUndoNameId() == -1)
        SetUndoNameId(GetFirstCommand(true)->GetUndoNameId());
}

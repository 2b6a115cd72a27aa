// The document's command groups, its execution of commands and its history.
#include "vq_document.h"

#include "vq_command_list.h"
#include "vq_command_stack.h"
#include "vq_exception.h"

#include <memory>

VqCommandStack& VqDocument::GetCommandStack() {
    if (!stack_) {
        auto stack = std::make_unique<VqCommandStack>();
        GetCommandStackPool().Add(stack.get());
        stack_ = stack.release();
    }
    return *stack_;
}

bool VqDocument::IsModified() const {
    const uint32_t state = stack_ ? stack_->GetStateNumber() : 0;
    return state != savedState_;
}

void VqDocument::BeginCommandGroup(int16_t undoNameId) {
    if (groupLevel_ == 0)
        currentList_ = new VqCommandList(undoNameId);
    ++groupLevel_;
}

void VqDocument::EndCommandGroup(bool abandon) {
    if (groupLevel_ <= 0)
        return;
    if (--groupLevel_ != 0)
        return;
    std::unique_ptr<VqCommandList> list(currentList_);
    currentList_ = nullptr;
    if (!list)
        return;
    if (abandon) {
        list->Undo();
        return;
    }
    const uint32_t count = list->GetCount();
    if (count > 1) {
        list->FixUndoName();
        GetCommandStack().Push(list.release());
    } else if (count == 1) {
        list->FixUndoName();
        VqCommand* command = list->RemoveCommand(list->GetFirstCommand(true));
        command->SetUndoNameId(list->GetUndoNameId());
        try {
            GetCommandStack().Push(command);
        } catch (...) {
            // Push destroys what it could not take; the group still ends.
        }
    }
}

void VqDocument::StepHistory(bool redo) {
    if (redo)
        GetCommandStack().Redo();
    else
        GetCommandStack().Undo();
}

void VqDocument::ExecuteCommand(VqCommand* command) {
    if (!command)
        return;
    try {
        ++executing_;
        try {
            command->Do();
        } catch (...) {
            --executing_;
            throw;
        }
        --executing_;
    } catch (...) {
        // What a list had done stays done; the history no longer matches, so it goes.
        delete command;
        try {
            GetCommandStack().Reset();
        } catch (...) {
        }
        return;
    }
    if (groupLevel_ != 0 && currentList_) {
        currentList_->AddCommand(command);
        return;
    }
    GetCommandStack().Push(command);
}

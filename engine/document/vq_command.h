// VqCommand: the base of undoable edits. A command does itself, undoes itself and redoes itself
// (Do again), says how many bytes it keeps alive and under which undo-name id the host shows it.
// A document executes a command as one undo step; its command stack then owns it.
//
// Every command carries a change stamp drawn from one process-wide counter (pre-incremented):
// construction and the base Do and Undo renew it. Threads: the user-interface thread only; the
// counter is a plain value.
#pragma once

#include "vq_exception_aware.h"

#include <cstdint>

class VqCommandStack;

class VqCommand : public VqExceptionAware {
public:
    // undoNameId: the id the host sees (-1: on a command list, take the first command's).
    explicit VqCommand(int16_t undoNameId = -1);
    VqCommand(const VqCommand&) = delete;
    VqCommand& operator=(const VqCommand&) = delete;

    // Slots in order; the base answers are those of a command that changes nothing.
    ~VqCommand() override = default;
    // Renews the stamp.
    virtual void Do();
    // True; the stack asks before a redo.
    virtual bool CanRedo();
    // True; a command with nothing recorded may answer false.
    virtual bool HasEffect();
    // Renews the stamp.
    virtual void Undo();
    // True; the stack asks before an undo.
    virtual bool CanUndo();
    virtual bool ReservedTrue();
    // Renews the stamp and answers the new value.
    virtual uint32_t RenewStamp();
    virtual bool ReservedFalse();
    // The bytes counted against the stacks' size limits: 16. Never sizeof, so limits behave
    // alike on 32 and 64 bits.
    virtual uint32_t GetSize();
    // Called once the command lies on a stack; nothing here.
    virtual void OnStacked(VqCommandStack* stack);

    int16_t GetUndoNameId() const { return undoNameId_; }
    void SetUndoNameId(int16_t id) { undoNameId_ = id; }
    uint32_t GetChangeStamp() const { return changeStamp_; }

    // The process-wide change counter's current value.
    static uint32_t CurrentChangeCount();

private:
    int16_t undoNameId_;
    uint32_t changeStamp_ = 0;
};

// The base of every command that acts on items; it keeps the base answers.
class VqItemCommand : public VqCommand {
public:
    using VqCommand::VqCommand;
};

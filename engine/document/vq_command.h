// VqCommand: the base of undoable edits. A document executes a command as one undo step on its
// command stack, which then owns it.
#pragma once

#include "vq_exception_aware.h"

#include <cstdint>

class VqCommand : public VqExceptionAware {
public:
    // id: the undo-name id (-1 when none). Takes a new change stamp.
    explicit VqCommand(int16_t undoNameId = -1);
    VqCommand(const VqCommand&) = delete;
    VqCommand& operator=(const VqCommand&) = delete;
    ~VqCommand() override = default;

    virtual void Do() = 0;
    virtual void Undo() = 0;

    int16_t GetUndoNameId() const { return undoNameId_; }
    uint32_t GetChangeStamp() const { return changeStamp_; }
    // Takes a new stamp from the engine's counter (pre-incremented).
    void Restamp();

private:
    int16_t undoNameId_;
    uint32_t changeStamp_ = 0;
};

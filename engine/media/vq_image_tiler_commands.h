// The command that makes a change of the background picture's stratum undoable.
//
// The command holds its tiler through the tiler's liveness block: once the document replaced or
// dropped the tiler, the command can neither undo nor redo and touches nothing.
// Threads: the user-interface thread.
#pragma once

#include "vq_command.h"
#include "vq_image_tiler.h"

#include <cstdint>

// A command on a document's background tiler.
class VqImageTilerCommand : public VqCommand {
public:
    VqImageTilerCommand(VqImageTiler* tiler, int16_t undoNameId);
    // The tiler, or null once it is gone.
    virtual VqImageTiler* GetTiler() const { return tiler_.Get(); }
    // Only while the tiler exists.
    bool CanUndo() override;
    bool CanRedo() override;
    uint32_t GetSize() override { return 16; }

private:
    VqImageTilerHold tiler_;
};

class VqImageTilerStrataCommand : public VqImageTilerCommand {
public:
    VqImageTilerStrataCommand(VqImageTiler* tiler, uint8_t stratum, int16_t undoNameId);
    void Do() override;
    void Undo() override;
    uint8_t GetOldStratum() const { return old_; }

private:
    uint8_t new_;
    uint8_t old_ = 0;
};

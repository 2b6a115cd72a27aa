// VqCommandList: an ordered list of owned commands that is itself one command. Do runs them
// first to last and recomputes the total size after each one (a command may grow while it
// does); Undo runs them last to first. A list may be walked with its Iterator while commands
// are removed.
//
// Invariant: the total is the sum of GetSize of the commands, as measured when each was added
// or at the last Do. The list owns every command it holds and destroys them with itself.
#pragma once

#include "vq_command.h"
#include "vq_t_list.h"

class VqCommandIterator : public VqExceptionAware {
public:
    VqCommandIterator() = default;
    VqCommandIterator(const VqCommandIterator&) = delete;
    VqCommandIterator& operator=(const VqCommandIterator&) = delete;
    ~VqCommandIterator() override = default;
    virtual VqCommand* First() = 0;
    virtual VqCommand* Next() = 0;
};

class VqCommandList : public VqCommand {
public:
    explicit VqCommandList(int16_t undoNameId = -1);
    // Destroys every command it still holds.
    ~VqCommandList() override;

    void Do() override;
    // True when every command answers true (an empty list: true).
    bool CanRedo() override;
    void Undo() override;
    bool CanUndo() override;
    // The total.
    uint32_t GetSize() override;
    // Passes the stack to every command in order.
    void OnStacked(VqCommandStack* stack) override;

    // Takes ownership, also when it fails (a command that cannot be appended is destroyed
    // before the failure passes on); renews the stamp, appends, adds its size to the total.
    virtual void AddCommand(VqCommand* command);
    // Appends a plain command (size 16) with the undo-name id of the given one.
    virtual void AddMarker(VqCommand* command);
    virtual bool Contains(VqCommand* command);
    // Destroys every command.
    virtual void DeleteAll();
    // RemoveCommand, then destroys the command when it was found.
    virtual void DeleteCommand(VqCommand* command);
    // Unlinks the first entry holding the command and hands it to the caller (size subtracted);
    // null when absent.
    virtual VqCommand* RemoveCommand(VqCommand* command);
    virtual uint32_t GetCount();
    // The first or last command; an empty list throws VqException when mustExist, else null.
    virtual VqCommand* GetFirstCommand(bool mustExist);
    virtual VqCommand* GetLastCommand(bool mustExist);

    // An id of -1 becomes the first command's (an empty list throws VqException).
    void FixUndoName();

    // Walks the list first to last or last to first; commands may leave meanwhile.
    class Iterator : public VqCommandIterator {
    public:
        explicit Iterator(VqCommandList& list) : cursor_(list.commands_) {}
        VqCommand* First() override { return cursor_.First(); }
        VqCommand* Next() override { return cursor_.Next(); }
        virtual VqCommand* Last() { return cursor_.Last(); }
        virtual VqCommand* Previous() { return cursor_.Previous(); }

    private:
        VqTListIterator<VqCommand> cursor_;
    };

private:
    VqTList<VqCommand> commands_{10};
    uint32_t totalSize_ = 0;
};

// The list kind that grouped edits build (alignment, same size, paste, hyperlink defaults); it
// behaves exactly as VqCommandList.
class PgCommandList : public VqCommandList {
public:
    using VqCommandList::VqCommandList;
};

// The history of one document: an undo stack and a redo stack of commands with count and size
// limits of their own and for the two together, and the state number from which the document
// tells whether it changed since it was saved.
//
// Invariants of each VqSimpleCommandStack (CheckInvariants): the total is the sum of the sizes
// recorded for its entries; no command lies on it twice. Of a VqCommandStack: no command lies
// on both stacks. The stacks own their entries and the entries their commands.
//
// Each pushed command takes the next value of a process-wide stack-entry serial; the serial
// stays with the entry while it moves between the stacks. The state number is the serial of
// the undo top, or, with an empty undo stack, the serial remembered when it was last emptied.
// Threads: the user-interface thread; the serial and the counts are plain values.
#pragma once

#include "vq_command.h"
#include "vq_t_list.h"

#include <cstdint>

// One entry of a stack: the owned command and its serial.
struct stackEntry {
    VQ_ENGINE_ALLOCATION()
    VqCommand* command;
    uint32_t serial;
    uint32_t size; // the command's size when the entry arrived on its current stack
};

class VqSimpleCommandStack : public VqExceptionAware {
public:
    static constexpr uint32_t kNoLimit = 0xFFFFFFFF;

    VqSimpleCommandStack() = default;
    VqSimpleCommandStack(const VqSimpleCommandStack&) = delete;
    VqSimpleCommandStack& operator=(const VqSimpleCommandStack&) = delete;
    // Destroys every entry and its command.
    ~VqSimpleCommandStack() override;

    // Puts the entry (taken over) on top and adds its command's size to the total.
    void PushEntry(stackEntry* entry);
    // Unlinks the top entry and hands it to the caller; null when empty. The remembered serial
    // stays as it is.
    stackEntry* PopTop();
    VqCommand* GetTop() const;
    uint32_t GetTopSerial() const;
    bool ContainsCommand(VqCommand* command) const;
    // Destroys the oldest entry; when that empties the stack, its serial is remembered.
    void DropOldest();
    // With keepTop and a top at least limit bytes, the limit rises to the top's size; then the
    // oldest entries go while the total exceeds the limit. Answers how many went.
    uint32_t TrimToSize(uint32_t limit, bool keepTop);
    // Drops the oldest entries while more than limit remain; answers how many went.
    uint32_t TrimToCount(uint32_t limit);

    uint32_t GetCount() const { return static_cast<uint32_t>(entries_.GetCount()); }
    uint32_t GetTotalSize() const { return totalSize_; }
    uint32_t GetRememberedSerial() const { return rememberedSerial_; }
    void SetRememberedSerial(uint32_t serial) { rememberedSerial_ = serial; }
    const char* CheckInvariants() const;

    uint32_t sizeLimit = kNoLimit;
    uint32_t countLimit = kNoLimit;

private:
    VqTList<stackEntry> entries_{10}; // head: the newest entry
    uint32_t totalSize_ = 0;
    uint32_t rememberedSerial_ = 0;
};

class VqCommandStack : public VqExceptionAware {
public:
    // Limit kinds: the undo stack, the redo stack, both together.
    enum Kind : int32_t { kUndo = 1, kRedo = 2, kBoth = 3 };

    VqCommandStack() = default;
    VqCommandStack(const VqCommandStack&) = delete;
    VqCommandStack& operator=(const VqCommandStack&) = delete;
    ~VqCommandStack() override = default;

    // Takes the command over as the newest undo entry and empties the redo stack; limits then
    // apply (a count limit of 0 destroys it at once).
    void Push(VqCommand* command);
    // Undoes the undo top (it moves to the redo stack) or redoes the redo top. Nothing allowed
    // (empty, or CanUndo / CanRedo false): VqCommandStackException, nothing changed. A command
    // that throws is destroyed and the stack Reset before the exception passes on.
    void Undo();
    void Redo();
    // Flag 1 empties the undo stack, flag 2 the redo stack, oldest first.
    void Clear(uint32_t flags);
    // Clear(3), then a fresh remembered serial: the state number changes.
    void Reset();
    // Kind 1 the undo top, 2 the redo top, else null.
    VqCommand* GetTopCommand(int32_t kind) const;
    uint32_t GetStateNumber() const;
    int32_t GetChangeCount() const { return changeCount_; }
    uint32_t TrimByCount(uint32_t limit, int32_t kind);
    uint32_t TrimBySize(uint32_t limit, int32_t kind);
    // Drops entries to meet every limit, in the documented order; answers how many went.
    uint32_t ApplyAllLimits();

    VqSimpleCommandStack& UndoStack() { return undo_; }
    VqSimpleCommandStack& RedoStack() { return redo_; }
    const char* CheckInvariants() const;

    uint32_t combinedSizeLimit = VqSimpleCommandStack::kNoLimit;
    uint32_t combinedCountLimit = VqSimpleCommandStack::kNoLimit;

    // The next value of the process-wide stack-entry serial.
    static uint32_t NextSerial();

private:
    // Pops from's top, runs step on its command and pushes it onto to, trimmed to to's limits.
    // A step that throws takes the command and the whole history with it.
    void MoveTop(VqSimpleCommandStack& from, VqSimpleCommandStack& to, void (VqCommand::*step)());

    VqSimpleCommandStack undo_;
    VqSimpleCommandStack redo_;
    int32_t changeCount_ = 0;
};

// The stacks of every open document, so one call sets a limit for all of them. The pool does
// not own the stacks; a document adds its stack when it makes it and removes it before
// destroying it.
class VqCommandStackPool : public VqExceptionAware {
public:
    VqCommandStackPool() = default;
    VqCommandStackPool(const VqCommandStackPool&) = delete;
    VqCommandStackPool& operator=(const VqCommandStackPool&) = delete;
    ~VqCommandStackPool() override = default;

    void Add(VqCommandStack* stack);
    void Remove(VqCommandStack* stack);
    // Sets the limit of the kind on every stack and trims; answers the commands dropped.
    uint32_t SetCountLimit(uint32_t limit, int32_t kind);
    uint32_t SetSizeLimit(uint32_t limit, int32_t kind);
    uint32_t GetCount() const { return static_cast<uint32_t>(stacks_.GetCount()); }

private:
    VqTList<VqCommandStack> stacks_{10};
};

// The process's pool, made on first use; the engine record frees it at shut-down.
VqCommandStackPool& GetCommandStackPool();
// Frees the pool (the next use makes a new one).
void DeleteCommandStackPool();

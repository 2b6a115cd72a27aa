/*
 * Keeps undo and redo history as two lists of entries, newest at the head, and trims them from the
 * tail when a count or size limit is exceeded. Push puts a command on the undo list and empties
 * the redo list; Undo and Redo go through MoveTop, which carries the same entry, with its serial,
 * across to the other list. Limits are reapplied after a push or a move, so either may destroy
 * older commands. The pool sets a limit on every registered stack in one pass, and must not hold a
 * stack that has been destroyed.
 */
#include "vq_command_stack.h"

#include "vq_exception.h"

#include <memory>
#include <unordered_set>

namespace {
uint32_t gStackEntrySerial = 0;
VqCommandStackPool* gPool = nullptr;

void DestroyEntry(stackEntry* entry) noexcept {
    delete entry->command;
    delete entry;
}
} // namespace

// ---- VqSimpleCommandStack ----

VqSimpleCommandStack::~VqSimpleCommandStack() {
    while (stackEntry* entry = entries_.RemoveFirst())
        DestroyEntry(entry);
}

void VqSimpleCommandStack::PushEntry(stackEntry* entry) {
    // The size is recorded because GetSize may answer differently later; PopTop and DropOldest
    // subtract this recorded value, which keeps the total equal to the sum over the entries.
    entry->size = entry->command->GetSize();
    entries_.Prepend(entry);
    totalSize_ += entry->size;
}

stackEntry* VqSimpleCommandStack::PopTop() {
    stackEntry* entry = entries_.RemoveFirst();
    if (entry)
        totalSize_ -= entry->size;
    return entry;
}

VqCommand* VqSimpleCommandStack::GetTop() const {
    stackEntry* entry = VqTList<stackEntry>::DataOf(entries_.GetHead());
    return entry ? entry->command : nullptr;
}

uint32_t VqSimpleCommandStack::GetTopSerial() const {
    stackEntry* entry = VqTList<stackEntry>::DataOf(entries_.GetHead());
    return entry ? entry->serial : rememberedSerial_;
}

bool VqSimpleCommandStack::ContainsCommand(VqCommand* command) const {
    for (VqPtrList::Node* node = entries_.GetHead(); node; node = node->next) {
        if (static_cast<stackEntry*>(node->data)->command == command)
            return true;
    }
    return false;
}

void VqSimpleCommandStack::DropOldest() {
    stackEntry* entry = entries_.RemoveLast();
    if (!entry)
        return;
    // Trimming serials 5 and 6 down to nothing drops 5, then 6, and remembers 6, so the state
    // number stays what it was while 6 lay on top: losing history is not a change to the document.
    if (entries_.IsEmpty())
        rememberedSerial_ = entry->serial;
    totalSize_ -= entry->size;
    DestroyEntry(entry);
}

uint32_t VqSimpleCommandStack::TrimToSize(uint32_t limit, bool keepTop) {
    if (keepTop) {
        stackEntry* top = VqTList<stackEntry>::DataOf(entries_.GetHead());
        // The top survives its own size: with limit 100, a top of 150 and an older entry of 30,
        // the limit rises to 150, the total falls from 180 to 150 and the loop stops.
        if (top && top->size >= limit)
            limit = top->size;
    }
    uint32_t dropped = 0;
    while (totalSize_ > limit && !entries_.IsEmpty()) {
        DropOldest();
        ++dropped;
    }
    return dropped;
}

uint32_t VqSimpleCommandStack::TrimToCount(uint32_t limit) {
    uint32_t dropped = 0;
    while (entries_.GetCount() > limit) {
        DropOldest();
        ++dropped;
    }
    return dropped;
}

const char* VqSimpleCommandStack::CheckInvariants() const {
    if (const char* broken = entries_.CheckInvariants())
        return broken;
    uint32_t total = 0;
    std::unordered_set<VqCommand*> seen;
    for (VqPtrList::Node* node = entries_.GetHead(); node; node = node->next) {
        auto* entry = static_cast<stackEntry*>(node->data);
        if (!entry || !entry->command)
            return "an entry without a command";
        if (!seen.insert(entry->command).second)
            return "a command twice on one stack";
        total += entry->size;
    }
    if (total != totalSize_)
        return "the total is not the sum of the entries' sizes";
    return nullptr;
}

// ---- VqCommandStack ----

uint32_t VqCommandStack::NextSerial() {
    return ++gStackEntrySerial;
}

void VqCommandStack::Push(VqCommand* command) {
    if (!command)
        return;
    ++changeCount_;
    stackEntry* entry;
    try {
        entry = new stackEntry{command, 0, 0};
    } catch (...) {
        // The stack owns the command from the call on, so a failed allocation must destroy it; the
        // caller must not.
        delete command;
        throw;
    }
    entry->serial = NextSerial();
    try {
        undo_.PushEntry(entry);
    } catch (...) {
        DestroyEntry(entry);
        throw;
    }
    undo_.TrimToCount(undo_.countLimit);
    undo_.TrimToSize(undo_.sizeLimit, true);
    redo_.TrimToCount(0);
    // The redo stack is empty now, so the command is either the undo top or already gone.
    if (undo_.GetTop() == command)
        command->OnStacked(this);
    // This may still drop the new command, for instance with a combined count limit of 0, so the
    // caller must not use its pointer after Push.
    ApplyAllLimits();
}

void VqCommandStack::Undo() {
    VqCommand* top = undo_.GetTop();
    if (!top || !top->CanUndo())
        throw VqCommandStackException();
    MoveTop(undo_, redo_, &VqCommand::Undo);
}

void VqCommandStack::Redo() {
    VqCommand* top = redo_.GetTop();
    if (!top || !top->CanRedo())
        throw VqCommandStackException();
    MoveTop(redo_, undo_, &VqCommand::Do);
}

void VqCommandStack::MoveTop(VqSimpleCommandStack& from, VqSimpleCommandStack& to,
                             void (VqCommand::*step)()) {
    ++changeCount_;
    // While the step runs the entry lies on neither stack, so the catch block can destroy it
    // without Reset meeting it again. The member pointer still dispatches virtually, so a derived
    // command's own Do or Undo runs.
    stackEntry* entry = from.PopTop();
    try {
        (entry->command->*step)();
    } catch (...) {
        // The command's state is unknown: it goes, and the history with it.
        DestroyEntry(entry);
        Reset();
        throw;
    }
    to.PushEntry(entry);
    to.TrimToCount(to.countLimit);
    to.TrimToSize(to.sizeLimit, true);
    ApplyAllLimits();
}

void VqCommandStack::Clear(uint32_t flags) {
    if (flags & 1) {
        ++changeCount_;
        undo_.TrimToCount(0);
    }
    if (flags & 2) {
        ++changeCount_;
        redo_.TrimToCount(0);
    }
}

void VqCommandStack::Reset() {
    Clear(3);
    // Clear leaves the old undo top's serial remembered; a fresh one keeps a document saved at
    // that serial from looking unchanged after Reset.
    undo_.SetRememberedSerial(NextSerial());
}

VqCommand* VqCommandStack::GetTopCommand(int32_t kind) const {
    if (kind == kUndo)
        return undo_.GetTop();
    if (kind == kRedo)
        return redo_.GetTop();
    return nullptr;
}

uint32_t VqCommandStack::GetStateNumber() const {
    return undo_.GetTopSerial();
}

uint32_t VqCommandStack::TrimByCount(uint32_t limit, int32_t kind) {
    if (kind == kUndo)
        return undo_.TrimToCount(limit);
    if (kind == kRedo)
        return redo_.TrimToCount(limit);
    if (kind != kBoth)
        return 0;
    const uint32_t u = undo_.GetCount();
    const uint32_t r = redo_.GetCount();
    // Summed in 64 bits so that two large counts cannot wrap. Undo entries go first: 5 undo, 3
    // redo and limit 2 give an excess of 6; all 5 undo entries go, then 1 redo entry, leaving 2.
    const uint64_t sum = uint64_t(u) + r;
    const uint32_t excess = sum > limit ? static_cast<uint32_t>(sum - limit) : 0;
    const uint32_t d = undo_.TrimToCount(u > excess ? u - excess : 0);
    const uint32_t rest = excess - d;
    return d + redo_.TrimToCount(r > rest ? r - rest : 0);
}

uint32_t VqCommandStack::TrimBySize(uint32_t limit, int32_t kind) {
    if (kind == kUndo)
        return undo_.TrimToSize(limit, true);
    if (kind == kRedo)
        return redo_.TrimToSize(limit, true);
    if (kind != kBoth)
        return 0;
    const uint32_t u = undo_.GetTotalSize();
    const uint32_t r = redo_.GetTotalSize();
    const uint64_t sum = uint64_t(u) + r;
    const uint32_t excess = sum > limit ? static_cast<uint32_t>(sum - limit) : 0;
    uint32_t dropped = undo_.TrimToSize(u > excess ? u - excess : 0, true);
    const uint32_t freed = u - undo_.GetTotalSize();
    uint32_t redoLimit = r;
    // Whole entries go, so what undo really freed decides redo's share. With one undo entry of
    // 300, 200 in redo and limit 350, the excess is 150; the undo top stays, nothing is freed, and
    // redo is trimmed to 50. Both tops are kept, so the combined total may stay above the limit.
    if (freed < excess)
        redoLimit = excess - freed < r ? r - (excess - freed) : 0;
    dropped += redo_.TrimToSize(redoLimit, true);
    return dropped;
}

uint32_t VqCommandStack::ApplyAllLimits() {
    uint32_t dropped = undo_.TrimToCount(undo_.countLimit);
    dropped += redo_.TrimToCount(redo_.countLimit);
    dropped += TrimByCount(combinedCountLimit, kBoth);
    dropped += undo_.TrimToSize(undo_.sizeLimit, true);
    dropped += redo_.TrimToSize(redo_.sizeLimit, true);
    dropped += TrimBySize(combinedSizeLimit, kBoth);
    return dropped;
}

const char* VqCommandStack::CheckInvariants() const {
    if (const char* broken = undo_.CheckInvariants())
        return broken;
    if (const char* broken = redo_.CheckInvariants())
        return broken;
    if (redo_.GetTop() && undo_.ContainsCommand(redo_.GetTop()))
        return "a command on both stacks";
    return nullptr;
}

// ---- VqCommandStackPool ----

void VqCommandStackPool::Add(VqCommandStack* stack) {
    if (stack)
        stacks_.Append(stack);
}

void VqCommandStackPool::Remove(VqCommandStack* stack) {
    stacks_.Remove(stack);
}

uint32_t VqCommandStackPool::SetCountLimit(uint32_t limit, int32_t kind) {
    uint32_t dropped = 0;
    VqTListIterator<VqCommandStack> it(stacks_);
    for (VqCommandStack* stack = it.First(); stack; stack = it.Next()) {
        if (kind == VqCommandStack::kUndo || kind == VqCommandStack::kRedo) {
            VqSimpleCommandStack& s =
                kind == VqCommandStack::kUndo ? stack->UndoStack() : stack->RedoStack();
            s.countLimit = limit;
            dropped += s.TrimToCount(limit);
            dropped += s.TrimToSize(s.sizeLimit, true);
        } else if (kind == VqCommandStack::kBoth) {
            stack->combinedCountLimit = limit;
        }
        // For a single stack this finds nothing left to trim; for both together it is the step
        // that trims. An unknown kind sets and drops nothing.
        dropped += stack->TrimByCount(limit, kind);
    }
    return dropped;
}

uint32_t VqCommandStackPool::SetSizeLimit(uint32_t limit, int32_t kind) {
    uint32_t dropped = 0;
    VqTListIterator<VqCommandStack> it(stacks_);
    for (VqCommandStack* stack = it.First(); stack; stack = it.Next()) {
        if (kind == VqCommandStack::kUndo || kind == VqCommandStack::kRedo) {
            VqSimpleCommandStack& s =
                kind == VqCommandStack::kUndo ? stack->UndoStack() : stack->RedoStack();
            s.sizeLimit = limit;
            dropped += s.TrimToCount(s.countLimit);
            dropped += s.TrimToSize(limit, true);
        } else if (kind == VqCommandStack::kBoth) {
            stack->combinedSizeLimit = limit;
        }
        dropped += stack->TrimBySize(limit, kind);
    }
    return dropped;
}

VqCommandStackPool& GetCommandStackPool() {
    if (!gPool)
        gPool = new VqCommandStackPool();
    return *gPool;
}

void DeleteCommandStackPool() {
    delete gPool;
    // References handed out before this dangle; the null lets the next call build a new pool.
    gPool = nullptr;
}

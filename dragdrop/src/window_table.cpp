/*
 * Keeps heap-allocated records in a fixed table and swaps a window's procedure as its record comes
 * and goes. FindOrMake subclasses the window and Remove undoes it, both using the window property
 * where the replaced procedure is also saved. A new record has no handlers, so the caller must set
 * one before CheckInvariants can hold.
 */
#include "window_table.h"

#include "ole_drop_target.h"

#include <cstdio>
#include <new>

namespace dnd {
namespace {

// One property name per procedure address, so that two copies of the library in one process
// (the DLL and a program that links the code) keep their chains apart.
void PropertyName(WNDPROC proc, char (&name)[48]) {
    std::snprintf(name, sizeof name, "DndKitPrevious%p", reinterpret_cast<void*>(proc));
}

} // namespace

// Null when nothing was saved under this procedure's name.
WNDPROC SavedPrevious(HWND window, WNDPROC proc) {
    char name[48];
    PropertyName(proc, name);
    return reinterpret_cast<WNDPROC>(GetPropA(window, name));
}

void SavePrevious(HWND window, WNDPROC proc, WNDPROC previous) {
    char name[48];
    PropertyName(proc, name);
    SetPropA(window, name, reinterpret_cast<HANDLE>(previous));
}

void ForgetPrevious(HWND window, WNDPROC proc) {
    char name[48];
    PropertyName(proc, name);
    RemovePropA(window, name);
}

DragWindowRecord* WindowTable::Find(HWND window) const {
    // A destroyed window is not found, though its record keeps the slot until Remove.
    if (!window || !IsWindow(window))
        return nullptr;
    for (DragWindowRecord* record : slots_)
        if (record && record->window == window)
            return record;
    return nullptr;
}

DragWindowRecord* WindowTable::FindOrMake(HWND window, WNDPROC proc) {
    if (DragWindowRecord* found = Find(window))
        return found;
    for (DragWindowRecord*& slot : slots_) {
        if (slot)
            continue;
        // The nothrow form turns a failed allocation into a null result before the window has been
        // touched.
        auto* record = new (std::nothrow) DragWindowRecord();
        if (!record)
            return nullptr;
        record->window = window;
        // A window we subclassed before and could not unhook still runs proc: reuse its chain.
        WNDPROC current = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
        // Subclassing again here would store proc as its own predecessor, and passing a message on
        // would never end.
        if (current == proc && SavedPrevious(window, proc)) {
            record->previous = SavedPrevious(window, proc);
        } else {
            record->previous = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc)));
            SavePrevious(window, proc, record->previous);
        }
        slot = record;
        return record;
    }
    return nullptr;
}

// Expects a record of this table and not null, which would match an empty slot. A pointer found in
// no slot changes nothing.
void WindowTable::Remove(DragWindowRecord* record, WNDPROC proc) {
    for (DragWindowRecord*& slot : slots_) {
        if (slot != record)
            continue;
        // If another subclass now sits on top, the procedure and the property both stay, so proc
        // can still find where to pass messages.
        if (record->previous && IsWindow(record->window) &&
            reinterpret_cast<WNDPROC>(GetWindowLongPtrA(record->window, GWLP_WNDPROC)) == proc) {
            SetWindowLongPtrA(record->window, GWLP_WNDPROC,
                              reinterpret_cast<LONG_PTR>(record->previous));
            ForgetPrevious(record->window, proc);
        }
        // Gives back the reference the record held, before the pointer is lost with it.
        if (record->target)
            record->target->Release();
        delete record;
        slot = nullptr;
        return;
    }
}

size_t WindowTable::Count() const {
    size_t count = 0;
    // The comparison adds 1 for each used slot and 0 for an empty one.
    for (DragWindowRecord* record : slots_)
        count += record != nullptr;
    return count;
}

bool WindowTable::CheckInvariants() const {
    for (size_t i = 0; i < kSlots; ++i) {
        if (!slots_[i])
            continue;
        if (!slots_[i]->tracking && !slots_[i]->receive)
            return false;
        // Starting at i + 1 compares each pair once, at most 499,500 pairs for 1000 slots.
        for (size_t j = i + 1; j < kSlots; ++j)
            if (slots_[j] && slots_[j]->window == slots_[i]->window)
                return false;
    }
    return true;
}

} // namespace dnd

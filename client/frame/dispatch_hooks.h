// The pre-dispatch and post-dispatch hook lists of the message loop.
//
// Invariants (CheckDispatchHooks): each list is doubly linked from its head; a hook appears at
// most once per list; a block with a null callback (removed during a walk) exists only while
// a walk runs, and is freed when the last walk ends.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include <cstdint>

// A hook gets the message just taken from the queue; a non-zero answer of a pre-dispatch hook
// eats the message.
using DispatchHookProc = int32_t (*)(MSG* message);

struct DispatchHook {
    DispatchHookProc callback; // null once removed during a walk
    DispatchHook* next;
    DispatchHook* previous;
};

enum class HookList { Pre, Post };

// Adds at the head; nothing for null or a hook already listed.
void AddDispatchHook(HookList list, DispatchHookProc callback);
// Removes the hook; nothing when absent. During a walk the hook is skipped from now on and
// freed after the walk.
void RemoveDispatchHook(HookList list, DispatchHookProc callback);
bool HasDispatchHooks(HookList list);
int DispatchHookCount(HookList list);

// Pre-dispatch walk: true when a hook ate the message.
bool RunPreDispatchHooks(MSG* message);
// Post-dispatch walk: results are ignored.
void RunPostDispatchHooks(MSG* message);

bool CheckDispatchHooks();
void ClearDispatchHooks();

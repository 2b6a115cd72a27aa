// The pre-dispatch and post-dispatch hook lists of the message loop.
//
// Each list is a table of callbacks kept oldest first, so the newest hook (the head of the
// list) is the last slot and a walk runs from the end down. Hooks change rarely and every
// message walks both lists, so the table is a contiguous array: adding appends (amortised
// O(1)), removing shifts (O(n)), a walk reads slots in order without chasing pointers.
//
// Invariants (CheckDispatchHooks): count <= capacity; a callback appears at most once per
// table; a null slot (a hook removed during a walk) exists only while a walk runs, and the
// table is compacted when the last walk ends.
// A walk calls only the hooks present at its start (hooks added during it land above its
// starting point), minus those removed before their turn.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

#include <cstdint>

// A hook gets the message just taken from the queue; a non-zero answer of a pre-dispatch hook
// eats the message.
using DispatchHookProc = int32_t (*)(MSG* message);

enum class HookList { Pre, Post };

// Adds as the newest hook; nothing for null, for a hook already listed, or when memory runs
// out.
void AddDispatchHook(HookList list, DispatchHookProc callback);
// Removes the hook; nothing when absent. During a walk the hook is skipped from now on and its
// slot is reclaimed after the walk.
void RemoveDispatchHook(HookList list, DispatchHookProc callback);
bool HasDispatchHooks(HookList list);
int DispatchHookCount(HookList list);

// Pre-dispatch walk, newest first: true when a hook ate the message (the first non-zero
// answer ends the walk).
bool RunPreDispatchHooks(MSG* message);
// Post-dispatch walk, newest first: every hook runs, results are ignored.
void RunPostDispatchHooks(MSG* message);

bool CheckDispatchHooks();
// Frees both tables (end of run, tests). Not during a walk.
void ClearDispatchHooks();

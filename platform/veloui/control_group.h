// The library's process-wide state: registered classes, live groups and live controls.
//
// Invariants: every live control is in the controls of exactly one live group, and its group
// field names that group; a group's parent is live or null and lists the group among its
// children; classes hold each id at most once, in registration order.
#pragma once

#include "veloui.h"

#include <utility>
#include <vector>

namespace veloui {

// Registers "VeloCtlGroup" once; every export calls it first.
void EnsureGroupWindowClass();
void UnregisterGroupWindowClass();

// The registered classes in registration order (a copy, since procedures may change them).
std::vector<std::pair<UINT, CtlClassProc>> ClassesSnapshot();

} // namespace veloui

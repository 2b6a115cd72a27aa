// keztodby, the system inquiry tool (tool id 111): answers the service's form scripts (atom
// set 10) with facts about the machine: file versions, loaded modules, valid files, the
// Windows directory, registry values and the memory size. Every answer is also reported at
// level 5. Text results live in tool-wide buffers until the next atom. User-interface thread
// only.
#pragma once

#include "kezcore_contract.h"

#include <cstdint>

namespace keztodby {

constexpr uint32_t kToolId = 111;
constexpr int kAtomSet = 10;
// The string table's version sub-blocks.
constexpr UINT kVersionBlockString = 122;
constexpr UINT kVersionBlockFallbackString = 123;

// Total physical memory in bytes; by default GlobalMemoryStatusEx. Tests inject sizes.
using MemoryTotalProc = uint64_t (*)();
void SetMemoryTotalProc(MemoryTotalProc proc); // null restores the default

intptr_t Init(SharedInfoBlock* block, ToolRecord* record);
intptr_t End(intptr_t flag);
intptr_t AtomHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);
// Exported but never registered: both answer "not taken".
intptr_t MsgHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);
intptr_t NotifyHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);

} // namespace keztodby

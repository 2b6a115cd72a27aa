// The tool loader: finds the tool modules of the client directory, checks their resources as
// data before loading them, calls ToolInit and ToolEnd, and unloads them.
// Invariant: the loaded list holds each tool id once, in load order; a tool is listed only
// after its ToolInit returned 0.
#pragma once

#include "kezcore_contract.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kezcore {

// The tool a registration is charged to: the one whose image holds the calling code, else the
// one whose image holds the handler; token 0 for code of no tool (the program, the library).
// A registration of a tool whose ToolInit is still running stays dormant until it succeeded.
struct Charge {
    uint32_t token;
    bool dormant;
};
Charge ChargeFor(uintptr_t caller, uintptr_t handler);

// One module found in the client directory, before loading.
struct ToolCandidate {
    std::string file; // file name
    uint32_t toolId;
    std::vector<uint32_t> required;
    uint16_t valueA = 0; // values a and b of its KEZTOOLINFO
    uint16_t valueB = 0;
};

// The load order: name order, each after the candidates whose ids it required. Cycles are
// broken in name order. Answers indexes into candidates.
std::vector<size_t> OrderCandidates(const std::vector<ToolCandidate>& candidates);

// Loads every tool; non-zero on success.
int StartTools(SharedInfoBlock* block);
// ToolEnd in reverse order, leftover registrations removed and logged, modules unloaded.
int StopTools();
// (value a << 16) | value b of a loaded tool's KEZTOOLINFO, 0 when none is loaded.
uint32_t LoadedToolInfoValue(uint32_t toolId);
// Names of the loaded tools in load order (for tests).
std::vector<std::string> LoadedToolNames();

} // namespace kezcore

// buddymod's state: the buddy list, the pending invitation and lookup requests and the module
// flags. One module instance per process; everything runs on the program's thread.
//
// Invariants (CheckBuddyState answers whether they hold):
// - the entries form one doubly linked list from head->first; each prev points at the one
//   before, the first's prev is null;
// - serverCount equals the number of entries that are on the server (add pending clear), and
//   never exceeds 65535;
// - every entry's nickname is a valid nickname of at most 32 characters;
// - pending requests form one doubly linked list, newest first, with distinct request ids.
#pragma once

#include "nmx_records.h"
#include "velocore.h"

#include <cstdint>

namespace buddymod {

struct BuddyEntry {
    nmx::NickInfo info;
    uint32_t online;
    uint32_t reportPending; // an arrival or departure not yet reported
    uint32_t infoPending;   // changed information not yet reported
    uint32_t addPending;    // not yet sent to the server
    uint32_t removed;
    BuddyEntry* next;
    BuddyEntry* prev;
};

struct ListHead {
    uint16_t serverCount; // names currently on the server
    BuddyEntry* first;
};

enum class RequestKind : uint32_t { Invite = 6, Lookup = 10 };

struct PendingRequest {
    char address[65]; // up to 64 characters, terminated
    uint32_t requestId;
    uint32_t value;
    RequestKind kind;
    PendingRequest* next;
    PendingRequest* prev;
};

struct ModuleState {
    nmx::NmxHostContext* context = nullptr;
    ListHead* head = nullptr;
    PendingRequest* pending = nullptr;
    uint32_t nextRequestId = 1;
    bool connected = false;
    bool inviteUnavailable = false;
    bool lookupUnavailable = false;
    uint16_t maxBuddies = 100;
};

ModuleState& State();

// Largest number of names one name list of 8192 bytes carries.
constexpr uint32_t kPassNames = 248;

bool CheckBuddyState();

} // namespace buddymod

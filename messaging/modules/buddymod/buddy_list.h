// The buddy list and its passes: adding, removing, the change pass that brings the server in
// step, the reports to the program and the handling of family-3 SNACs. Requires an open
// module (State().head non-null) for every call.
#pragma once

#include "buddy_state.h"

namespace buddymod {

// Finds the entry whose nickname is the same as name (case and spaces ignored), removed
// entries included. Null when none.
BuddyEntry* FindEntry(const char* name);

// Unlinks and frees an entry.
void FreeEntry(BuddyEntry* entry);
void FreeAllEntries();

// Server count 0; removed entries freed; the others offline and add pending.
void ResetList();

// Repeats the change pass with message (8 or 11) until a pass sends nothing or an allocation
// fails; the server is then in step as far as the maximum allows.
void SyncWithServer(uint32_t message);

// Sends the arrived, departed and changed reports, each only when it has entries.
void SendReports();

// The buddy-list requests (kind 6, id 262).
uint32_t BuddyRequest(OMCallRecord* call, uint32_t message, uint32_t size, void* data);
// Family 3 SNACs (kind 1, id 3).
uint32_t BuddySnac(OMCallRecord* call, uint32_t message, uint32_t size, void* data);
// Notification (7, 9).
uint32_t UsersNotification(OMCallRecord* call, uint32_t message, uint32_t size, void* data);

} // namespace buddymod

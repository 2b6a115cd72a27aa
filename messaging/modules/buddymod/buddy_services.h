// Invitations by e-mail address (family 6, requests id 272) and lookup of users by e-mail
// address (family 10, requests id 273). Results go to the program as notifications and free
// their pending request.
#pragma once

#include "buddy_state.h"

namespace buddymod {

uint32_t InviteRequestHandler(OMCallRecord* call, uint32_t message, uint32_t size, void* data);
uint32_t LookupRequestHandler(OMCallRecord* call, uint32_t message, uint32_t size, void* data);
uint32_t InviteSnac(OMCallRecord* call, uint32_t message, uint32_t size, void* data);
uint32_t LookupSnac(OMCallRecord* call, uint32_t message, uint32_t size, void* data);

// A request of kind with this id was lost: the invitation gets status 6, the lookup status 5.
void RequestLost(RequestKind kind, uint32_t requestId);

void FreeAllPending();

} // namespace buddymod

/*
 * Opens and closes the module and follows the state of the connection. Open resets the shared
 * ModuleState, allocates the list head and registers the handler table; from then on a non-null
 * head is the sign that the module is open. FamilyEvent takes the connection and family events:
 * going offline resets the buddy list, and the buddy family becoming available sends the list to
 * the server again. Close takes the handlers out before it frees what they use.
 */
#include "buddy_module.h"
#include "buddy_list.h"
#include "buddy_services.h"
#include "nmx_numbers.h"
#include "om_registration.h"
#include "snac_io.h"

#include <cstring>

namespace buddymod {

using namespace nmx;

// The single state lives for the whole run and is reset by assignment, so a reference to it stays
// valid across Close, but a head or entry pointer taken from it does not.
ModuleState& State() {
    static ModuleState state;
    return state;
}

namespace {

// Reads the state of a family from the connection; 3 means available.
uint16_t QueryFamily(uint16_t family) {
    // The family goes in at byte 0 and the answer is read from byte 4. The record starts zeroed,
    // so a query nobody answers gives 0, which counts as unavailable.
    uint8_t record[kFamilyQuerySize] = {};
    uint16_t two = 2;
    std::memcpy(record, &family, 2);
    std::memcpy(record + 2, &two, 2);
    OMSendMessageByRef(kKindConnection, 0, kConnQueryFamily, sizeof record, record);
    uint16_t state = 0;
    std::memcpy(&state, record + 4, 2);
    return state;
}

// words says how many of the three 16-bit fields are sent: with 2 the record is 4 bytes long and b
// stays out.
void Announce(uint32_t message, uint16_t family, uint16_t a, uint16_t b, uint32_t words) {
    uint16_t record[3] = {family, a, b};
    OMSendMessage(kKindConnection, 0, message, 2 * words, record);
}

void Connected(uint16_t value) {
    ModuleState& s = State();
    if (value == kConnectionOffline) {
        s.connected = false;
        ResetList();
        OMSendMessage(kKindRequest, kProgramSession, kSessionDisconnected, 0, nullptr);
    } else if (value == kConnectionOnline) {
        // The flags are set before the program hears of the connection, because its handler may
        // send requests at once and these test them.
        s.connected = true;
        s.inviteUnavailable = QueryFamily(kFamilyInvite) != kFamilyAvailable;
        Announce(kConnAnnounceFamily, kFamilyInvite, 2, 0, 2);
        s.lookupUnavailable = QueryFamily(kFamilyLookup) != kFamilyAvailable;
        Announce(kConnAnnounceFamily, kFamilyLookup, 2, 0, 2);
        OMSendMessage(kKindRequest, kProgramSession, kSessionConnected, 0, nullptr);
    } else {
        // Any other value only blocks sending; the list keeps its state.
        s.connected = false;
    }
}

void FamilyAvailable(uint32_t family) {
    if (family == kFamilyBuddy) {
        uint8_t memory[kSnacHeaderSize];
        SNACBuffer buffer;
        SNACOpen(&buffer, sizeof memory, memory);
        SNACPutHeader(&buffer, kFamilyBuddy, 2, 0, 0);
        SendSnac(kConnSendTracked, buffer);
        // Without the reset, names sent on an earlier connection would lack addPending and the
        // sync would pass over them.
        ResetList();
        SyncWithServer(kConnSendTracked);
        Announce(kConnFamilyReady, kFamilyBuddy, 1, 1, 3);
    } else if (family == kFamilyInvite || family == kFamilyLookup) {
        Announce(kConnFamilyReady, static_cast<uint16_t>(family), 1, 1, 3);
    }
}

// One handler serves several registrations, so call->id tells which family an event concerns.
uint32_t FamilyEvent(OMCallRecord* call, uint32_t message, uint32_t size, void* data) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    switch (message) {
    case kEventConnection: {
        if (bytes == nullptr || size < 2)
            return 0;
        uint16_t value;
        std::memcpy(&value, bytes, 2);
        Connected(value);
        break;
    }
    case kEventAvailable:
    case kEventAvailableAgain:
        FamilyAvailable(call->id);
        break;
    case kEventRequestLost: {
        if (bytes == nullptr || size < 6)
            return 0;
        uint32_t requestId;
        std::memcpy(&requestId, bytes + 2, 4);
        if (call->id == kFamilyInvite)
            RequestLost(RequestKind::Invite, requestId);
        else if (call->id == kFamilyLookup)
            RequestLost(RequestKind::Lookup, requestId);
        break;
    }
    case kEventFamilyState: {
        if (bytes == nullptr || size < 6)
            return 0;
        uint16_t state;
        std::memcpy(&state, bytes + 4, 2);
        if (call->id == kFamilyInvite)
            State().inviteUnavailable = state != kFamilyAvailable;
        else if (call->id == kFamilyLookup)
            State().lookupUnavailable = state != kFamilyAvailable;
        break;
    }
    default:
        return 0;
    }
    call->unhandled = 0;
    return 0;
}

const Registration kRegistrations[] = {
    {kKindRequest, kIdInvite, InviteRequestHandler},
    {kKindRequest, kIdLookup, LookupRequestHandler},
    {kKindSnac, kFamilyLookup, LookupSnac},
    {kKindSnac, kFamilyInvite, InviteSnac},
    {kKindRequest, kIdBuddyList, BuddyRequest},
    {kKindFamilyEvent, kFamilyBuddy, FamilyEvent},
    {kKindFamilyEvent, kFamilyInvite, FamilyEvent},
    {kKindFamilyEvent, kFamilyLookup, FamilyEvent},
    {kKindFamilyEvent, 0, FamilyEvent},
    {kKindSnac, kFamilyBuddy, BuddySnac},
    {kKindNotification, kProgramUsers, UsersNotification},
};

} // namespace

uint32_t Open(NmxHostContext* context) {
    ModuleState& s = State();
    if (s.head != nullptr)
        return 0; // already open
    s = ModuleState{};
    s.context = context;
    int32_t max = ProfGetLong(0, "Buddy", "MaxBuddies");
    // A missing or non-positive setting gives 100, and 70000 is cut to 65535 to fit the 16-bit
    // field.
    s.maxBuddies = max <= 0 ? 100 : (max > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(max));
    s.head = static_cast<ListHead*>(RealMemAlloc(sizeof(ListHead)));
    if (s.head == nullptr)
        return 0;
    if (!RegisterAll(kRegistrations)) {
        RealMemFree(s.head);
        s = ModuleState{};
        return 0;
    }
    return 1;
}

uint32_t Close() {
    ModuleState& s = State();
    if (s.head == nullptr)
        return 1;
    // The order matters: no handler may run on freed entries, and FreeAllEntries still needs the
    // head.
    UnregisterAll(kRegistrations);
    FreeAllEntries();
    RealMemFree(s.head);
    FreeAllPending();
    s = ModuleState{};
    return 1;
}

} // namespace buddymod

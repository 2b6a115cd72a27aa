/*
 * Ties the module to its host. Open registers the three handlers and then starts the channel
 * table; Close frees the table first and unregisters afterwards. While open, family events lead to
 * the parameter and readiness messages, and requests are passed by number to the senders and the
 * channel interface. The open flag keeps a second Open from registering twice and makes a repeated
 * Close harmless.
 */
#include "msg_module.h"
#include "channel_table.h"
#include "message_receive.h"
#include "message_send.h"
#include "nmx_numbers.h"
#include "om_registration.h"
#include "snac_io.h"

#include <cstring>

namespace msgmod {

using namespace nmx;

namespace {

struct ModuleState {
    NmxHostContext* context = nullptr;
    bool open = false;
};

ModuleState& State() {
    static ModuleState state;
    return state;
}

// For SNACs with no body: the buffer is exactly one header long.
uint32_t SendHeaderOnly(uint16_t subtype, uint32_t message) {
    uint8_t memory[kSnacHeaderSize];
    SNACBuffer buffer;
    SNACOpen(&buffer, sizeof memory, memory);
    SNACPutHeader(&buffer, kFamilyMessage, subtype, 0, NextRequestId());
    return SendSnac(message, buffer);
}

uint32_t FamilyEvent(OMCallRecord* call, uint32_t message, uint32_t size, void* data) {
    switch (message) {
    // The default parameters go out first, then the empty 4/4 request. Readiness is not declared
    // here: IcbmSnacHandler does that when subtype 5 arrives.
    case kEventAvailable: {
        SendChannelParams(DefaultParams());
        SendHeaderOnly(4, kConnSendTracked);
        uint16_t announce[2] = {kFamilyMessage, 6};
        OMSendMessage(kKindConnection, 0, kConnAnnounceFamily, sizeof announce, announce);
        break;
    }
    // Nothing is requested this time, so readiness is declared at once.
    case kEventAvailableAgain: {
        SendChannelParams(DefaultParams());
        uint16_t ready[3] = {kFamilyMessage, 1, 1};
        OMSendMessage(kKindConnection, 0, kConnFamilyReady, sizeof ready, ready);
        break;
    }
    case kEventRequestLost: {
        if (data == nullptr || size < 6)
            return 0;
        uint32_t requestId;
        // The id is in bytes 2 to 5, hence the minimum size of 6. It is copied because that offset
        // may not be aligned for a 32-bit read.
        std::memcpy(&requestId, static_cast<const uint8_t*>(data) + 2, 4);
        OMSendMessage(kKindNotification, kIdMessageEvents, 12, sizeof requestId, &requestId);
        break;
    }
    default:
        // Leaves early so that an event not known here keeps its unhandled mark.
        return 0;
    }
    call->unhandled = 0;
    return 0;
}

// The record serves both ways: its channel selects the entry, and the whole record is then
// overwritten with that channel's parameters. A bad record or a channel without parameters answers
// 3 and leaves data unchanged.
uint32_t FillParams(uint32_t size, void* data) {
    ChannelParams params;
    if (!ReadRecord(size, data, &params))
        return 3;
    ChannelParams* effective = ICBMChannel_GetParams(params.channel);
    if (effective == nullptr)
        return 3;
    std::memcpy(data, effective, sizeof params);
    return 0;
}

uint32_t RegisterFromRequest(uint32_t size, const void* data) {
    RegisterRequest r;
    if (!ReadRecord(size, data, &r))
        return 0;
    if (r.params == nullptr)
        return 0;
    return ICBMChannel_Register(r.params, r.mask, r.text, r.value);
}

uint32_t MessageRequest(OMCallRecord* call, uint32_t message, uint32_t size, void* data) {
    // Set before the switch, so even an unknown message counts as handled and is answered with 3.
    call->unhandled = 0;
    switch (message) {
    case 2:
        return FillParams(size, data);
    case 7:
        return SendMessageSnac(size, data);
    case 8:
        return SendWarningSnac(size, data);
    case 9:
        return SendClientErrorSnac(size, data);
    case 10:
        return RegisterFromRequest(size, data);
    case 11:
        // Only the first two bytes are used. The answer is 0 whether or not a channel was
        // unregistered.
        if (data != nullptr && size >= 2) {
            uint16_t channel;
            std::memcpy(&channel, data, 2);
            ICBMChannel_Unregister(channel);
        }
        return 0;
    default:
        return 3;
    }
}

const Registration kRegistrations[] = {
    {kKindFamilyEvent, kFamilyMessage, FamilyEvent},
    {kKindRequest, kIdMessage, MessageRequest},
    {kKindSnac, kFamilyMessage, IcbmSnacHandler},
};

} // namespace

uint32_t Open(NmxHostContext* context) {
    ModuleState& s = State();
    // Opening twice answers 0 but leaves the running module and its first context untouched.
    if (s.open)
        return 0;
    s.context = context;
    if (!RegisterAll(kRegistrations)) {
        DebugMsg("msgmod NMXOpen: registration failed\n");
        s = ModuleState{};
        return 0;
    }
    // The handlers are already registered at this point, so a failure here has to take them back.
    if (!InitChannels()) {
        DebugMsg("msgmod NMXOpen: InitICBMChannels failed\n");
        UnregisterAll(kRegistrations);
        s = ModuleState{};
        return 0;
    }
    s.open = true;
    return 1;
}

uint32_t Close() {
    ModuleState& s = State();
    // Closing a module that is not open also answers 1.
    if (!s.open)
        return 1;
    FreeChannels();
    UnregisterAll(kRegistrations);
    s = ModuleState{};
    return 1;
}

} // namespace msgmod

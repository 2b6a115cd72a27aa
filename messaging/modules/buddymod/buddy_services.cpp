/*
 * Sends invite and lookup requests to the server and matches the answers to them. An accepted
 * request puts a PendingRequest on a shared list with a new id, the address and the caller's
 * value, and the id travels in the SNAC header. A reply or a lost request finds the record by kind
 * and id, copies address and value into a result, frees the record and then notifies the program.
 * Records without an answer stay until FreeAllPending.
 */
#include "buddy_services.h"
#include "nmx_numbers.h"
#include "snac_io.h"

#include <cstring>

namespace buddymod {

using namespace nmx;

namespace {

// The kind must match as well as the id, so an invite reply cannot complete a lookup.
PendingRequest* FindPending(RequestKind kind, uint32_t requestId) {
    for (PendingRequest* p = State().pending; p != nullptr; p = p->next)
        if (p->kind == kind && p->requestId == requestId)
            return p;
    return nullptr;
}

void FreePending(PendingRequest* p) {
    if (p->prev != nullptr)
        p->prev->next = p->next;
    else
        State().pending = p->next;
    if (p->next != nullptr)
        p->next->prev = p->prev;
    RealMemFree(p);
}

// Both kinds draw from one counter, which keeps the ids distinct as CheckBuddyState expects. The
// new record goes to the front of the list, and its address is cut to 64 characters.
PendingRequest* NewPending(RequestKind kind, const char* address, uint32_t value) {
    auto* p = static_cast<PendingRequest*>(RealMemAlloc(sizeof(PendingRequest)));
    if (p == nullptr)
        return nullptr;
    CopyText(p->address, address, 64);
    p->requestId = State().nextRequestId++;
    p->value = value;
    p->kind = kind;
    p->next = State().pending;
    if (p->next != nullptr)
        p->next->prev = p;
    State().pending = p;
    return p;
}

// Takes over p. The record is copied and freed before the message goes out, because the program
// may close the module in its handler, and that frees the records still on the list.
void SendInviteResult(PendingRequest* p, uint16_t status, uint16_t code) {
    InviteResult result{};
    result.status = status;
    result.errorCode = code;
    CopyText(result.address, p->address, 64);
    result.value = p->value;
    FreePending(p);
    OMSendMessage(kKindNotification, kIdInvite, 1, sizeof result, &result);
}

// names holds count slots of 33 bytes (or is null when count is 0).
void SendLookupResult(uint32_t requestId, uint16_t status, uint16_t code, const uint8_t* names,
                      uint16_t count) {
    MemBlock block(static_cast<uint32_t>(sizeof(LookupResult) + kNameSlot * count));
    if (!block)
        return;
    LookupResult result{};
    result.status = status;
    result.errorCode = code;
    // Unlike an invite, a lookup reply without a pending record is still passed on, with an empty
    // address and value 0.
    if (PendingRequest* p = FindPending(RequestKind::Lookup, requestId)) {
        CopyText(result.address, p->address, 64);
        result.value = p->value;
        FreePending(p);
    }
    result.count = count;
    std::memcpy(block.get(), &result, sizeof result);
    if (count != 0)
        std::memcpy(block.get() + sizeof result, names, kNameSlot * count);
    OMSendMessage(kKindNotification, kIdLookup, 1,
                  static_cast<uint32_t>(sizeof result + kNameSlot * count), block.get());
}

bool OpenSnac(SNACBuffer* buffer, uint32_t size, void* data, uint16_t family, uint16_t* subtype,
              uint32_t* requestId) {
    // Succeeds only for a readable header of the expected family, and leaves the buffer at the
    // first field after it.
    uint16_t got = 0;
    return data != nullptr && SNACOpen(buffer, size, data) &&
           SNACGetHeader(buffer, &got, subtype, nullptr, requestId) && got == family;
}

} // namespace

// Message 2 asks whether invites are unavailable, so 1 means no service there; for message 1, 1
// means the invite was sent.
uint32_t InviteRequestHandler(OMCallRecord* call, uint32_t message, uint32_t size, void* data) {
    call->unhandled = 0;
    if (message == 2)
        return State().inviteUnavailable ? 1 : 0;
    if (message != 1 || data == nullptr || size < sizeof(InviteRequest) ||
        State().inviteUnavailable)
        return 0;
    const auto* request = static_cast<const InviteRequest*>(data);
    char text[256];
    CopyText(text, request->text, 255);
    PendingRequest* p = NewPending(RequestKind::Invite, request->address, request->value);
    if (p == nullptr)
        return 0;
    // Large enough for the longest input: 64 characters of address and 255 of text make 319 bytes,
    // which leaves room for the headers.
    uint8_t memory[512];
    SNACBuffer buffer;
    SNACOpen(&buffer, sizeof memory, memory);
    if (!SNACPutHeader(&buffer, kFamilyInvite, 2, 0, p->requestId) ||
        !PutTlvString(&buffer, 0x11, p->address) || !PutTlvString(&buffer, 0x15, text)) {
        // Nothing was sent, so no reply could ever release this record.
        FreePending(p);
        return 0;
    }
    SendSnac(kConnSend, buffer);
    return 1;
}

uint32_t LookupRequestHandler(OMCallRecord* call, uint32_t message, uint32_t size, void* data) {
    call->unhandled = 0;
    if (message == 2)
        return State().lookupUnavailable ? 1 : 0;
    if (message != 1 || data == nullptr || size < sizeof(LookupRequest) ||
        State().lookupUnavailable)
        return 0;
    const auto* request = static_cast<const LookupRequest*>(data);
    PendingRequest* p = NewPending(RequestKind::Lookup, request->address, request->value);
    if (p == nullptr)
        return 0;
    uint8_t memory[128];
    SNACBuffer buffer;
    SNACOpen(&buffer, sizeof memory, memory);
    // The length leaves out the terminator; the address goes out as a bare block, not as a TLV
    // like in an invite.
    uint32_t length = static_cast<uint32_t>(std::strlen(p->address));
    if (!SNACPutHeader(&buffer, kFamilyLookup, 2, 0, p->requestId) ||
        !SNACPutBlock(&buffer, length, p->address)) {
        FreePending(p);
        return 0;
    }
    SendSnac(kConnSend, buffer);
    return 1;
}

uint32_t InviteSnac(OMCallRecord* call, uint32_t, uint32_t size, void* data) {
    SNACBuffer buffer;
    uint16_t subtype = 0;
    uint32_t requestId = 0;
    if (!OpenSnac(&buffer, size, data, kFamilyInvite, &subtype, &requestId))
        return 0;
    uint16_t status = 0, code = 0;
    if (subtype == 1) {
        if (!SNACGetWord(&buffer, &code))
            return 0;
        // Known codes become a status of their own and the code is dropped: 15 gives status 4 with
        // errorCode 0. An unknown code such as 99 gives status 5 and is passed on as errorCode 99.
        switch (code) {
        case 13:
            status = 1;
            break;
        case 15:
            status = 4;
            break;
        case 22:
            status = 2;
            break;
        default:
            status = 5;
            DebugBox("Invite: Received unknown SNAC error (#%u).", static_cast<unsigned>(code));
            break;
        }
        if (status != 5)
            code = 0;
    } else if (subtype == 3) {
        status = 3;
    } else {
        return 0;
    }
    // A well-formed reply counts as handled even when its request is no longer pending; the
    // program is then not notified.
    call->unhandled = 0;
    if (PendingRequest* p = FindPending(RequestKind::Invite, requestId))
        SendInviteResult(p, status, code);
    return 0;
}

uint32_t LookupSnac(OMCallRecord* call, uint32_t, uint32_t size, void* data) {
    SNACBuffer buffer;
    uint16_t subtype = 0;
    uint32_t requestId = 0;
    if (!OpenSnac(&buffer, size, data, kFamilyLookup, &subtype, &requestId))
        return 0;
    if (subtype == 1) {
        uint16_t code = 0;
        if (!SNACGetWord(&buffer, &code))
            return 0;
        call->unhandled = 0;
        if (code == 20) {
            SendLookupResult(requestId, 1, 0, nullptr, 0);
        } else {
            DebugBox("Lookup: Received unknown SNAC error (#%u).", static_cast<unsigned>(code));
            SendLookupResult(requestId, 4, code, nullptr, 0);
        }
        return 0;
    }
    if (subtype != 3)
        return 0;
    // First pass checks every TLV and counts the names, so a malformed reply changes nothing.
    SNACBuffer scan = buffer;
    uint16_t type = 0, length = 0;
    const uint8_t* value = nullptr;
    uint32_t count = 0;
    TlvRead read;
    while ((read = ReadTlv(&scan, &type, &length, &value)) == TlvRead::Ok)
        count += type == 1 && length != 0 ? 1 : 0;
    // The result carries the count in 16 bits, so a larger number is refused rather than cut.
    if (read == TlvRead::Malformed || count > 0xFFFF)
        return 0;
    MemBlock names(kNameSlot * count + 1);
    if (!names)
        return 0;
    uint32_t i = 0;
    while (ReadTlv(&buffer, &type, &length, &value) == TlvRead::Ok) {
        // Must be the same test as in the counting pass, or the names would not match the slots
        // allocated for them.
        if (type != 1 || length == 0)
            continue;
        // Longer names are cut to the slot's 32 characters.
        uint32_t n = length < kNickMax ? length : kNickMax;
        // The value has no terminator of its own, so one is added: a 40-byte name keeps 32 bytes
        // and gets its zero at offset 32, the last byte of the slot.
        std::memcpy(names.get() + kNameSlot * i, value, n);
        names.get()[kNameSlot * i + n] = 0;
        ++i;
    }
    call->unhandled = 0;
    SendLookupResult(requestId, count != 0 ? 3 : 2, 0, names.get(), static_cast<uint16_t>(count));
    return 0;
}

// An unknown id ends here, since SendLookupResult would notify the program even without a record.
void RequestLost(RequestKind kind, uint32_t requestId) {
    PendingRequest* p = FindPending(kind, requestId);
    if (p == nullptr)
        return;
    if (kind == RequestKind::Invite)
        SendInviteResult(p, 6, 0);
    else
        SendLookupResult(requestId, 5, 0, nullptr, 0);
}

// Drops the requests without a result to the program. FreePending moves the list's first pointer
// on, which ends the loop.
void FreeAllPending() {
    while (State().pending != nullptr)
        FreePending(State().pending);
}

} // namespace buddymod

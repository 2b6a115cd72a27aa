/*
 * Turns the program's profile and user-information requests into family 2 SNACs, and the server's
 * answers into notifications of id 266. Open registers a handler for each direction and one for
 * family events, which asks the server for its limits when the family becomes available. The reply
 * sets the profile limit in the shared state, and SetInformation checks new profiles against it.
 * The request id in a reply's header is passed on in the error and user-information notifications.
 */
#include "locate_module.h"
#include "nmx_numbers.h"
#include "om_registration.h"
#include "snac_io.h"

#include <cstring>

namespace locmod {

using namespace nmx;

namespace {

constexpr uint16_t kDefaultMaxProfile = 1024;
constexpr uint32_t kSetInfoRequestId = 2;
constexpr uint32_t kGetInfoBuffer = 128;

struct ModuleState {
    NmxHostContext* context = nullptr;
    bool open = false;
    uint16_t maxProfile = kDefaultMaxProfile;
};

ModuleState& State() {
    static ModuleState state;
    return state;
}

uint32_t Notify(uint32_t message, uint32_t size, const void* data) {
    return OMSendMessage(kKindNotification, kIdLocate, message, size, data);
}

uint32_t SetInformation(uint32_t size, const void* data) {
    SetInfoRequest r;
    if (!ReadRecord(size, data, &r))
        return 0;
    // The limit itself is allowed: under the default, 1024 bytes pass and 1025 answer 3.
    if (r.profileLength == 0 || r.profileLength > State().maxProfile || r.profile == nullptr)
        return 3;
    size_t textLength = r.text != nullptr ? std::strlen(r.text) : 0;
    if (textLength > 0xFFFF)
        return 3;
    // The fixed parts take 18 bytes, a 10-byte header and two 4-byte TLV headers, so the 64 spare
    // bytes suffice.
    uint32_t capacity = static_cast<uint32_t>(textLength + r.profileLength + 64);
    MemBlock memory(capacity);
    if (!memory)
        return 3;
    SNACBuffer b;
    SNACOpen(&b, capacity, memory.get());
    bool ok = SNACPutHeader(&b, kFamilyLocate, 4, 0, kSetInfoRequestId);
    if (ok && textLength != 0)
        ok = PutTlvString(&b, 1, r.text);
    ok = ok && PutTlv(&b, 2, r.profileLength, r.profile);
    if (!ok)
        return 3;
    return SendSnac(kConnSendTracked, b);
}

uint32_t GetInformation(uint32_t size, const void* data) {
    GetInfoRequest r;
    if (!ReadRecord(size, data, &r))
        return 0;
    if (r.nickname == nullptr)
        return 0;
    size_t length = strnlen(r.nickname, 256);
    uint8_t memory[kGetInfoBuffer];
    // The header, info type and length byte take 13 of the 128 bytes, so a name of 115 characters
    // is the longest accepted. With that settled here, the writes below go unchecked.
    if (length == 0 || length > 255 || kSnacHeaderSize + 3 + length > sizeof memory)
        return 0;
    SNACBuffer b;
    SNACOpen(&b, sizeof memory, memory);
    SNACPutHeader(&b, kFamilyLocate, 5, 0, r.requestId);
    SNACPutWord(&b, r.infoType);
    SNACPutByte(&b, static_cast<uint8_t>(length));
    SNACPutBlock(&b, static_cast<uint32_t>(length), r.nickname);
    return SendSnac(kConnSend, b);
}

// Known messages clear unhandled before the work starts, so a refused request still counts as
// handled; an unknown one leaves it as it was.
uint32_t LocateRequest(OMCallRecord* call, uint32_t message, uint32_t size, void* data) {
    switch (message) {
    case 2:
        call->unhandled = 0;
        return SetInformation(size, data);
    case 3:
        call->unhandled = 0;
        return GetInformation(size, data);
    case 4:
        call->unhandled = 0;
        if (data != nullptr && size >= 2)
            std::memcpy(data, &State().maxProfile, 2);
        return 0;
    default:
        DebugMsg("LocmdRequestHandler: unknown message %d", static_cast<int>(message));
        return 0;
    }
}

uint32_t FamilyEvent(OMCallRecord* call, uint32_t message, uint32_t, void*) {
    if (message != kEventAvailable && message != kEventAvailableAgain)
        return 0;
    uint8_t memory[kSnacHeaderSize];
    SNACBuffer b;
    SNACOpen(&b, sizeof memory, memory);
    // A bare header is the whole request. LocateSnac takes the limit from the subtype 3 reply, and
    // until then the old one stays in force.
    SNACPutHeader(&b, kFamilyLocate, 2, 0, 0);
    SendSnac(kConnSend, b);
    Notify(3, 0, nullptr);
    uint16_t family = kFamilyLocate;
    OMSendMessage(kKindConnection, 0, kConnFamilyReady, sizeof family, &family);
    call->unhandled = 0;
    return 0;
}

// Skips TLVs to the end; false when one runs past the data.
bool SkipTlvs(SNACBuffer* b) {
    uint16_t type = 0, length = 0;
    const uint8_t* value = nullptr;
    TlvRead read;
    while ((read = ReadTlv(b, &type, &length, &value)) == TlvRead::Ok) {
    }
    return read == TlvRead::End;
}

bool UserInformation(SNACBuffer* b, uint32_t requestId) {
    UserInfoRecord record{};
    record.requestId = requestId;
    if (!GetSNACNickWithInfo(b, &record.user))
        return false;
    MemBlock block;
    uint16_t type = 0, length = 0;
    const uint8_t* value = nullptr;
    for (;;) {
        TlvRead read = ReadTlv(b, &type, &length, &value);
        if (read == TlvRead::End)
            break;
        if (read == TlvRead::Malformed)
            return false;
        if (type == 1) {
            // The text field keeps its first 63 characters.
            uint32_t n = length < 63 ? length : 63;
            std::memcpy(record.text, value, n);
            record.text[n] = 0;
        } else if (type == 2) {
            // The extra byte keeps the size above zero, so an empty value still gives non-null
            // data with dataLength 0, unlike a reply without this TLV. A repeated type 2 frees the
            // earlier block, and the last one counts.
            if (!block.Reset(length + 1u))
                return false;
            std::memcpy(block.get(), value, length);
            record.dataLength = length;
        }
    }
    record.data = block.get();
    if (record.data == nullptr)
        record.dataLength = 0;
    // The block is freed when this function returns, so a receiver that keeps the data must copy
    // it during the call.
    Notify(1, sizeof record, &record);
    return true;
}

uint32_t LocateSnac(OMCallRecord* call, uint32_t, uint32_t size, void* data) {
    SNACBuffer b;
    uint16_t family = 0, subtype = 0;
    uint32_t requestId = 0;
    if (data == nullptr || !SNACOpen(&b, size, data) ||
        !SNACGetHeader(&b, &family, &subtype, nullptr, &requestId) || family != kFamilyLocate)
        return 0;
    switch (subtype) {
    case 1: {
        uint16_t code = 0;
        if (!SNACGetWord(&b, &code) || !SkipTlvs(&b))
            return 0;
        DebugMsg("locmod HandleSnacErr: error received: id=%d reqId=%lX", static_cast<int>(code),
                 static_cast<unsigned long>(requestId));
        LocateErrorNote note{requestId, code};
        Notify(2, sizeof note, &note);
        break;
    }
    case 3: {
        // The copy has its own cursor, so the whole reply is checked first and a malformed one
        // leaves the limit unchanged.
        SNACBuffer scan = b;
        if (!SkipTlvs(&scan))
            return 0;
        uint16_t type = 0, length = 0;
        const uint8_t* value = nullptr;
        while (ReadTlv(&b, &type, &length, &value) == TlvRead::Ok)
            if (type == 1 && length >= 2)
                State().maxProfile = Be16(value);
        break;
    }
    case 6:
        if (!UserInformation(&b, requestId))
            return 0;
        break;
    case 8:
        DebugMsg("LocmdSNACHandler: SNAC_LOCATE_WATCHER_NOTIFICATION received");
        break;
    default:
        return 0;
    }
    call->unhandled = 0;
    return 0;
}

const Registration kRegistrations[] = {
    {kKindFamilyEvent, kFamilyLocate, FamilyEvent},
    {kKindRequest, kIdLocate, LocateRequest},
    {kKindSnac, kFamilyLocate, LocateSnac},
};

} // namespace

uint32_t Open(NmxHostContext* context) {
    ModuleState& s = State();
    if (s.open)
        return 0;
    // The state is filled before the handlers are registered, so one called at once finds the
    // context and the default limit.
    s = ModuleState{};
    s.context = context;
    if (!RegisterAll(kRegistrations)) {
        s = ModuleState{};
        return 0;
    }
    s.open = true;
    return 1;
}

uint32_t Close() {
    ModuleState& s = State();
    // Without a successful Open there is nothing to unregister, yet the state is still reset and
    // the answer is 1.
    if (s.open)
        UnregisterAll(kRegistrations);
    s = ModuleState{};
    return 1;
}

uint16_t MaxProfileLength() {
    return State().maxProfile;
}

} // namespace locmod

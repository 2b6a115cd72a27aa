// Records exchanged between the messaging modules and the program. Little-endian, packed,
// fields in their documented order; pointer fields are pointer-sized, so records that hold
// pointers are longer in 64-bit builds (both sizes are asserted).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nmx {

constexpr bool kWide = sizeof(void*) == 8;
constexpr size_t BySize(size_t narrow, size_t wide) {
    return kWide ? wide : narrow;
}

#pragma pack(push, 1)

struct NmxHostInfo {
    uint8_t reserved[20];
    char programName[256]; // byte 20
    char programDir[780];  // byte 276
    uint8_t flags;         // byte 1056
    uint8_t pad[3];
};
static_assert(offsetof(NmxHostInfo, programName) == 20);
static_assert(offsetof(NmxHostInfo, programDir) == 276);
static_assert(offsetof(NmxHostInfo, flags) == 1056);

struct NmxHostContext {
    void* program;     // the program's own value
    NmxHostInfo* info; // byte 4 (8 in 64-bit builds)
};

// The screen name with its information. The modules read the class byte and the name and copy
// the rest as it stands.
struct NickInfo {
    uint8_t head[22];  // class byte at 2
    char nickname[33]; // zero-terminated, byte 22
};
static_assert(sizeof(NickInfo) == 55);
constexpr size_t kNickClassByte = 2;

// Name list: u16 count, then count slots of 33 bytes (NameListSlot).
constexpr size_t NameListSize(size_t count) {
    return 2 + 33 * count;
}

struct InviteResult {
    uint16_t status;
    uint16_t errorCode;
    char address[65];
    uint32_t value;
};
static_assert(sizeof(InviteResult) == 73);

struct LookupResult {
    uint16_t status;
    uint16_t errorCode;
    char address[65];
    uint32_t value;
    uint16_t count; // then count names of 33 bytes
};
static_assert(sizeof(LookupResult) == 75);

struct InviteRequest {
    char address[65];
    char text[256];
    uint32_t value;
};
static_assert(sizeof(InviteRequest) == 325);

struct LookupRequest {
    char address[65];
    uint32_t value;
};
static_assert(sizeof(LookupRequest) == 69);

struct ChannelParams {
    uint16_t channel;
    uint32_t flags;
    uint16_t maxMessageSize;
    uint16_t maxSenderWarning;
    uint16_t maxReceiverWarning;
    uint32_t minInterval;
};
static_assert(sizeof(ChannelParams) == 16);

// Field-mask bits of ChannelParams (the channel itself is never merged).
constexpr uint32_t kMaskFlags = 1;
constexpr uint32_t kMaskMaxSize = 2;
constexpr uint32_t kMaskInterval = 4;
constexpr uint32_t kMaskSenderWarning = 8;
constexpr uint32_t kMaskReceiverWarning = 16;

struct SendMessageRequest {
    uint32_t requestId;
    const uint8_t* cookie;
    uint16_t channel;
    const char* text;
    uint16_t charset;
    uint16_t subset;
    uint16_t flags;
    const char* nickname;
    uint16_t extraLength;
    const uint8_t* extra;
    uint16_t messageLength;
    uint32_t wantAck;
    const uint8_t* data;
};
static_assert(sizeof(SendMessageRequest) == BySize(40, 60));

struct IncomingMessage {
    const uint8_t* cookie;
    uint16_t channel;
    uint16_t charset;
    uint16_t subset;
    uint16_t flags;
    const NickInfo* sender;
    uint16_t textLength;
    const uint8_t* text;
    const uint8_t* tlv1;
};
static_assert(sizeof(IncomingMessage) == BySize(26, 42));

struct MissedEntry {
    uint16_t channel;
    NickInfo sender;
    uint16_t count;
    uint16_t reason;
};
static_assert(sizeof(MissedEntry) == 61);

struct UserInfoRecord {
    uint32_t requestId;
    NickInfo user;
    char text[64];
    uint32_t dataLength;
    const uint8_t* data;
};
static_assert(sizeof(UserInfoRecord) == BySize(131, 135));

// msgmod requests.
struct WarnRequest { // message 8
    uint32_t requestId;
    uint16_t value;
    const char* nickname;
};
static_assert(sizeof(WarnRequest) == BySize(10, 14));

struct ClientErrorRecord { // request 9 and notification 8
    const uint8_t* cookie;
    uint16_t channel;
    const char* nickname;
    uint16_t code;
    uint16_t length;
    const void* data;
};
static_assert(sizeof(ClientErrorRecord) == BySize(18, 30));

struct RegisterRequest { // message 10
    const ChannelParams* params;
    uint32_t mask;
    const char* text;
    uint32_t value;
};
static_assert(sizeof(RegisterRequest) == BySize(16, 24));

// msgmod notifications.
struct SnacErrorNote { // 1
    uint32_t requestId;
    uint16_t code;
    const char* name;
};
static_assert(sizeof(SnacErrorNote) == BySize(10, 14));

struct WarnReplyNote { // 6
    uint32_t requestId;
    uint16_t first;
    uint16_t second;
};
static_assert(sizeof(WarnReplyNote) == 8);

struct MissedNote { // 7
    uint16_t count;
    const MissedEntry* entries;
};
static_assert(sizeof(MissedNote) == BySize(6, 10));

struct HostAckNote { // 9
    const uint8_t* cookie;
    uint16_t channel;
    const char* nickname;
};
static_assert(sizeof(HostAckNote) == BySize(10, 18));

// locmod requests and notifications.
struct SetInfoRequest { // 2
    const uint8_t* profile;
    uint16_t profileLength;
    const char* text;
};
static_assert(sizeof(SetInfoRequest) == BySize(10, 18));

struct GetInfoRequest { // 3
    uint32_t requestId;
    const char* nickname;
    uint16_t infoType;
};
static_assert(sizeof(GetInfoRequest) == BySize(10, 14));

struct LocateErrorNote { // 2
    uint32_t requestId;
    uint16_t code;
};
static_assert(sizeof(LocateErrorNote) == 6);

#pragma pack(pop)

// Copies the caller's record from data: false when data is null or shorter than the record. A
// copy rather than a cast, since a caller's packed record need not be aligned.
template <class T> bool ReadRecord(uint32_t size, const void* data, T* record) {
    if (data == nullptr || size < sizeof(T))
        return false;
    std::memcpy(record, data, sizeof(T));
    return true;
}

} // namespace nmx

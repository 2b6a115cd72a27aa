/*
 * Collects packets that callers build up through messages and writes each to the log as one line
 * when it is finished. Message 0 to PacketService opens a packet and answers its handle; 6 sets
 * the token, 1, 2 and 4 append fields, and 8 logs the packet and forgets it. GroupService and
 * ModalService log their calls, the former also tracking a nesting depth. Each service sets
 * *status to 1 for a number it handles and leaves it alone otherwise, so an answer of 0 with
 * status 1 is a refused request.
 */
#include "service_packets.h"

#include "client_objects.h"
#include "core_log.h"
#include "tool_router.h"

#include <cstdio>
#include <map>
#include <string>

namespace kezcore {
namespace {

constexpr size_t kMaxPacketText = 900; // what fits a log line

struct Packet {
    uint32_t kind = 0;
    uint32_t set = 0;
    uint32_t token = 0;
    std::string fields; // " <atom>/<set>=<hex>" and " =<hex>"
};

struct PacketState {
    std::map<uint32_t, Packet> open;
    int groupDepth = 0;
};

PacketState& State() {
    static PacketState* state = new PacketState; // lives until the process ends
    return *state;
}

std::string Hex(const uint8_t* bytes, size_t size) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 15];
    }
    return text;
}

// Writes the low width bytes, highest first: 0x1234 gives 1234 for width 2, 34 for width 1 and
// 00001234 for width 4. The caller must keep width within 1 to 4, the size of the buffer.
std::string NumberHex(uintptr_t value, size_t width) {
    uint8_t bytes[4];
    for (size_t i = 0; i < width; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
    return Hex(bytes, width);
}

std::string TokenText(uint32_t token) {
    std::string text;
    for (int shift : {8, 0}) {
        const char c = static_cast<char>((token >> shift) & 0xFF);
        text += c >= 0x21 && c < 0x7F ? c : '?';
    }
    return text;
}

// Logs an error and answers null for a handle that is not open, such as one message 8 has
// finished. The pointer goes into the map and is good only until that entry is erased.
Packet* FindPacket(intptr_t handle, unsigned message) {
    auto found = handle > 0 && handle <= static_cast<intptr_t>(UINT32_MAX)
                     ? State().open.find(static_cast<uint32_t>(handle))
                     : State().open.end();
    if (found == State().open.end()) {
        LogLine("PACKET", "error: message %u for a dead packet %llx", message,
                static_cast<unsigned long long>(handle));
        return nullptr;
    }
    return &found->second;
}

bool AddField(Packet* packet, const std::string& field) {
    // A field that does not fit is left out whole: with 890 characters held, one of 12 is refused
    // and the packet stays open as it was.
    if (packet->fields.size() + field.size() > kMaxPacketText) {
        LogLine("PACKET", "error: packet too long");
        return false;
    }
    packet->fields += field;
    return true;
}

intptr_t PacketService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    const unsigned number = message & 0xFFFF;
    switch (number) {
    case 0: {
        *status = 1;
        const uint32_t handle = NewObjectHandle();
        Packet packet;
        packet.kind = static_cast<uint32_t>(args[1]);
        packet.set = static_cast<uint32_t>(args[2]);
        State().open[handle] = packet;
        return handle;
    }
    case 6:
    case 2:
    case 1:
    case 4:
    case 8:
        break;
    default:
        return 0;
    }
    *status = 1;
    Packet* packet = FindPacket(args[0], number);
    if (packet == nullptr)
        return 0;
    char field[40];
    switch (number) {
    case 6:
        packet->token = static_cast<uint32_t>(args[1]) & 0xFFFF;
        return 1;
    case 2:
    case 4: {
        const auto width = static_cast<size_t>(args[2]);
        // NumberHex has room for four bytes. A negative width becomes huge in the cast and fails
        // here too.
        if (width < 1 || width > 4) {
            LogLine("PACKET", "error: number width %zu", width);
            return 0;
        }
        const std::string hex = NumberHex(static_cast<uintptr_t>(args[1]), width);
        // Value 5 in width 2 with args[3] = 3 and args[4] = 1 adds 3/1=0005 after a blank; message
        // 4 takes no such pair and adds =0005.
        if (number == 2)
            std::snprintf(field, sizeof field, " %lld/%lld=", static_cast<long long>(args[3]),
                          static_cast<long long>(args[4]));
        else
            std::snprintf(field, sizeof field, " =");
        return AddField(packet, field + hex) ? 1 : 0;
    }
    case 1: {
        const auto* data = reinterpret_cast<const uint8_t*>(args[1]);
        const auto length = static_cast<size_t>(args[2]);
        // Each byte takes two digits: 500 bytes pass this check, but AddField refuses their 1000
        // digits. Null data is accepted with length 0 and adds a field without digits.
        if ((data == nullptr && length != 0) || length > kMaxPacketText) {
            LogLine("PACKET", "error: data of %zu bytes", length);
            return 0;
        }
        std::snprintf(field, sizeof field, " %lld/%lld=", static_cast<long long>(args[3]),
                      static_cast<long long>(args[4]));
        return AddField(packet, field + Hex(data, length)) ? 1 : 0;
    }
    case 8: {
        const uint32_t handle = static_cast<uint32_t>(args[0]);
        LogLine("PACKET", "%s k%u s%u%s", TokenText(packet->token).c_str(), packet->kind,
                packet->set, packet->fields.c_str());
        // Comes after the log line because packet points into this entry; a later message with the
        // handle finds a dead packet.
        State().open.erase(handle);
        return 1;
    }
    }
    return 0;
}

intptr_t GroupService(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    switch (message & 0xFFFF) {
    case 0:
        *status = 1;
        ++State().groupDepth;
        LogLine("GROUP", "+");
        return 1;
    case 1:
        *status = 1;
        // The depth never goes below 0: an unmatched close is handled, so the status is 1, but
        // answered with 0.
        if (State().groupDepth == 0) {
            LogLine("GROUP", "error: - without +");
            return 0;
        }
        --State().groupDepth;
        LogLine("GROUP", "-");
        return 1;
    case 2:
        *status = 1;
        LogLine("GROUP", "2");
        return 1;
    default:
        return 0;
    }
}

intptr_t ModalService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    if ((message & 0xFFFF) != 9)
        return 0;
    *status = 1;
    LogLine("MODAL", "%d", args[0] != 0 ? 1 : 0);
    return 1;
}

} // namespace

void RegisterPacketServices() {
    Router().Register(TOOL_KIND_MESSAGE, 4, PacketService, nullptr, 0, false);
    Router().Register(TOOL_KIND_MESSAGE, 0, GroupService, nullptr, 0, false);
    Router().Register(TOOL_KIND_MESSAGE, 35, ModalService, nullptr, 0, false);
}

void UnregisterPacketServices() {
    Router().Unregister(TOOL_KIND_MESSAGE, 4, PacketService);
    Router().Unregister(TOOL_KIND_MESSAGE, 0, GroupService);
    Router().Unregister(TOOL_KIND_MESSAGE, 35, ModalService);
    // Packets still open are dropped without being logged, and a new registration starts with none
    // and with depth 0.
    State().open.clear();
    State().groupDepth = 0;
}

size_t OpenPackets() {
    return State().open.size();
}

} // namespace kezcore

/*
 * Decodes a start packet in one forward pass: header fields, then the name up to its 0x90, then
 * the optional reply. The packet is reset first, so a failed scan leaves header fields set but the
 * name empty.
 */
#include "start_packet.h"

bool ParseStartPacket(const uint8_t* data, size_t size, bool formB, StartPacket* packet) {
    *packet = StartPacket{};
    const size_t shift = formB ? 1 : 0;
    const size_t nameAt = 19 + shift;
    const size_t nameLimit = 87 + shift;
    if (data == nullptr || size <= nameAt)
        return false;
    packet->flags = data[0];
    packet->letter = formB ? data[1] : 0;
    packet->length =
        data[1 + shift] | data[2 + shift] << 8 | static_cast<uint32_t>(data[3 + shift]) << 16;
    packet->marked = data[5 + shift] == 0xF7 && data[6 + shift] == 0x87 && data[7 + shift] == 0x01;
    size_t end = nameAt;
    while (end < size && end - nameAt <= nameLimit && data[end] != 0x90)
        ++end;
    if (end >= size || end - nameAt > nameLimit || data[end] != 0x90)
        return false;
    packet->name.assign(reinterpret_cast<const char*>(data + nameAt), end - nameAt);
    // Both reply bytes must lie inside the packet: with 0x90 as its last or next-to-last byte,
    // hasReply stays false.
    if (end + 2 < size && data[end + 1] != 0) {
        packet->hasReply = true;
        packet->reply[0] = data[end + 1];
        packet->reply[1] = data[end + 2];
    }
    return true;
}

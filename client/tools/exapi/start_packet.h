// The start packet of a file transfer, forms A ('ft') and B ('Tt'). Plain C++ over bytes.
//   byte 0       flags: 0x80 upload, 0x40 the name carries its directory, 0x20 show progress
//   byte 1       form B only: the token letter of an upload's reply
//   next 3       the file length, little-endian
//   bytes 5-7    (form B 6-8) 0xF7 0x87 0x01 mark a file whose first 32 bytes are dropped
//   byte 19      (form B 20) the name, at most 87 (88) bytes, ended by 0x90 inside the packet;
//                a non-zero byte after 0x90 and the byte after it are the completion reply
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum : uint8_t {
    START_UPLOAD = 0x80,
    START_NAME_HAS_DIRECTORY = 0x40,
    START_SHOW_PROGRESS = 0x20,
};

struct StartPacket {
    uint8_t flags = 0;
    uint8_t letter = 0; // form B
    uint32_t length = 0;
    bool marked = false;
    std::string name; // without its 0x90
    bool hasReply = false;
    uint8_t reply[2] = {};
};

// False for a packet too short for its name or a name without 0x90 within its limit.
bool ParseStartPacket(const uint8_t* data, size_t size, bool formB, StartPacket* packet);

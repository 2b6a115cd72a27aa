// Byte formats of the drag protocol: the 36-byte DragRecord, the 28-byte DragMouseBlock and the
// 16-byte DragBoundsBlock, all little-endian and written and read field by field, so that no
// layout or pointer size of either process leaks onto the wire.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dnd {

// dwData of every drag message is kCodeBase plus a one-byte code ("DnD" in the upper bytes).
constexpr uint32_t kCodeBase = 0x446E4400;
constexpr uint32_t kCodeMask = 0xFFFFFF00;

enum Code : uint8_t {
    kVersion = 0x00,
    kEnter = 0x01,
    kWithin = 0x02,
    kLeave = 0x03,
    kDrop = 0x04,
    kQueryItemCount = 0x10,
    kQueryItemReference = 0x11,
    kQueryFlavorType = 0x12,
    kQueryFlavorFlags = 0x13,
    kQueryDataSize = 0x14,
    kQueryData = 0x15,
    kQueryMouse = 0x16,
    kQueryFlavorCount = 0x17,
    kQueryBounds = 0x18,
    kReplyBase = 0x20, // a query 0x1N is answered by reply 0x2N
    kReplyData = 0x25,
    kReplyMouse = 0x26,
    kReplyBounds = 0x28,
};

constexpr uint32_t kVersionAnswer = 12801;

// Window handles and drag and item references cross as 32-bit values.
struct DragRecord {
    uint32_t source = 0;
    uint32_t target = 0;
    uint32_t drag = 0;
    uint32_t item = 0;
    uint16_t itemCount = 0;
    uint16_t itemIndex = 0; // 0-based
    uint16_t flavorCount = 0;
    uint16_t flavorIndex = 0; // 0-based
    uint32_t type = 0;
    uint32_t flagsOrOffset = 0;
    uint32_t sizeOrWanted = 0;
    bool operator==(const DragRecord&) const = default;
};
constexpr size_t kDragRecordSize = 36;

struct DragMouseBlock {
    int32_t reserved = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    uint16_t modifiers = 0;
    uint16_t downModifiers = 0;
    uint16_t upModifiers = 0;
    uint16_t padding = 0;
    bool operator==(const DragMouseBlock&) const = default;
};
constexpr size_t kMouseBlockSize = 28;

// Held as a rectangle; travels as left, right, top, bottom.
struct DragBounds {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const DragBounds&) const = default;
};
constexpr size_t kBoundsBlockSize = 16;

void EncodeDragRecord(const DragRecord& record, std::span<uint8_t, kDragRecordSize> out);
// Answers false unless bytes is exactly kDragRecordSize long.
bool DecodeDragRecord(std::span<const uint8_t> bytes, DragRecord* record);

void EncodeMouseBlock(const DragMouseBlock& block, std::span<uint8_t, kMouseBlockSize> out);
bool DecodeMouseBlock(std::span<const uint8_t> bytes, DragMouseBlock* block);

void EncodeBoundsBlock(const DragBounds& bounds, std::span<uint8_t, kBoundsBlockSize> out);
bool DecodeBoundsBlock(std::span<const uint8_t> bytes, DragBounds* bounds);

// The wire size a reply of this code must have (0 for the variable-length data reply).
size_t ReplySize(uint8_t code);

} // namespace dnd

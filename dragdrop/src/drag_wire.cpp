/*
 * Turns the drag structures into fixed-size little-endian blocks and back. Writer and Reader each
 * keep a position that moves on with every field, so the order of calls is the wire layout, and an
 * Encode function must list its fields in the same order as its Decode partner. The decoders
 * compare the whole length first, because Reader does no bounds check of its own; a refused block
 * leaves the output structure untouched.
 */
#include "drag_wire.h"

namespace dnd {
namespace {

class Writer {
public:
    explicit Writer(std::span<uint8_t> out) : out_(out) {}
    void U16(uint16_t v) {
        // Low byte first: 0x1234 is written as 0x34, 0x12.
        out_[at_++] = uint8_t(v);
        out_[at_++] = uint8_t(v >> 8);
    }
    void U32(uint32_t v) {
        U16(uint16_t(v));
        U16(uint16_t(v >> 16));
    }
    void I32(int32_t v) { U32(uint32_t(v)); }

private:
    std::span<uint8_t> out_;
    size_t at_ = 0;
};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> in) : in_(in) {}
    uint16_t U16() {
        uint16_t v = uint16_t(in_[at_] | (in_[at_ + 1] << 8));
        at_ += 2;
        return v;
    }
    uint32_t U32() {
        // The low half is read in its own statement, because the order of two U16 calls inside one
        // expression would not be fixed.
        uint32_t low = U16();
        return low | (uint32_t(U16()) << 16);
    }
    int32_t I32() { return int32_t(U32()); }

private:
    std::span<const uint8_t> in_;
    size_t at_ = 0;
};

} // namespace

void EncodeDragRecord(const DragRecord& r, std::span<uint8_t, kDragRecordSize> out) {
    // Seven 32-bit and four 16-bit fields fill the block exactly: 28 + 8 = 36 bytes.
    Writer w(out);
    w.U32(r.source);
    w.U32(r.target);
    w.U32(r.drag);
    w.U32(r.item);
    w.U16(r.itemCount);
    w.U16(r.itemIndex);
    w.U16(r.flavorCount);
    w.U16(r.flavorIndex);
    w.U32(r.type);
    w.U32(r.flagsOrOffset);
    w.U32(r.sizeOrWanted);
}

bool DecodeDragRecord(std::span<const uint8_t> bytes, DragRecord* r) {
    if (bytes.size() != kDragRecordSize)
        return false;
    Reader in(bytes);
    r->source = in.U32();
    r->target = in.U32();
    r->drag = in.U32();
    r->item = in.U32();
    r->itemCount = in.U16();
    r->itemIndex = in.U16();
    r->flavorCount = in.U16();
    r->flavorIndex = in.U16();
    r->type = in.U32();
    r->flagsOrOffset = in.U32();
    r->sizeOrWanted = in.U32();
    return true;
}

void EncodeMouseBlock(const DragMouseBlock& b, std::span<uint8_t, kMouseBlockSize> out) {
    Writer w(out);
    w.I32(b.reserved);
    w.I32(b.originX);
    w.I32(b.originY);
    w.I32(b.mouseX);
    w.I32(b.mouseY);
    w.U16(b.modifiers);
    w.U16(b.downModifiers);
    w.U16(b.upModifiers);
    w.U16(b.padding);
}

bool DecodeMouseBlock(std::span<const uint8_t> bytes, DragMouseBlock* b) {
    if (bytes.size() != kMouseBlockSize)
        return false;
    Reader in(bytes);
    b->reserved = in.I32();
    b->originX = in.I32();
    b->originY = in.I32();
    b->mouseX = in.I32();
    b->mouseY = in.I32();
    b->modifiers = in.U16();
    b->downModifiers = in.U16();
    b->upModifiers = in.U16();
    b->padding = in.U16();
    return true;
}

void EncodeBoundsBlock(const DragBounds& b, std::span<uint8_t, kBoundsBlockSize> out) {
    Writer w(out);
    // right goes before top, unlike the member order of DragBounds, so the structure cannot be
    // copied as a block.
    w.I32(b.left);
    w.I32(b.right);
    w.I32(b.top);
    w.I32(b.bottom);
}

bool DecodeBoundsBlock(std::span<const uint8_t> bytes, DragBounds* b) {
    if (bytes.size() != kBoundsBlockSize)
        return false;
    Reader in(bytes);
    b->left = in.I32();
    b->right = in.I32();
    b->top = in.I32();
    b->bottom = in.I32();
    return true;
}

size_t ReplySize(uint8_t code) {
    switch (code) {
    case kReplyData:
        return 0;
    case kReplyMouse:
        return kMouseBlockSize;
    case kReplyBounds:
        return kBoundsBlockSize;
    // Every code without a case above, a query such as 0x10 included, gets the 36 bytes of a
    // DragRecord.
    default:
        return kDragRecordSize;
    }
}

} // namespace dnd

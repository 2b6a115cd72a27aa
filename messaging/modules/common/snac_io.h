// TLV reading and writing, name lists and bounded copies over the core library's SNAC calls,
// shared by the messaging modules. Plain C++ over byte spans; no Windows.
#pragma once

#include "nmx_records.h"
#include "velocore.h"

#include <cstddef>
#include <cstdint>

namespace nmx {

enum class TlvRead { End, Ok, Malformed };

// Reads one TLV at the cursor. End when no byte is left; Malformed when the header or the
// value runs past the data (the cursor is then left where it was). On Ok, value points into
// the buffer's memory and the cursor is past the value.
TlvRead ReadTlv(SNACBuffer* buffer, uint16_t* type, uint16_t* length, const uint8_t** value);

// Writes type, length and value, or nothing when it does not fit (answers false).
bool PutTlv(SNACBuffer* buffer, uint16_t type, size_t length, const void* value);

// Writes type then SNACPutString(text); nothing when it does not fit or is over 65535.
bool PutTlvString(SNACBuffer* buffer, uint16_t type, const char* text);

// Copies at most max characters of src (stopping at its terminator) into dst and terminates;
// dst holds at least max + 1 bytes. A null src gives an empty text.
void CopyText(char* dst, const char* src, size_t max);

// Slot i of a name list at list (whose size was checked), as a terminated name of at most 32
// characters in out[33].
void ReadNameSlot(const uint8_t* list, size_t index, char* out);

// The number of slots a name list of size bytes holds, or -1 when size is below 2.
long NameListCapacity(size_t size);

// Reads the u16 count of a name list (little-endian, as the program writes it).
uint16_t NameListCount(const void* list);

// Big-endian u16 at p, for parsing fragments inside a TLV value.
inline uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// A block from RealMemAlloc that is freed when the holder goes out of scope.
class MemBlock {
public:
    explicit MemBlock(uint32_t size) : block_(static_cast<uint8_t*>(RealMemAlloc(size))) {}
    MemBlock() = default;
    ~MemBlock() { RealMemFree(block_); }
    MemBlock(const MemBlock&) = delete;
    MemBlock& operator=(const MemBlock&) = delete;
    uint8_t* get() const { return block_; }
    explicit operator bool() const { return block_ != nullptr; }
    // Replaces the held block (freeing the old one) with a fresh one of size bytes.
    bool Reset(uint32_t size) {
        RealMemFree(block_);
        block_ = static_cast<uint8_t*>(RealMemAlloc(size));
        return block_ != nullptr;
    }
    // Gives up the block without freeing it.
    uint8_t* Release() {
        uint8_t* block = block_;
        block_ = nullptr;
        return block;
    }
    void Adopt(uint8_t* block) {
        RealMemFree(block_);
        block_ = block;
    }

private:
    uint8_t* block_ = nullptr;
};

// Sends the SNAC written so far to the connection (kind 3, id 0) by message.
uint32_t SendSnac(uint32_t message, const SNACBuffer& buffer);

} // namespace nmx

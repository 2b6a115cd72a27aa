// The process-wide pool of two 4096-byte blocks that every block stream reads and writes
// through. Built on first use and freed with the application object; one thread.
//
// Invariants: a block in use has an owner whose read or write block field points to it, and an
// owner holds at most one block; start == 0 marks a write block, nonzero a read block.
#pragma once

#include <cstdint>

class COdbBlockStream;

constexpr int32_t kOdbBlockSize = 4096;

struct OdbBlockBuffer {
    uint32_t inUse = 0;
    int32_t start = 0;                // 0 write block; read block: 4096, offset of first filled
                                      // byte, or -1 when all 4096 are filled
    COdbBlockStream* owner = nullptr; // the stream holding the block
    int32_t cursor = 0;               // offset of the next byte to read or write
    int32_t highWater = 0;            // write block: largest cursor moved back from, or 0
    int32_t count = 0;                // read block: bytes filled
    uint32_t filePosition = 0;        // file offset of data offset 0 (write) or of the first
                                      // filled byte (read); 0 when not filled
    uint64_t acquiredAt = 0;          // order of acquisition: the older write block is taken
    uint8_t data[kOdbBlockSize];
};

class OdbBlockPool {
public:
    // Takes a block for owner: the first free block or held read block (its holder loses it).
    // When both are write blocks of other streams, the older one is written out through its
    // owner's flush and taken: one thread cannot wait for another stream to let go.
    static OdbBlockBuffer* acquire(COdbBlockStream* owner, bool read);
    static void release(OdbBlockBuffer* block);
    // Frees the pool (at the application's end); a later acquire builds it again.
    static void freePool();
    // The block i (0 or 1), building the pool when needed; for checks.
    static OdbBlockBuffer* block(int32_t i);
    // Answers whether the invariants above hold.
    static bool check();
};

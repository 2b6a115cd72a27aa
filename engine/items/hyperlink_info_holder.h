// HyperlinkInfoHolder: owns one link target record (HyperlinkInfo) together with both of its
// data blocks, and reads and writes the target's archive form.
//
// Invariants: a block pointer is null exactly when its length is 0; both blocks come from the
// engine heap (VqAlloc) and belong to the holder; the reserved halves are 0.
//
// Every operation that allocates does so before it changes anything: a refused block raises
// VqAllocationException and leaves the record as it was. A record handed in may alias the
// holder's own blocks. Threads: the user-interface thread.
#pragma once

#include "hyperlink_info.h"
#include "vq_exception_aware.h"

#include <cstdint>

class VqArchive;

class HyperlinkInfoHolder : public VqExceptionAware {
public:
    // The built-in empty target: kind 2, no blocks, flags 0.
    HyperlinkInfoHolder();
    // Deep copy.
    HyperlinkInfoHolder(const HyperlinkInfoHolder& other);
    HyperlinkInfoHolder& operator=(const HyperlinkInfoHolder& other);
    // Deep copy of a raw record (CopyHyperlinkInfo).
    HyperlinkInfoHolder& operator=(const HyperlinkInfo& info);
    // Frees both blocks. Never throws.
    ~HyperlinkInfoHolder() override;

    // The held record: Get for callers that change it in place (through the holder's
    // operations for the blocks), Peek for readers.
    HyperlinkInfo& Get() { return info_; }
    const HyperlinkInfo& Peek() const { return info_; }

    // Block 1 into buffer with capacity in length. A longer block: capacity bytes copied,
    // length unchanged. Else the whole buffer is zeroed, the block copied and length set to
    // the block's length.
    void GetData1(void* buffer, uint32_t& length) const;
    // Replaces block 1 by a copy of length bytes (bytes may be null only with length 0).
    void SetData1(const void* bytes, uint32_t length);
    // 1 when block 1 holds exactly these bytes.
    int SameData1(const void* bytes, uint32_t length) const;
    uint32_t Length1() const { return info_.length1; }
    // The same for block 2.
    void GetData2(void* buffer, uint32_t& length) const;
    void SetData2(const void* bytes, uint32_t length);
    int SameData2(const void* bytes, uint32_t length) const;
    uint32_t Length2() const { return info_.length2; }

    // The archive form: kind, length 1, block 1 raw, length 2, block 2 raw (numbers as
    // variable-length integers, bias -16); the flags are not stored. Reading with a class
    // version other than 0 raises VqException before anything is read; a length past the
    // bytes left in the archive raises VqCorruptArchive before anything is allocated. A
    // failed read leaves the record as it was.
    void Serialize(VqArchive& archive, uint32_t classVersion);

private:
    HyperlinkInfo info_;
};

// Deep copy of from into to: kind, both lengths, new copies of both blocks (to's old blocks,
// which must be null or engine-heap blocks, are freed afterwards), flags. A block pointer that
// is null with a nonzero length raises VqException; to is unchanged on any failure. from may
// be to itself or share its blocks.
void CopyHyperlinkInfo(HyperlinkInfo& to, const HyperlinkInfo& from);
// Frees both blocks of a record filled by CopyHyperlinkInfo and zeroes their fields.
void FreeHyperlinkInfoBlocks(HyperlinkInfo& info);

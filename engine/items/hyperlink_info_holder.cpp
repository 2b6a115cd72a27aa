/*
 * Implements deep copying, comparison, replacement and archiving of a link target record and its
 * two data blocks. Anything that makes a block first holds it in a local Block, and only when
 * every allocation or read has succeeded does Replace free the old block and store the new one.
 * CopyHyperlinkInfo and Serialize therefore prepare both blocks before they touch the record. The
 * numbered pairs of methods pass their own pointer and length to the same helpers, so both blocks
 * follow one set of rules.
 */
#include "hyperlink_info_holder.h"

#include "vq_alloc.h"
#include "vq_archive.h"
#include "vq_checked_alloc.h"
#include "vq_exception.h"
#include "vq_stream.h"

#include <cstring>
#include <memory>

namespace {
// Returns a block to the engine heap through VqFree, so a block still held locally when an
// exception passes is released by the allocator it came from.
struct BlockFree {
    void operator()(uint8_t* block) const { VqFree(block); }
};
using Block = std::unique_ptr<uint8_t, BlockFree>;

// A new engine-heap copy of length bytes; null for length 0.
Block CopyBlock(const void* bytes, uint32_t length) {
    if (length == 0)
        return Block();
    if (!bytes)
        throw VqException();
    Block block(static_cast<uint8_t*>(VqAllocChecked(length)));
    std::memcpy(block.get(), bytes, length);
    return block;
}

// The new block was copied before this call, so it may have been made from the very bytes freed
// here. Nothing in here allocates.
void Replace(uint8_t*& data, uint32_t& length, Block block, uint32_t newLength) {
    VqFree(data);
    data = block.release();
    length = newLength;
}

// With a 5-byte block, a capacity of 3 copies 3 bytes and leaves length 3, while a capacity of 8
// clears 8 bytes, copies 5 and sets length 5. Length alone doesn't show a cut-off; compare with
// Length1 or Length2.
void GetData(const uint8_t* data, uint32_t dataLength, void* buffer, uint32_t& length) {
    if (dataLength > length) {
        if (length)
            std::memcpy(buffer, data, length);
        return;
    }
    if (length)
        std::memset(buffer, 0, length);
    if (dataLength)
        std::memcpy(buffer, data, dataLength);
    length = dataLength;
}

int SameData(const uint8_t* data, uint32_t dataLength, const void* bytes, uint32_t length) {
    if (length != dataLength)
        return 0;
    // Two empty blocks match without looking at the pointers; a null pointer with a nonzero length
    // never matches.
    return length == 0 || (bytes && std::memcmp(data, bytes, length) == 0) ? 1 : 0;
}

uint32_t BytesLeft(VqArchive& archive) {
    VqStream* stream = archive.GetStream();
    const uint32_t position = stream->Tell();
    const uint32_t length = stream->Length();
    // A position at or past the end gives 0, as the unsigned subtraction would otherwise wrap to a
    // huge count.
    return position < length ? length - position : 0;
}

// One block of the archive form: its length, checked against what the input holds before
// anything is allocated, then its bytes.
Block ReadBlock(VqArchive& archive, uint32_t& length) {
    // A stored -1 becomes 4294967295 here and so fails the check against the bytes left.
    length = static_cast<uint32_t>(archive.ReadVarInt(0));
    if (length > BytesLeft(archive))
        throw VqCorruptArchive();
    if (length == 0)
        return Block();
    Block block(static_cast<uint8_t*>(VqAllocChecked(length)));
    archive.Read(block.get(), length);
    return block;
}
} // namespace

void CopyHyperlinkInfo(HyperlinkInfo& to, const HyperlinkInfo& from) {
    Block data1 = CopyBlock(from.data1, from.length1);
    Block data2 = CopyBlock(from.data2, from.length2);
    to.kind = from.kind;
    to.reserved1 = 0;
    Replace(to.data1, to.length1, std::move(data1), from.length1);
    Replace(to.data2, to.length2, std::move(data2), from.length2);
    to.flags = from.flags;
    to.reserved2 = 0;
}

void FreeHyperlinkInfoBlocks(HyperlinkInfo& info) {
    Replace(info.data1, info.length1, Block(), 0);
    Replace(info.data2, info.length2, Block(), 0);
}

HyperlinkInfoHolder::HyperlinkInfoHolder() : info_() {
    info_.kind = 2;
}

// If the copy throws, no destructor runs for this holder, but info_ is still zeroed and the local
// blocks free themselves.
HyperlinkInfoHolder::HyperlinkInfoHolder(const HyperlinkInfoHolder& other)
    : VqExceptionAware(other), info_() {
    CopyHyperlinkInfo(info_, other.info_);
}

HyperlinkInfoHolder& HyperlinkInfoHolder::operator=(const HyperlinkInfoHolder& other) {
    CopyHyperlinkInfo(info_, other.info_);
    return *this;
}

HyperlinkInfoHolder& HyperlinkInfoHolder::operator=(const HyperlinkInfo& info) {
    CopyHyperlinkInfo(info_, info);
    return *this;
}

HyperlinkInfoHolder::~HyperlinkInfoHolder() {
    FreeHyperlinkInfoBlocks(info_);
}

void HyperlinkInfoHolder::GetData1(void* buffer, uint32_t& length) const {
    GetData(info_.data1, info_.length1, buffer, length);
}

void HyperlinkInfoHolder::SetData1(const void* bytes, uint32_t length) {
    Replace(info_.data1, info_.length1, CopyBlock(bytes, length), length);
}

int HyperlinkInfoHolder::SameData1(const void* bytes, uint32_t length) const {
    return SameData(info_.data1, info_.length1, bytes, length);
}

void HyperlinkInfoHolder::GetData2(void* buffer, uint32_t& length) const {
    GetData(info_.data2, info_.length2, buffer, length);
}

void HyperlinkInfoHolder::SetData2(const void* bytes, uint32_t length) {
    Replace(info_.data2, info_.length2, CopyBlock(bytes, length), length);
}

int HyperlinkInfoHolder::SameData2(const void* bytes, uint32_t length) const {
    return SameData(info_.data2, info_.length2, bytes, length);
}

void HyperlinkInfoHolder::Serialize(VqArchive& archive, uint32_t classVersion) {
    if (!archive.IsLoading()) {
        archive.WriteVarInt(info_.kind, 0);
        archive.WriteVarInt(static_cast<int32_t>(info_.length1), 0);
        if (info_.length1)
            archive.Write(info_.data1, info_.length1);
        archive.WriteVarInt(static_cast<int32_t>(info_.length2), 0);
        if (info_.length2)
            archive.Write(info_.data2, info_.length2);
        return;
    }
    if (classVersion != 0)
        throw VqException();
    const auto kind = static_cast<uint16_t>(archive.ReadVarInt(0));
    uint32_t length1 = 0;
    Block data1 = ReadBlock(archive, length1);
    uint32_t length2 = 0;
    Block data2 = ReadBlock(archive, length2);
    // From here on nothing reads or allocates. The flags aren't in the archive, so loading keeps
    // the ones already held.
    info_.kind = kind;
    Replace(info_.data1, info_.length1, std::move(data1), length1);
    Replace(info_.data2, info_.length2, std::move(data2), length2);
}

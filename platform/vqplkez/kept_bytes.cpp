#include "kept_bytes.h"

#include "counted_memory.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace vqkez {

namespace {

constexpr size_t kCommitStep = size_t(64) << 10;

size_t RoundUp(size_t bytes, size_t unit) {
    return bytes > SIZE_MAX - (unit - 1) ? SIZE_MAX / unit * unit
                                         : (bytes + unit - 1) / unit * unit;
}

} // namespace

KeptBytes::~KeptBytes() {
    if (base_) {
        VirtualFree(base_, 0, MEM_RELEASE);
        CountBytes(-std::ptrdiff_t(committed_));
    }
}

void KeptBytes::Append(const uint8_t* bytes, size_t length) {
    if (length == 0)
        return;
    if (length > kMaxBytes - size_)
        throw std::bad_alloc();
    const size_t needed = size_ + length;
    if (needed > reserved_)
        Relocate(needed);
    if (needed > committed_)
        Commit(needed);
    std::memcpy(base_ + size_, bytes, length);
    size_ = needed;
}

// A larger reservation, for a stream longer than the one reserved: twice what is needed, or the
// needed size alone when the address space is short. The kept bytes move once.
void KeptBytes::Relocate(size_t needed) {
    const size_t wanted =
        RoundUp(std::max(firstReserve_, needed <= SIZE_MAX / 2 ? needed * 2 : needed), kCommitStep);
    void* fresh = VirtualAlloc(nullptr, wanted, MEM_RESERVE, PAGE_NOACCESS);
    size_t reserved = wanted;
    if (!fresh) {
        reserved = RoundUp(needed, kCommitStep);
        fresh = VirtualAlloc(nullptr, reserved, MEM_RESERVE, PAGE_NOACCESS);
        if (!fresh)
            throw std::bad_alloc();
    }
    const size_t keep = RoundUp(size_, kCommitStep);
    if (keep && !VirtualAlloc(fresh, keep, MEM_COMMIT, PAGE_READWRITE)) {
        VirtualFree(fresh, 0, MEM_RELEASE);
        throw std::bad_alloc();
    }
    CountBytes(std::ptrdiff_t(keep));
    if (base_) {
        std::memcpy(fresh, base_, size_);
        VirtualFree(base_, 0, MEM_RELEASE);
        CountBytes(-std::ptrdiff_t(committed_));
    }
    base_ = static_cast<uint8_t*>(fresh);
    committed_ = keep;
    reserved_ = reserved;
}

// Commits pages up to `needed` and a step beyond, so small pieces do not each ask the system.
void KeptBytes::Commit(size_t needed) {
    const size_t step = std::max(kCommitStep, RoundUp(committed_ / 8, kCommitStep));
    const size_t target =
        std::min(reserved_, std::max(RoundUp(needed, kCommitStep), committed_ + step));
    if (!VirtualAlloc(base_ + committed_, target - committed_, MEM_COMMIT, PAGE_READWRITE))
        throw std::bad_alloc();
    CountBytes(std::ptrdiff_t(target - committed_));
    committed_ = target;
}

} // namespace vqkez

// The bytes a player has received, kept whole and contiguous so that playback can rewind and
// parsed blocks can point into them. A download arrives in small pieces: the buffer reserves
// address space ahead of the bytes and commits pages as they arrive, so a growing stream is
// copied once, into the buffer, and not again at every growth.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vqkez {

class KeptBytes {
public:
    // At most this many bytes: parsed blocks keep 32-bit offsets into them.
    static constexpr size_t kMaxBytes = 0xFFFFFFFFu;
    // Room for a long download on 64-bit, a modest piece of a 32-bit process's address space.
    static constexpr size_t kFirstReserve =
        sizeof(void*) >= 8 ? size_t(256) << 20 : size_t(16) << 20;

    // `firstReserve`: the address space the first piece reserves (rounded to 64 KB); tests pass
    // small values to see the buffer move.
    explicit KeptBytes(size_t firstReserve = kFirstReserve) : firstReserve_(firstReserve) {}
    ~KeptBytes();
    KeptBytes(const KeptBytes&) = delete;
    KeptBytes& operator=(const KeptBytes&) = delete;

    const uint8_t* data() const { return base_; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    uint8_t operator[](size_t at) const { return base_[at]; }
    // Bytes of memory committed for the buffer (counted as held).
    size_t committed() const { return committed_; }

    // Appends `length` bytes. Throws std::bad_alloc when the memory cannot be had or the total
    // would pass kMaxBytes; the bytes already kept are unchanged then.
    void Append(const uint8_t* bytes, size_t length);

private:
    void Relocate(size_t needed);
    void Commit(size_t needed);

    uint8_t* base_ = nullptr;
    size_t size_ = 0;
    size_t committed_ = 0;
    size_t reserved_ = 0;
    size_t firstReserve_;
};

} // namespace vqkez

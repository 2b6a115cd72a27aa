// The key under which a persistent class is registered and stored: a 32-bit class identifier
// and 8 key bytes that count only for the reserved identifiers 0 to 3.
//
// Identifier layout: bit 0 set for item classes, bit 1 always 0, bits 2-5 the class version,
// bits 6-17 the class number, bits 18-31 0. Identifiers compare as whole values, so another
// class version is another identifier.
#pragma once

#include <cstdint>
#include <cstring>

struct ClassKey {
    int32_t id = 0;
    uint8_t keyBytes[8] = {};

    ClassKey() = default;
    explicit ClassKey(int32_t id) : id(id) {}
    ClassKey(int32_t id, const uint8_t (&bytes)[8]) : id(id) {
        std::memcpy(keyBytes, bytes, sizeof keyBytes);
    }

    // Whether the key bytes take part in comparisons (and are stored): ids 0 to 3 only.
    bool HasKeyBytes() const { return id >= 0 && id <= 3; }
    // The registry bucket of this key.
    unsigned Bucket() const { return static_cast<uint32_t>(id) & 0x3F; }

    friend bool operator==(const ClassKey& a, const ClassKey& b) {
        if (a.id != b.id)
            return false;
        return !a.HasKeyBytes() || std::memcmp(a.keyBytes, b.keyBytes, sizeof a.keyBytes) == 0;
    }
};
static_assert(sizeof(ClassKey) == 12, "a class key is an identifier and 8 key bytes");

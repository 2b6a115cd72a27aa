// Guarded memory. Each block is laid out as
//   [u32 size][u32 magic][8 guard bytes][size bytes of data][8 guard bytes]
// Invariants: every live block is in the live map (data address -> size); its head and tail
// guards hold kGuard bytes; a freed block is gone from the map. A free that finds a damaged
// guard or an unknown address counts a guard fault and frees nothing.
// A freed block is filled with kPoison and kept in a short quarantine before it goes back to
// the heap; a write into it meanwhile (a use after free) counts as a guard fault too.
#include "velocore.h"
#include "velocore_state.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kMagic = 0x4D454D56;
constexpr uint8_t kGuard = 0xFD;
constexpr size_t kGuardBytes = 8;
constexpr size_t kHead = 8 + kGuardBytes;
constexpr uint8_t kPoison = 0xDD;
constexpr size_t kQuarantine = 64;

// Freed blocks not yet returned, oldest first from quarantineNext when the ring is full.
struct Quarantined {
    uint8_t* base = nullptr;
    uint32_t size = 0;
};
Quarantined quarantine[kQuarantine];
size_t quarantineNext = 0;

bool PoisonIntact(const Quarantined& q) {
    for (uint32_t i = 0; i < q.size; ++i)
        if (q.base[kHead + i] != kPoison)
            return false;
    return true;
}

// Returns the quarantined block at slot (if any) to the heap; answers whether it was
// written after its free.
bool Release(Quarantined& q) {
    if (q.base == nullptr)
        return false;
    bool damaged = !PoisonIntact(q);
    std::free(q.base);
    q = Quarantined{};
    return damaged;
}

uint8_t* BaseOf(void* block) {
    return static_cast<uint8_t*>(block) - kHead;
}

bool GuardsIntact(void* block, uint32_t size) {
    uint8_t* base = BaseOf(block);
    uint32_t storedSize = 0;
    uint32_t magic = 0;
    std::memcpy(&storedSize, base, 4);
    std::memcpy(&magic, base + 4, 4);
    if (storedSize != size || magic != kMagic)
        return false;
    for (size_t i = 0; i < kGuardBytes; ++i)
        if (base[8 + i] != kGuard || static_cast<uint8_t*>(block)[size + i] != kGuard)
            return false;
    return true;
}

void* Allocate(uint32_t size) {
    auto& s = velocore::State();
    ++s.allocations;
    if (s.failAllocation != 0 && --s.failAllocation == 0)
        return nullptr;
    auto* base = static_cast<uint8_t*>(std::calloc(1, kHead + size + kGuardBytes));
    if (base == nullptr)
        return nullptr;
    std::memcpy(base, &size, 4);
    std::memcpy(base + 4, &kMagic, 4);
    std::memset(base + 8, kGuard, kGuardBytes);
    std::memset(base + kHead + size, kGuard, kGuardBytes);
    void* block = base + kHead;
    bool entered = velocore::Guarded(false, [&] {
        s.live[reinterpret_cast<uintptr_t>(block)] = size;
        return true;
    });
    if (!entered) {
        std::free(base);
        return nullptr;
    }
    return block;
}

} // namespace

extern "C" void* RealMemAlloc(uint32_t size) {
    return Allocate(size);
}

extern "C" void RealMemFree(void* block) {
    if (block == nullptr)
        return;
    auto& s = velocore::State();
    auto it = s.live.find(reinterpret_cast<uintptr_t>(block));
    if (it == s.live.end() || !GuardsIntact(block, it->second)) {
        ++s.guardFaults;
        return;
    }
    uint32_t size = it->second;
    s.live.erase(it);
    std::memset(block, kPoison, size);
    Quarantined& slot = quarantine[quarantineNext];
    quarantineNext = (quarantineNext + 1) % kQuarantine;
    if (Release(slot))
        ++s.guardFaults;
    slot = Quarantined{BaseOf(block), size};
}

namespace velocore {

void ReleaseQuarantine() {
    for (Quarantined& q : quarantine)
        Release(q);
}

} // namespace velocore

extern "C" void* RealMemRealloc(void* block, uint32_t size) {
    if (block == nullptr)
        return Allocate(size);
    auto& s = velocore::State();
    auto it = s.live.find(reinterpret_cast<uintptr_t>(block));
    if (it == s.live.end()) {
        ++s.guardFaults;
        return nullptr;
    }
    uint32_t oldSize = it->second;
    void* fresh = Allocate(size);
    if (fresh == nullptr)
        return nullptr;
    std::memcpy(fresh, block, oldSize < size ? oldSize : size);
    RealMemFree(block);
    return fresh;
}

extern "C" char* o_strdup(const char* text) {
    if (text == nullptr)
        return nullptr;
    size_t length = std::strlen(text);
    if (length >= 0xFFFFFFFFu)
        return nullptr;
    auto* copy = static_cast<char*>(Allocate(static_cast<uint32_t>(length + 1)));
    if (copy != nullptr)
        std::memcpy(copy, text, length + 1);
    return copy;
}

extern "C" uint32_t VcTestLiveBlocks() {
    return static_cast<uint32_t>(velocore::State().live.size());
}
extern "C" uint32_t VcTestGuardFaults() {
    auto& s = velocore::State();
    uint32_t faults = s.guardFaults;
    // Damage to a block still live, or to a freed one in quarantine, counts too.
    for (auto& [address, size] : s.live)
        if (!GuardsIntact(reinterpret_cast<void*>(address), size))
            ++faults;
    for (const Quarantined& q : quarantine)
        if (q.base != nullptr && !PoisonIntact(q))
            ++faults;
    return faults;
}
extern "C" uint32_t VcTestAllocations() {
    return velocore::State().allocations;
}
extern "C" void VcTestFailAllocation(uint32_t n) {
    velocore::State().failAllocation = n;
}

extern "C" uint32_t VcTestBlockRoom(const void* p, uint32_t* room) {
    auto& s = velocore::State();
    auto address = reinterpret_cast<uintptr_t>(p);
    auto it = s.live.upper_bound(address);
    if (it == s.live.begin())
        return 0;
    --it;
    if (address < it->first || address > it->first + it->second)
        return 0;
    if (room != nullptr)
        *room = static_cast<uint32_t>(it->first + it->second - address);
    return 1;
}

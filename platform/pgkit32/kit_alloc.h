// Counting allocation of the text kit: every byte the kit holds is charged to the memory
// globals it belongs to, and an allocation past the limit fails with KitFailure(memory).
#pragma once

#include "pgkit.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace pgkit {

// The one exception family inside the kit; the exported boundary turns it into lastError.
struct KitFailure {
    int32_t code;
};

[[noreturn]] inline void Fail(int32_t code) {
    throw KitFailure{code};
}

// Charges n bytes to mem (fails past the limit) and returns raw storage.
void* ChargedAllocate(KitMemGlobals* mem, size_t n);
// Returns storage of n bytes charged by ChargedAllocate.
void ChargedFree(KitMemGlobals* mem, void* p, size_t n) noexcept;

// A stateful allocator that charges one memory globals record.
template <class T> struct KitAlloc {
    using value_type = T;
    KitMemGlobals* mem = nullptr;

    KitAlloc() = default;
    explicit KitAlloc(KitMemGlobals* m) : mem(m) {}
    template <class U> KitAlloc(const KitAlloc<U>& other) : mem(other.mem) {}

    T* allocate(size_t n) {
        if (n > SIZE_MAX / sizeof(T))
            Fail(KIT_ERR_MEMORY);
        return static_cast<T*>(ChargedAllocate(mem, n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { ChargedFree(mem, p, n * sizeof(T)); }

    template <class U> bool operator==(const KitAlloc<U>& o) const { return mem == o.mem; }
};

template <class T> using KVec = std::vector<T, KitAlloc<T>>;

// Makes one charged object; Destroy frees it.
template <class T, class... A> T* Make(KitMemGlobals* mem, A&&... args) {
    void* p = ChargedAllocate(mem, sizeof(T));
    try {
        return new (p) T(static_cast<A&&>(args)...);
    } catch (...) {
        ChargedFree(mem, p, sizeof(T));
        throw;
    }
}

template <class T> void Destroy(KitMemGlobals* mem, T* p) noexcept {
    if (p) {
        p->~T();
        ChargedFree(mem, p, sizeof(T));
    }
}

} // namespace pgkit

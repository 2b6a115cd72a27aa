// Every export and window procedure runs its body through Guarded, so that no exception leaves
// the library: running out of memory answers 8, anything else 6.
#pragma once

#include <cstdint>
#include <new>

namespace dnd {

template <class Body> int32_t Guarded(Body body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return 8;
    } catch (...) {
        return 6;
    }
}

} // namespace dnd

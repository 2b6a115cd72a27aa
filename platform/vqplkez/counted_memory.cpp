/*
 * Keeps an atomic total of bytes held and its high-water mark; a negative delta is added as its
 * size_t wrap-around, and only positive deltas can raise the peak.
 */
#include "counted_memory.h"

#include <atomic>

namespace vqkez {

namespace {
std::atomic<size_t> now{0};
std::atomic<size_t> peak{0};
} // namespace

void CountBytes(std::ptrdiff_t delta) {
    size_t value = now.fetch_add(size_t(delta)) + size_t(delta);
    size_t seen = peak.load();
    while (delta > 0 && value > seen && !peak.compare_exchange_weak(seen, value)) {
    }
}

size_t BytesNow() {
    return now.load();
}

size_t BytesPeak() {
    return peak.load();
}

void ResetBytesPeak() {
    peak.store(now.load());
}

} // namespace vqkez

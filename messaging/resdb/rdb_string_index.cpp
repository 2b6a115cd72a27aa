#include "rdb_string_index.h"

#include <cstring>
#include <new>

namespace {

bool sameTarget(RdbTarget a, RdbTarget b) {
    return a.t1 == b.t1 && a.t2 == b.t2 && a.t3 == b.t3;
}

} // namespace

void RdbStringIndex::sync(uint64_t stamp, RdbTarget target) {
    if (stamp != fStamp || !sameTarget(target, fTarget)) {
        clear();
        fStamp = stamp;
        fTarget = target;
    }
}

void RdbStringIndex::advance(uint64_t from, uint64_t to) {
    if (fStamp != from)
        clear();
    fStamp = to;
}

size_t RdbStringIndex::home(uint32_t id) const {
    // Fibonacci hashing spreads the runs of neighbouring ids that resource files hold.
    return size_t((uint64_t(id) * 0x9E3779B97F4A7C15ull) >> 32) & (fSlots.size() - 1);
}

std::optional<RdbStringIndex::Answer> RdbStringIndex::find(uint32_t id) const {
    if (fCount == 0 || id == 0)
        return std::nullopt;
    const size_t mask = fSlots.size() - 1;
    for (size_t i = home(id);; i = (i + 1) & mask) {
        const Slot& slot = fSlots[i];
        if (slot.id == id) {
            if (slot.where == kAbsent)
                return Answer{};
            return Answer{true,
                          std::string_view(fText.data() + (slot.where >> 8), slot.where & 0xFF)};
        }
        if (slot.id == 0)
            return std::nullopt;
    }
}

void RdbStringIndex::grow() {
    std::vector<Slot> old(fSlots.size() < 64 ? 64 : fSlots.size() * 2);
    old.swap(fSlots);
    const size_t mask = fSlots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.id == 0)
            continue;
        size_t i = home(slot.id);
        while (fSlots[i].id != 0)
            i = (i + 1) & mask;
        fSlots[i] = slot;
    }
}

void RdbStringIndex::add(uint32_t id, std::optional<std::string_view> text) noexcept {
    if (id == 0 || (text && (text->size() > kMaxLength || text->size() > kMaxText - fText.size())))
        return;
    try {
        if ((fCount + 1) * 2 > fSlots.size())
            grow();
        const size_t mask = fSlots.size() - 1;
        size_t i = home(id);
        while (fSlots[i].id != 0 && fSlots[i].id != id)
            i = (i + 1) & mask;
        Slot slot{id, kAbsent};
        if (text) {
            slot.where = uint32_t(fText.size()) << 8 | uint32_t(text->size());
            fText.insert(fText.end(), text->begin(), text->end());
        }
        if (fSlots[i].id == 0)
            ++fCount;
        fSlots[i] = slot;
    } catch (...) {
        clear();
    }
}

void RdbStringIndex::clear() noexcept {
    if (fCount == 0)
        return;
    // Keeps the slots' memory for the refill; a change usually touches one string.
    for (Slot& slot : fSlots)
        slot = Slot{};
    fText.clear();
    fCount = 0;
}

/*
 * Answers repeated string look-ups from a hash table keyed by resource id, including the answer
 * that an id has no string. A caller runs sync first, then find, and after a miss add; advance
 * carries the answers over to a new stamp. find, add and grow share one probe sequence, which
 * starts at home and wraps at the table's end, so they must change together. Entries leave only
 * through clear, which keeps probe chains unbroken.
 */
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

// The mask also drops bit 0: with 64 slots it is 62, so results are even. It needs a power-of-two
// slot count above zero.
size_t RdbStringIndex::home(uint32_t id) const {
    // Fibonacci hashing spreads the runs of neighbouring ids that resource files hold.
    // Probes start at a line's first slot.
    return size_t((uint64_t(id) * 0x9E3779B97F4A7C15ull) >> 32) & (slotCount() - 2);
}

std::optional<RdbStringIndex::Answer> RdbStringIndex::find(uint32_t id) const {
    // The count test also covers a table without lines, where the mask below would wrap.
    if (fCount == 0 || id == 0)
        return std::nullopt;
    const size_t mask = slotCount() - 1;
    // Ends because add keeps at least a fifth of the slots empty.
    for (size_t i = home(id);; i = (i + 1) & mask) {
        const Slot& slot = slotAt(i);
        if (slot.id == id) {
            if (slot.kind == kAbsent)
                return Answer{};
            if (slot.kind == kInline)
                return Answer{true, std::string_view(slot.text, slot.length)};
            uint32_t offset = 0;
            std::memcpy(&offset, slot.text, sizeof offset);
            return Answer{true, std::string_view(fText.data() + offset, slot.length)};
        }
        if (slot.id == 0)
            return std::nullopt;
    }
}

void RdbStringIndex::grow() {
    std::vector<Line> old(fLines.size() < 32 ? 32 : fLines.size() * 2);
    old.swap(fLines);
    const size_t mask = slotCount() - 1;
    for (const Line& line : old) {
        for (const Slot& slot : line.slots) {
            if (slot.id == 0)
                continue;
            size_t i = home(slot.id);
            while (slotAt(i).id != 0)
                i = (i + 1) & mask;
            slotAt(i) = slot;
        }
    }
}

void RdbStringIndex::add(uint32_t id, std::optional<std::string_view> text) noexcept {
    if (id == 0 || (text && text->size() > kMaxLength))
        return;
    bool stored = text && text->size() > kInlineLength;
    // fText never passes kMaxText, so the subtraction cannot wrap.
    if (stored && text->size() > kMaxText - fText.size())
        return;
    if (fCount >= kMaxEntries && !find(id))
        return; // full: only answers already kept change
    try {
        // The first entry finds no slots and grows to 64; the 52nd grows to 128, since 52 * 5 =
        // 260 exceeds 64 * 4 = 256.
        if ((fCount + 1) * 5 > slotCount() * 4)
            grow();
        const size_t mask = slotCount() - 1;
        size_t i = home(id);
        while (slotAt(i).id != 0 && slotAt(i).id != id)
            i = (i + 1) & mask;
        Slot slot;
        slot.id = id;
        if (text) {
            slot.length = uint8_t(text->size());
            if (stored) {
                slot.kind = kStored;
                uint32_t offset = uint32_t(fText.size());
                std::memcpy(slot.text, &offset, sizeof offset);
                // Replacing a stored text leaves its old bytes here until clear.
                fText.insert(fText.end(), text->begin(), text->end());
            } else {
                slot.kind = kInline;
                std::memcpy(slot.text, text->data(), text->size());
            }
        }
        if (slotAt(i).id == 0)
            ++fCount;
        slotAt(i) = slot;
    } catch (...) {
        clear();
    }
}

void RdbStringIndex::clear() noexcept {
    if (fCount == 0)
        return;
    // Keeps the slots' memory for the refill; a change usually touches one string.
    for (Line& line : fLines)
        line = Line{};
    fText.clear();
    fCount = 0;
}

#include "mix_schedule.h"

#include "media_result.h"

#include <algorithm>

namespace mediatools {

namespace {

int64_t Bytes(int64_t ms, int64_t rate) {
    return ms * rate / 8000; // truncates toward zero
}

// The lead-in of a list: its first blocks, taken while their duration is below the lead, or
// while the next block would not fit into what the lead leaves after the allowance, or while
// more() asks for the next block.
template <typename More>
size_t TakeLead(const MixBlockList& list, int64_t lead, int64_t rate, More more) {
    int64_t acc = 0;
    size_t i = 0;
    while (i < list.count) {
        const MixBlockEntry& next = list.At(i);
        if (acc >= lead && Bytes(acc - list.allowance, rate) >= int64_t(next.total) && !more(next))
            break;
        acc += next.duration;
        ++i;
    }
    return i;
}

// End of the last lead-in block that adds duration (the lead-in as a reader counting the lead
// finds it); -1 when the lead-in lasts nothing.
int64_t EffectiveLeadEnd(const MixBlockList& list) {
    int64_t end = -1;
    for (size_t i = 0; i < list.lastPlaced; ++i) {
        if (list.At(i).duration > 0)
            end = list.At(i).position + list.At(i).total;
    }
    return list.leadDuration > 0 ? end : -1;
}

bool Earlier(const MixBlockEntry* a, const MixBlockEntry* b) {
    if (a->deadline != b->deadline)
        return a->deadline < b->deadline;
    if (a->kind != b->kind)
        return a->kind < b->kind;
    return a->index < b->index;
}

} // namespace

int ScheduleBlocks(const MixListSet& lists, const MixAttempt& attempt, MixArena& arena,
                   MixSchedule* schedule) {
    const int64_t rate = attempt.rate;
    MixBlockList* audio[2] = {lists.sound, lists.midi};
    // Pass 1: reset.
    size_t total = 0;
    for (MixBlockList* l : {lists.sound, lists.midi, lists.events, lists.picture}) {
        if (l == nullptr)
            continue;
        for (size_t i = 0; i < l->count; ++i)
            l->At(i).position = l->At(i).deadline = 0;
        l->leadDuration = 0;
        l->lastPlaced = 0;
        l->placed = false;
        total += l->count;
    }
    MixBlockList* delayed = nullptr;
    MixBlockList* undelayed[2] = {nullptr, nullptr};
    size_t undelayedCount = 0;
    for (MixBlockList* l : audio) {
        if (l == nullptr)
            continue;
        if (l->startDelay > 0)
            delayed = l;
        else
            undelayed[undelayedCount++] = l;
    }
    // Pass 2: a delay needs undelayed audio at least as long.
    if (delayed != nullptr) {
        int64_t other = undelayedCount != 0 ? undelayed[0]->totalDuration : 0;
        if (other < delayed->startDelay)
            return kMediaDelayTooLong;
    }

    schedule->capacity = total;
    schedule->count = 0;
    schedule->slots = arena.AllocateArray<MixBlockEntry*>(total == 0 ? 1 : total);
    // Written before they are read.
    auto** pending = static_cast<MixBlockEntry**>(arena.AllocateBytes(sizeof(void*) * (total + 1)));
    auto** front = static_cast<MixBlockEntry**>(arena.AllocateBytes(sizeof(void*) * (total + 1)));
    if (schedule->slots == nullptr || pending == nullptr || front == nullptr)
        return kMediaNoMemory;

    // Pass 3: undelayed lead-ins back to back from 0, sound first. A lead-in that lasts
    // nothing is none to a reader, who counts the stated lead of 0 ms in no blocks and needs
    // the list's first block when playing starts: such a list (all of its blocks last nothing)
    // is scheduled like later blocks and goes before the lead-ins.
    int64_t end = 0;
    bool mayGoFront[5] = {false, false, false, false, true}; // by kind; events always may
    for (size_t u = 0; u < undelayedCount; ++u) {
        MixBlockList* l = undelayed[u];
        l->lastPlaced =
            TakeLead(*l, attempt.lead, rate, [](const MixBlockEntry&) { return false; });
        int64_t lasts = 0;
        for (size_t i = 0; i < l->lastPlaced; ++i)
            lasts += l->At(i).duration;
        if (lasts == 0) {
            l->lastPlaced = 0;
            mayGoFront[l->kind] = true;
        }
        for (size_t i = 0; i < l->lastPlaced; ++i) {
            l->At(i).position = end;
            end += l->At(i).total;
            l->leadDuration += l->At(i).duration;
        }
        l->placed = true;
    }
    int64_t tRef = 0;
    bool anyLead = false;
    for (size_t u = 0; u < undelayedCount; ++u) {
        int64_t e = EffectiveLeadEnd(*undelayed[u]);
        if (e >= 0) {
            tRef = std::max(tRef, e);
            anyLead = true;
        }
    }

    // Pass 4: the delayed lead-in, ending where the first later block of its list starts; it
    // goes first when it does not fit between the lead-ins and that point.
    bool delayedFirst = false;
    if (delayed != nullptr) {
        const int64_t delayBytes = Bytes(delayed->startDelay, rate);
        MixBlockList* l = delayed;
        l->lastPlaced = TakeLead(*l, attempt.lead, rate, [&](const MixBlockEntry& next) {
            return delayBytes + tRef - int64_t(next.total) < 0;
        });
        int64_t taken = 0;
        for (size_t i = 0; i < l->lastPlaced; ++i) {
            taken += l->At(i).total;
            l->leadDuration += l->At(i).duration;
        }
        int64_t anchor = tRef + delayBytes;
        if (l->lastPlaced < l->count)
            anchor -= l->At(l->lastPlaced).total;
        if (anchor - taken < end) {
            delayedFirst = true;
            for (size_t u = 0; u < undelayedCount; ++u)
                for (size_t i = 0; i < undelayed[u]->lastPlaced; ++i)
                    undelayed[u]->At(i).position += taken;
            int64_t at = 0;
            for (size_t i = 0; i < l->lastPlaced; ++i) {
                l->At(i).position = at;
                at += l->At(i).total;
            }
            end += taken;
            tRef += taken;
            int64_t e = EffectiveLeadEnd(*l);
            if (e >= 0) {
                tRef = std::max(tRef, e);
                anyLead = true;
            }
        } else {
            // Backwards from the anchor, each block ending where the next one starts.
            int64_t at = anchor;
            for (size_t i = l->lastPlaced; i-- > 0;) {
                l->At(i).deadline = at;
                at -= l->At(i).total;
            }
            anyLead = true; // its end, wherever it lands, is not before tRef
        }
        l->placed = true;
    }
    // Blocks of no duration after the last lead-in block that adds duration lie beyond the lead
    // as a reader counts it: it starts playing at T and needs them before the lead has played,
    // by T + lead * R / 8000 + 1 byte. At very low rates they may come too late, and the attempt
    // fails rather than mix a late stream. The allowance of later blocks does not apply: a sound
    // shorter than the allowance that lies wholly in its lead-in would never place.
    if (anyLead)
        for (size_t u = 0; u < undelayedCount; ++u) {
            const MixBlockList* l = undelayed[u];
            if (EffectiveLeadEnd(*l) < 0)
                continue;
            for (size_t i = l->lastPlaced; i-- > 0 && l->At(i).duration == 0;) {
                const int64_t end = l->At(i).position + int64_t(l->At(i).total);
                if ((end - tRef - 1) * 8000 > l->leadDuration * rate)
                    return kMediaCannotPlace;
            }
        }
    const int64_t leadEnd = end;
    // Without a lead-in, need times count from the start of the stream.
    if (!anyLead)
        tRef = -attempt.eventOrigin;

    // Passes 5 to 8: deadlines of every later block.
    size_t pendingCount = 0;
    for (size_t u = 0; u < undelayedCount; ++u) {
        MixBlockList* l = undelayed[u];
        int64_t d = 0;
        for (size_t i = 0; i < l->count; ++i) {
            if (i >= l->lastPlaced) {
                l->At(i).deadline = tRef + Bytes(d - l->allowance, rate);
                pending[pendingCount++] = &l->At(i);
            }
            d += l->At(i).duration;
        }
    }
    if (delayed != nullptr) {
        MixBlockList* l = delayed;
        int64_t d = 0;
        for (size_t i = 0; i < l->count; ++i) {
            if (i >= l->lastPlaced)
                l->At(i).deadline = tRef + Bytes(l->startDelay + d - l->leadDuration, rate);
            if (i >= l->lastPlaced || !delayedFirst)
                pending[pendingCount++] = &l->At(i);
            d += l->At(i).duration;
        }
    }
    if (lists.events != nullptr) {
        MixBlockList* l = lists.events;
        for (size_t i = 0; i < l->count; ++i) {
            int64_t need = Bytes(l->At(i).eventTime, rate);
            l->At(i).deadline = tRef + need;
            pending[pendingCount++] = &l->At(i);
        }
        l->placed = true;
    }

    // Pass 9: as late as each deadline allows, latest first; a block never goes before the
    // lead-ins. Events, and the blocks of a list whose lead-in lasts nothing, that do not fit
    // after them go before them.
    // Each list's deadlines never decrease along the list, so the lists' runs in pending are
    // merged in linear time rather than sorted.
    {
        auto** merged =
            static_cast<MixBlockEntry**>(arena.AllocateBytes(sizeof(void*) * (total + 1)));
        if (merged == nullptr)
            return kMediaNoMemory;
        size_t heads[4], ends[4], runs = 0;
        for (size_t k = 0; k < pendingCount;) {
            size_t from = k;
            while (k < pendingCount && pending[k]->kind == pending[from]->kind)
                ++k;
            heads[runs] = from;
            ends[runs++] = k;
        }
        for (size_t out = 0; out < pendingCount; ++out) {
            size_t best = runs;
            for (size_t r = 0; r < runs; ++r)
                if (heads[r] < ends[r] &&
                    (best == runs || Earlier(pending[heads[r]], pending[heads[best]])))
                    best = r;
            merged[out] = pending[heads[best]++];
        }
        pending = merged;
    }
    int64_t cursor = INT64_MAX;
    size_t frontCount = 0;
    size_t placedFrom = pendingCount; // placed blocks end up in pending[placedFrom, pendingCount)
    // Once a block of a list goes to the front, the list's earlier blocks follow it there, so
    // that its blocks stay in order.
    bool inFront[5] = {false, false, false, false, false};
    for (size_t k = pendingCount; k-- > 0;) {
        MixBlockEntry* e = pending[k];
        int64_t blockEnd = std::min(e->deadline, cursor);
        int64_t start = blockEnd - int64_t(e->total);
        if (start < leadEnd || inFront[e->kind]) {
            if (mayGoFront[e->kind] && anyLead) {
                front[frontCount++] = e;
                inFront[e->kind] = true;
                continue;
            }
            return kMediaCannotPlace;
        }
        e->position = start;
        cursor = start;
        pending[--placedFrom] = e; // k <= placedFrom - 1, so nothing unread is overwritten
    }

    // Pass 10 with the picture fill: front events in time order, the lead-ins, then the placed
    // blocks with picture blocks in the gaps they leave, all contiguous.
    auto put = [&](MixBlockEntry* e) { schedule->slots[schedule->count++] = e; };
    for (size_t k = frontCount; k-- > 0;)
        put(front[k]);
    if (delayedFirst)
        for (size_t i = 0; i < delayed->lastPlaced; ++i)
            put(&delayed->At(i));
    for (size_t u = 0; u < undelayedCount; ++u)
        for (size_t i = 0; i < undelayed[u]->lastPlaced; ++i)
            put(&undelayed[u]->At(i));
    // The front events move every deadline by their bytes.
    int64_t shift = 0;
    for (size_t k = 0; k < frontCount; ++k)
        shift += front[k]->total;
    // The information block follows the picture entry that brings it into the area, so that
    // entry's gap must hold both, or the blocks after it would arrive late by its bytes.
    schedule->infoSlot = 0;
    schedule->infoBytes = 0;
    int64_t infoBytes = 0;
    if (attempt.infoPicture != SIZE_MAX && attempt.infoBytes)
        infoBytes = attempt.infoBytes(lists);
    auto room = [&](size_t p, int64_t at) -> int64_t {
        if (p != attempt.infoPicture || infoBytes <= 0 || shift + at >= attempt.infoLimit)
            return 0;
        return infoBytes;
    };
    auto putPicture = [&](size_t p, int64_t at) -> int64_t {
        int64_t extra = room(p, at);
        put(&lists.picture->At(p));
        if (extra > 0) {
            schedule->infoSlot = schedule->count;
            schedule->infoBytes = extra;
        }
        return int64_t(lists.picture->At(p).total) + extra;
    };
    size_t pic = lists.pictureFirst;
    const size_t picCount = lists.picture != nullptr ? lists.picture->count : 0;
    int64_t at = leadEnd;
    for (size_t k = placedFrom; k < pendingCount; ++k) {
        MixBlockEntry* e = pending[k];
        while (pic < picCount &&
               at + int64_t(lists.picture->At(pic).total) + room(pic, at) <= e->position) {
            at += putPicture(pic, at);
            ++pic;
        }
        at += e->total;
        put(e);
    }
    while (pic < picCount) {
        at += putPicture(pic, at);
        ++pic;
    }

    // Final positions.
    int64_t pos = 0;
    for (size_t k = 0; k < schedule->count; ++k) {
        MixBlockEntry* e = schedule->slots[k];
        if (schedule->infoBytes > 0 && k == schedule->infoSlot)
            pos += schedule->infoBytes;
        e->position = pos;
        pos += e->total;
        if (k < frontCount || e->kind == kMixPicture)
            e->deadline = pos;
        else
            e->deadline += shift;
    }
    // Lead-in blocks are not bound by a deadline.
    for (size_t u = 0; u < undelayedCount; ++u)
        for (size_t i = 0; i < undelayed[u]->lastPlaced; ++i)
            undelayed[u]->At(i).deadline = undelayed[u]->At(i).position + undelayed[u]->At(i).total;
    if (delayedFirst)
        for (size_t i = 0; i < delayed->lastPlaced; ++i)
            delayed->At(i).deadline = delayed->At(i).position + delayed->At(i).total;
    return kMediaOk;
}

std::string CheckSchedule(const MixListSet& lists, const MixSchedule& schedule) {
    size_t expected = 0;
    size_t seen[5] = {0, 0, 0, 0, 0};
    const MixBlockList* byKind[5] = {nullptr, lists.picture, lists.sound, lists.midi, lists.events};
    for (int k = 1; k <= 4; ++k)
        if (byKind[k] != nullptr)
            expected += byKind[k]->count - (k == kMixPicture ? lists.pictureFirst : 0);
    if (schedule.count != expected)
        return "the schedule holds " + std::to_string(schedule.count) + " blocks, not " +
               std::to_string(expected);
    seen[kMixPicture] = lists.pictureFirst;
    int64_t pos = 0;
    for (size_t k = 0; k < schedule.count; ++k) {
        const MixBlockEntry* e = schedule.slots[k];
        if (e->kind < 1 || e->kind > 4 || byKind[e->kind] == nullptr)
            return "slot " + std::to_string(k) + " holds an entry of no list";
        if (e->index != seen[e->kind] || &byKind[e->kind]->At(e->index) != e)
            return "slot " + std::to_string(k) + " is out of its list's order";
        ++seen[e->kind];
        if (schedule.infoBytes > 0 && k == schedule.infoSlot)
            pos += schedule.infoBytes;
        if (e->position != pos)
            return "slot " + std::to_string(k) + " is not contiguous";
        pos += e->total;
        if (pos > e->deadline)
            return "slot " + std::to_string(k) + " ends after its deadline";
    }
    return {};
}

} // namespace mediatools

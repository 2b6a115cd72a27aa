// Ordering the blocks of a mix so that each arrives before it is needed when the stream is
// delivered at a known rate (ScheduleBlocks, one attempt).
//
// Timing model (offsets in bytes from the start of the scheduled area, rate R bits/s): a block
// ending at x has arrived x * 8000 / R ms after the area starts. The audio lists' lead-ins are
// written first, back to back; T is the end of the last lead-in block that adds duration. A
// later block b of an undelayed list must end by T + (D(b) - allowance) * R / 8000, D(b) being
// the duration of its list's blocks before b; a block of the list delayed by d ms after the
// delayed lead-in by T + (d + D(b) - lead) * R / 8000; an event by T + time * R / 8000. The
// blocks are placed as late as their deadlines allow, picture blocks fill the gaps in order,
// and the result is contiguous. Events that cannot fit after T go before the lead-ins, which
// moves T and every deadline by the same bytes.
//
// Invariants of a successful schedule (checked by CheckSchedule): every entry of every list
// appears exactly once; each list's entries appear in list order; every non-picture entry after
// the lead-ins ends, in the contiguous layout, by its deadline. The layout is contiguous but
// for the information block's room when the schedule keeps it (infoBytes > 0).
#pragma once

#include "mix_arena.h"
#include "mix_lists.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace mediatools {

// The order of one mix: slots [0, count) hold the entries to write after the picture head.
// When infoBytes > 0 the information block goes between slots infoSlot - 1 and infoSlot, and
// the positions of the slots after it leave its room.
struct MixSchedule {
    MixBlockEntry** slots = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    size_t infoSlot = 0;
    int64_t infoBytes = 0;
};

// The lists of one call; absent lists are null. The picture list's first pictureFirst entries
// are its head and are not scheduled. The delayed audio list carries startDelay > 0.
struct MixListSet {
    MixBlockList* sound = nullptr;
    MixBlockList* midi = nullptr;
    MixBlockList* events = nullptr;
    MixBlockList* picture = nullptr;
    size_t pictureFirst = 0;
};

struct MixAttempt {
    int64_t rate = 0;        // bits per second, > 0
    int64_t lead = 0;        // ms
    int64_t eventOrigin = 0; // bytes before the area that count against events without audio
    // The information block lands right after the picture entry infoPicture (an index into the
    // picture list, past its head) when that entry starts before area offset infoLimit; the
    // schedule then keeps infoBytes(lists) bytes of room there, computed once the lead-ins are
    // known. infoPicture is SIZE_MAX when the information block never goes inside the area.
    size_t infoPicture = SIZE_MAX;
    int64_t infoLimit = 0;
    std::function<int64_t(const MixListSet&)> infoBytes;
};

// One attempt. Sets each audio list's lastPlaced (lead-in count) and leadDuration, every
// entry's position, and *schedule (its slots from the arena). 30188 when a delay exceeds the
// undelayed audio, 30186 when a block cannot be placed in time, 9693 without memory.
int ScheduleBlocks(const MixListSet& lists, const MixAttempt& attempt, MixArena& arena,
                   MixSchedule* schedule);

// Checks the invariants of a schedule made by ScheduleBlocks; empty when they hold.
std::string CheckSchedule(const MixListSet& lists, const MixSchedule& schedule);

} // namespace mediatools

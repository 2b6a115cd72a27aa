#include "pg_rtf_style_walker.h"

#include "pg_rtf_kit_text.h"

#include <algorithm>

PgRtfKitStyleWalker::PgRtfKitStyleWalker(KitRef object, const select_pair* range, bool paragraphs)
    : object_(object), locked_(UseMemory(object) != nullptr) {
    const int32_t size = pgTextSize(object);
    start_ = range ? std::clamp(std::min(range->begin, range->end), 0, size) : 0;
    end_ = range ? std::clamp(std::max(range->begin, range->end), 0, size) : size;
    pgPrepareStyleWalk(object, start_, &walk_, paragraphs ? 1 : 0);
}

PgRtfKitStyleWalker::~PgRtfKitStyleWalker() {
    pgPrepareStyleWalk(object_, 0, nullptr, 0);
    if (locked_)
        UnuseMemory(object_);
}

bool PgRtfKitStyleWalker::Next() {
    if (pgWalkNextStyle(&walk_) < 0) {
        // The walk ends at the end of the text; short of it, the kit failed (out of memory,
        // or the text changed under the walk), and a shortened document must not pass for a
        // whole one.
        if (walk_.next < end_)
            PgRtfRaiseKitFailure(object_);
        return false;
    }
    return walk_.offset < end_ && walk_.runEnd > walk_.offset;
}

select_pair PgRtfKitStyleWalker::GetRunRange() const {
    return {std::max(walk_.offset, start_), std::min(walk_.runEnd, end_)};
}

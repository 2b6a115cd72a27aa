// VqPlayerEntry: one playing stream of the stream player, reference counted. An item holds one
// reference while it plays; Release deletes the entry at zero. The real entries are the media
// subsystem's; the item model sees only this interface.
#pragma once

#include "vq_exception_aware.h"

#include <cstdint>

class VqItem;

class VqPlayerEntry : public VqExceptionAware {
public:
    virtual void AddRef() = 0;
    // Drops one reference; deletes the entry when none is left.
    virtual void Release() = 0;
    // Removes and frees the callback record the entry keeps for the item.
    virtual void RemoveCallback(VqItem* item) = 0;
    // Pauses (1) or resumes (0).
    virtual void SetPaused(int32_t paused) = 0;
    virtual int32_t IsPaused() = 0;

protected:
    // Only Release deletes an entry.
    ~VqPlayerEntry() override = default;
};

// Player event kinds that end an item's play: the entry finished or failed.
enum : int32_t { kPlayerEventFinished = 2, kPlayerEventFailed = 4 };

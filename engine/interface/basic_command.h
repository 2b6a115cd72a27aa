// basicCommand: the base of the engine-built property request blocks.
//
// Three flag words with one bit per property: asked (what the caller means; starts 0), same
// (after a get: every item that reported the property agreed; starts all ones) and seen (after a
// get: some item reported it; starts 0); and a command list that some requests put their
// commands into (not owned; null when none). Blocks live on the stack of one request.
#pragma once

#include "vq_exception_aware.h"

#include <cstdint>

class VqCommandList;

class basicCommand : public VqExceptionAware {
public:
    basicCommand() = default;
    basicCommand(const basicCommand&) = default;
    basicCommand& operator=(const basicCommand&) = default;
    ~basicCommand() override = default;

    int32_t asked = 0;
    int32_t same = -1;
    int32_t seen = 0;
    VqCommandList* commandList = nullptr;

    // The agreement rule of a get over several items: the first report of a property stores its
    // value and sets its seen and same bits; a later report that differs clears same.
    template <class T, class V> void Collect(int32_t bit, T& field, V value) {
        if (!(seen & bit)) {
            field = static_cast<T>(value);
            seen |= bit;
            same |= bit;
        } else if (field != static_cast<T>(value)) {
            same &= ~bit;
        }
    }
};

// Private state behind KitGlobals::kitPrivate: the objects made with these globals, so that
// pgShutdown can dispose of what is still alive.
#pragma once

#include "pgkit.h"

#include <vector>

namespace pgkit {

struct GlobalsState {
    std::vector<KitRef> objects;
    KitDevice* device = nullptr; // current device (pgInitDevice)
    intptr_t drawing = 0;        // the DC pgDisplay draws into now
};

inline GlobalsState* StateOf(KitGlobals* g) {
    return static_cast<GlobalsState*>(g->kitPrivate);
}

void RememberObject(KitGlobals* g, KitRef ref);
void ForgetObject(KitGlobals* g, KitRef ref);

} // namespace pgkit

// kezmgr's exports. Nothing may throw past them.
#include "window_guard.h"

// Passes the four exported calls on to kezmgr and turns an exception into a plain answer: -1 from
// ToolInit, 1 from ToolEnd, and result 0 with status 0 from the atom and notify handlers.
extern "C" intptr_t ToolInit(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t block,
                             intptr_t record, intptr_t) {
    try {
        return kezmgr::Init(reinterpret_cast<SharedInfoBlock*>(block),
                            reinterpret_cast<ToolRecord*>(record));
    } catch (...) {
        return -1;
    }
}

extern "C" intptr_t ToolEnd(intptr_t flag) {
    try {
        return kezmgr::End(flag);
    } catch (...) {
        return 1;
    }
}

// The catch sets status again because the handler may already have changed it before it threw.
extern "C" intptr_t ToolAtomHandler(uint32_t message, int32_t* status, intptr_t unused,
                                    intptr_t* args) {
    try {
        return kezmgr::AtomHandler(message, status, unused, args);
    } catch (...) {
        *status = 0;
        return 0;
    }
}

extern "C" intptr_t ToolNotifyHandler(uint32_t message, int32_t* status, intptr_t unused,
                                      intptr_t* args) {
    try {
        return kezmgr::NotifyHandler(message, status, unused, args);
    } catch (...) {
        *status = 0;
        return 0;
    }
}

// kezweb's exports. Nothing may throw past them.
#include "web_tool.h"

// Passes the exported calls on to kezweb, with the integer arguments cast to their real types, and
// turns a C++ exception into a fixed answer: -1 from ToolInit, 1 from ToolEnd, and 0 with a
// cleared status from the handlers. No state is kept here.
extern "C" intptr_t ToolInit(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t instance,
                             intptr_t block, intptr_t record, intptr_t flag) {
    try {
        return kezweb::Init(reinterpret_cast<HINSTANCE>(instance),
                            reinterpret_cast<SharedInfoBlock*>(block),
                            reinterpret_cast<ToolRecord*>(record), flag);
    } catch (...) {
        return -1;
    }
}

extern "C" intptr_t ToolEnd(intptr_t flag) {
    try {
        return kezweb::End(flag);
    } catch (...) {
        return 1;
    }
}

// Each export needs its own unmangled name, so the wrapper is a macro and not a shared function.
// The status is cleared after a throw because the body may have set it before it failed.
#define KEZWEB_HANDLER(name, body)                                                                 \
    extern "C" intptr_t name(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args) { \
        try {                                                                                      \
            return kezweb::body(message, status, unused, args);                                    \
        } catch (...) {                                                                            \
            *status = 0;                                                                           \
            return 0;                                                                              \
        }                                                                                          \
    }

KEZWEB_HANDLER(ToolNotifyHandler, NotifyHandler)
KEZWEB_HANDLER(ToolObjNotifyHandler, ObjNotifyHandler)
KEZWEB_HANDLER(ToolFileHandler, FileHandler)

// kezblank's exports. Nothing may throw past them.
#include "template_tools.h"

// Passes both exported calls on to kezblank, using only block and record of ToolInit's eight
// arguments; an exception becomes -1 from ToolInit and 1 from ToolEnd.
extern "C" intptr_t ToolInit(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t block,
                             intptr_t record, intptr_t) {
    try {
        return kezblank::Init(reinterpret_cast<SharedInfoBlock*>(block),
                              reinterpret_cast<ToolRecord*>(record));
    } catch (...) {
        return -1;
    }
}

extern "C" intptr_t ToolEnd(intptr_t flag) {
    try {
        return kezblank::End(flag);
    } catch (...) {
        return 1;
    }
}

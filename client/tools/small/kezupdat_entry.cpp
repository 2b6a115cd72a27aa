// kezupdat's exports. Nothing may throw past them.
#include "template_tools.h"

// Wraps the Init, End and object handler of kezupdat for C callers, casting the handle and record
// arguments, and turns a C++ exception into -1, 1 or 0 respectively.
extern "C" intptr_t ToolInit(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t instance,
                             intptr_t block, intptr_t record, intptr_t) {
    try {
        return kezupdat::Init(reinterpret_cast<HINSTANCE>(instance),
                              reinterpret_cast<SharedInfoBlock*>(block),
                              reinterpret_cast<ToolRecord*>(record));
    } catch (...) {
        return -1;
    }
}

extern "C" intptr_t ToolEnd(intptr_t flag) {
    try {
        return kezupdat::End(flag);
    } catch (...) {
        return 1;
    }
}

// The body may have set the status before it threw, so the catch clears it.
extern "C" intptr_t ToolObjNotifyHandler(uint32_t message, int32_t* status, intptr_t unused,
                                         intptr_t* args) {
    try {
        return kezupdat::ObjNotifyHandler(message, status, unused, args);
    } catch (...) {
        *status = 0;
        return 0;
    }
}

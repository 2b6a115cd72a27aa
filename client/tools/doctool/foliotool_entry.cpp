// foliotool's exports. Nothing may throw past them.
#include "document_record.h"
#include "engine_imports.h"
#include "object_notify.h"
#include "tool_lifecycle.h"
#include "transfers.h"

// The engine table is installed before Init so that start-up code can already call the engine. An
// exception from either step becomes -1.
extern "C" intptr_t ToolInit(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t instance,
                             intptr_t block, intptr_t record, intptr_t) {
    try {
        foliotool::InstallEngineImports();
        return foliotool::Init(reinterpret_cast<HINSTANCE>(instance),
                               reinterpret_cast<SharedInfoBlock*>(block),
                               reinterpret_cast<ToolRecord*>(record));
    } catch (...) {
        return -1;
    }
}

// An exception while shutting down is reported as 1; otherwise the result of End is passed
// through.
extern "C" intptr_t ToolEnd(intptr_t) {
    try {
        return foliotool::End();
    } catch (...) {
        return 1;
    }
}

// Defines an exported handler that forwards its four arguments unchanged to body. If body throws,
// the status is cleared and 0 returned, so a value written before the exception does not reach the
// caller; status must therefore point to writable memory.
#define FOLIOTOOL_HANDLER(name, body)                                                              \
    extern "C" intptr_t name(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args) { \
        try {                                                                                      \
            return foliotool::body(message, status, unused, args);                                 \
        } catch (...) {                                                                            \
            *status = 0;                                                                           \
            return 0;                                                                              \
        }                                                                                          \
    }

// Each export name is paired with the function in foliotool that does its work.
FOLIOTOOL_HANDLER(ToolNotifyHandler, NotifyHandler)
FOLIOTOOL_HANDLER(ToolObjNotifyHandler, ObjNotifyHandler)
FOLIOTOOL_HANDLER(ToolFileHandler, FileHandler)

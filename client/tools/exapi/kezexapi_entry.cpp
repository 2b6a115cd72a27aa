// kezexapi's exports. Nothing may throw past them.
#include "application_upgrade.h"
#include "exapi_tool.h"
#include "installer.h"
#include "save_hook.h"

// C linkage keeps the exported name unmangled. Arguments arrive as plain intptr_t values and are
// cast back to handles and pointers here, so their order has to match the caller's; the unnamed
// third, fourth and last ones are ignored. An exception becomes the result -1.
extern "C" intptr_t ToolInit(intptr_t client, intptr_t frame, intptr_t, intptr_t, intptr_t instance,
                             intptr_t block, intptr_t record, intptr_t) {
    try {
        return kezexapi::Init(reinterpret_cast<HWND>(client), reinterpret_cast<HWND>(frame),
                              reinterpret_cast<HINSTANCE>(instance),
                              reinterpret_cast<SharedInfoBlock*>(block),
                              reinterpret_cast<ToolRecord*>(record));
    } catch (...) {
        return -1;
    }
}

extern "C" intptr_t ToolEnd(intptr_t) {
    try {
        return kezexapi::End();
    } catch (...) {
        return 1;
    }
}

// Defines an exported handler with the shared four-argument signature around call. If call throws,
// a status it had already written is overwritten with 0 and the result is 0, so a handler that
// broke off halfway does not report its message as handled.
#define EXAPI_HANDLER(name, call)                                                                  \
    extern "C" intptr_t name(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args) { \
        try {                                                                                      \
            return call(message, status, unused, args);                                            \
        } catch (...) {                                                                            \
            *status = 0;                                                                           \
            return 0;                                                                              \
        }                                                                                          \
    }

EXAPI_HANDLER(ToolMsgHandler, kezexapi::MsgHandler)
EXAPI_HANDLER(ToolNotifyHandler, kezexapi::NotifyHandler)
EXAPI_HANDLER(MyToolAtomHandler, kezexapi::AtomHandler)
EXAPI_HANDLER(ToolFileHandler, InstallFileHandler)

extern "C" intptr_t ToolGetEnv(intptr_t, intptr_t) {
    return 1;
}

extern "C" intptr_t ToolSetEnv(intptr_t, intptr_t) {
    return 1;
}

// The context pointer goes through to InstallUpgradeProc untouched. An exception ends the work on
// this record and gives 1.
extern "C" int DBInstallEnumProc(const IDB_RecordInfo* info, const void* data, void* context) {
    try {
        return InstallUpgradeProc(info, data, context);
    } catch (...) {
        return 1;
    }
}

extern "C" int DBComponentEnumProc(const IDB_RecordInfo* info, const void* data, void* context) {
    try {
        return ComponentUpgradeProc(info, data, context);
    } catch (...) {
        return 1;
    }
}

// A common dialog hook that returns 0 leaves the message to the dialog's default procedure, so
// after an exception the dialog handles that message in its standard way.
extern "C" UINT_PTR CALLBACK OpenSaveHookProc(HWND dialog, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    try {
        return SaveHookProc(dialog, message, wParam, lParam);
    } catch (...) {
        return 0;
    }
}

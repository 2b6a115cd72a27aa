/*
 * Keeps the first module handle that is set or looked up; later ones are ignored.
 */
#include "engine_module.h"

#include <windows.h>

namespace {
HINSTANCE gModule = nullptr;
} // namespace

HINSTANCE GetEngineModule() {
    if (!gModule) {
        HMODULE self = nullptr;
        // Finds the module by an address inside it, without raising its reference count, so no
        // release is owed.
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                               GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&GetEngineModule), &self);
        gModule = self;
    }
    return gModule;
}

void SetEngineModule(HINSTANCE module) {
    if (!gModule)
        gModule = module;
}

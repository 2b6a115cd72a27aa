// The library entry of folioeng.dll: it only keeps the module handle. Everything else is made
// on first use by the exports.
#include "engine_module.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        SetEngineModule(module);
    return TRUE;
}

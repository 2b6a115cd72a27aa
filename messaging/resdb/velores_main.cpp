// Attaching only records the instance handle: the kit is built on first use.
#include <windows.h>

#include "rdb_state.h"

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        rdbSetInstance(instance);
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

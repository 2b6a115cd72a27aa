// Entry of the dndkit module: only what cannot wait for first use.
#include "library.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        dnd::LibraryAttach(instance);
    else if (reason == DLL_PROCESS_DETACH)
        dnd::LibraryDetach();
    return TRUE;
}

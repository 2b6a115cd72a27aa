// A module that only carries resources (version fixtures of the inquiry tests).
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}

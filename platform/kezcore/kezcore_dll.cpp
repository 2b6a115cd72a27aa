// kezcore.dll: the exports live in the core library; nothing runs at load time.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}

// Program-wide state of the main program. One instance for the process; the user-interface
// thread owns every field.
#pragma once

#include "kezcore_contract.h"

#include <windows.h>

#include <cstdint>

struct ClientState {
    // Start-up.
    SharedInfoBlock* block = nullptr;
    HGLOBAL blockMemory = nullptr;
    HANDLE mutex = nullptr;
    uint32_t* reportContext = nullptr;
    char programDirectory[MAX_PATH] = {};

    // Steps of InitInstance that completed, so ExitInstance undoes only those.
    bool diagnosticsConfigured = false;
    bool coreInitialised = false;
    bool timersStarted = false;
    bool handlerRegistered = false;
    bool toolsStarted = false;
    bool exitDone = false;

    // Frame.
    HWND windowMenu = nullptr;
    WNDPROC clientPreviousProc = nullptr;
    bool closing = false;
    bool appActive = false;
    bool activating = false;
    bool paletteChanging = false;
    UINT sockMessage = 0;
    UINT radioMessage = 0;
    UINT futureMessage = 0;

    // Tool services.
    bool busy = false;
    HWND modelessDialog = nullptr;
};

ClientState& Client();
SharedInfoBlock* Block();

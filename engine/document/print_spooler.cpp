/*
 * Forwards each printing call unchanged to the Win32 function of the same name, so results reach
 * the caller just as the system gave them. One pointer decides which object callers get, and
 * GetPrintSpooler reads it at each call, so an exchange by SetPrintSpooler shows from the next
 * lookup on.
 */
#include "print_spooler.h"

#include <windows.h>

namespace {
PrintSpooler gRealSpooler;
// Not owned; while it is null, lookups fall back to gRealSpooler.
PrintSpooler* gInstalled = nullptr;
} // namespace

uint32_t PrintSpooler::GetProfileStringA(const char* section, const char* key,
                                         const char* defaultValue, char* out, uint32_t size) {
    // The leading :: is needed: without it the name would find this method again and recurse
    // without end.
    return ::GetProfileStringA(section, key, defaultValue, out, size);
}

HDC__* PrintSpooler::CreateDCA(const char* driver, const char* device, const char* port,
                               const _devicemodeA* init) {
    return ::CreateDCA(driver, device, port, init);
}

int PrintSpooler::DeleteDC(HDC__* dc) {
    return ::DeleteDC(dc);
}

int PrintSpooler::GetDeviceCaps(HDC__* dc, int index) {
    return ::GetDeviceCaps(dc, index);
}

int PrintSpooler::StartDocA(HDC__* dc, const _DOCINFOA* info) {
    return ::StartDocA(dc, info);
}

int PrintSpooler::StartPage(HDC__* dc) {
    return ::StartPage(dc);
}

int PrintSpooler::EndPage(HDC__* dc) {
    return ::EndPage(dc);
}

int PrintSpooler::EndDoc(HDC__* dc) {
    return ::EndDoc(dc);
}

uint32_t PrintSpooler::GetLastError() {
    // Holds only until another system call on this thread changes the code, so read it straight
    // after the failure.
    return ::GetLastError();
}

PrintSpooler* SetPrintSpooler(PrintSpooler* spooler) {
    PrintSpooler* previous = gInstalled;
    gInstalled = spooler;
    return previous;
}

PrintSpooler& GetPrintSpooler() {
    return gInstalled ? *gInstalled : gRealSpooler;
}

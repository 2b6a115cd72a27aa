// PrintSpooler: the printer and spooler calls that printing makes, behind one seam that tests
// replace.
//
// The default object makes the real calls. Install another one process-wide with
// SetPrintSpooler; it must outlive its use, and is set while nothing prints.
// Threads: the user-interface thread.
#pragma once

#include <cstdint>

struct HDC__;
struct _devicemodeA;
struct _DOCINFOA;

class PrintSpooler {
public:
    virtual ~PrintSpooler() = default;

    // The profile string (the system's answer: the characters copied, without the zero).
    virtual uint32_t GetProfileStringA(const char* section, const char* key,
                                       const char* defaultValue, char* out, uint32_t size);
    // A printer device context; null on failure.
    virtual HDC__* CreateDCA(const char* driver, const char* device, const char* port,
                             const _devicemodeA* init);
    virtual int DeleteDC(HDC__* dc);
    virtual int GetDeviceCaps(HDC__* dc, int index);
    // The job number, or 0 or less on failure.
    virtual int StartDocA(HDC__* dc, const _DOCINFOA* info);
    // Each above 0 on success.
    virtual int StartPage(HDC__* dc);
    virtual int EndPage(HDC__* dc);
    virtual int EndDoc(HDC__* dc);
    // The system error code of the call that failed last.
    virtual uint32_t GetLastError();
};

// Installs a spooler (null: the real calls again) and answers the one it replaces (null for the
// real one).
PrintSpooler* SetPrintSpooler(PrintSpooler* spooler);
// The installed spooler, else the real one.
PrintSpooler& GetPrintSpooler();

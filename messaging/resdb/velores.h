// The resource library's public interface: every caller (the preferences module, the tests,
// the benchmark) includes this header and nothing else of the library.
//
// Every loader takes the caller's module first: a nonzero module makes the call the ordinary
// Windows resource call on that module; module 0 looks the resource up in the one database
// that RDBOpen opened. No export lets an exception out: each answers its failure value
// (0 for handles, windows, lengths, RDBOpen and RDBLock; -1 for dialog boxes; the caller's
// default for RDBLoadValue).
//
// Threads: all state is process-wide and unguarded; call from the user-interface thread.
#ifndef VELORES_H
#define VELORES_H

#include <windows.h>

#ifdef __cplusplus
extern "C" {
#endif

// The lock handle RDBLock hands out; the caller owns it until RDBUnlock. Pointer-sized.
typedef void* RDBHANDLE;

int WINAPI RDBOpen(const char* path);
void WINAPI RDBClose(void);
int WINAPI RDBLoadString(HINSTANCE module, UINT id, LPSTR buffer, int size);
HICON WINAPI RDBLoadIcon(HINSTANCE module, UINT id);
HBITMAP WINAPI RDBLoadBitmap(HINSTANCE module, UINT id);
HWND WINAPI RDBCreateDialog(HINSTANCE module, UINT id, HWND parent, DLGPROC proc);
HWND WINAPI RDBCreateDialogParam(HINSTANCE module, UINT id, HWND parent, DLGPROC proc,
                                 LPARAM param);
HWND WINAPI RDBCreateDialogParamEx(HINSTANCE module, HINSTANCE templateInstance, UINT id,
                                   HWND parent, DLGPROC proc, LPARAM param);
INT_PTR WINAPI RDBDialogBox(HINSTANCE module, UINT id, HWND parent, DLGPROC proc);
INT_PTR WINAPI RDBDialogBoxParam(HINSTANCE module, UINT id, HWND parent, DLGPROC proc,
                                 LPARAM param);
INT_PTR WINAPI RDBDialogBoxParamEx(HINSTANCE module, HINSTANCE templateInstance, UINT id,
                                   HWND parent, DLGPROC proc, LPARAM param);
HMENU WINAPI RDBLoadMenu(HINSTANCE module, UINT id);
DWORD WINAPI RDBLoadValue(HINSTANCE module, UINT id, DWORD defaultValue);
HACCEL WINAPI RDBLoadAccelerators(HINSTANCE module, UINT id);
// Pins the bytes of (classId, id) until RDBUnlock; size may be null, handle must not be.
void* WINAPI RDBLock(UINT classId, UINT id, DWORD* size, RDBHANDLE* handle);
void WINAPI RDBUnlock(RDBHANDLE handle);
void WINAPI RDBCheckRadioButton(HWND dialog, int count, const int* ids, int idToCheck);
int WINAPI RDBGetCheckedRadioButtonIndex(HWND dialog, int count, const int* ids);

#ifdef __cplusplus
}
#endif

#endif

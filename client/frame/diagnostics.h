// Diagnostics of the main program: configuration of the support library's diagnostics, the
// start-up records, the command-line switch scan and the crash filter.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// buffer = directory of module's file (empty when unknown), then suffix.
void GetModulePath(char* buffer, size_t size, const char* suffix, HMODULE module);
void ConfigureDiagnostics(HINSTANCE instance);
uint32_t GetSystemFlags();
// 1 and the switch's value (buffer of 128 bytes) when commandLine carries the switch.
int GetCommandLineSwitch(char letter, char* buffer);
// Installs CrashFilter when the command line carries the switch D.
void InstallCrashFilter();
LONG WINAPI CrashFilter(EXCEPTION_POINTERS* info);

// Where the crash filter writes; the default is the support library's diagnostics.
struct CrashSink {
    void (*diagLong)(int key, uint32_t value);
    void (*diagString)(int level, const char* format, ...);
    void (*diagDump)(const char* label);
};
void SetCrashSink(const CrashSink* sink);
// Lets the filter write again (tests).
void ResetCrashFilter();

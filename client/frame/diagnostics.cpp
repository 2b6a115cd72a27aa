/*
 * Configures the diagnostics library, gathers system facts and writes a crash record through a
 * replaceable set of output functions. InstallCrashFilter needs the shared block and its
 * commandLine in place first, since the switch is looked up there. On a crash, the filter writes
 * the exception code, then the registers, then a dump.
 */
#include "diagnostics.h"

#include "client_state.h"
#include "command_line.h"
#include "display_rules.h"
#include "kezcore.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr CrashSink kLibrarySink = {DiagLong, DiagString, DiagDump};
const CrashSink* g_sink = &kLibrarySink;
volatile LONG g_crashWritten;

} // namespace

void GetModulePath(char* buffer, size_t size, const char* suffix, HMODULE module) {
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    // A length of 0 means failure and MAX_PATH means a truncated path; both leave the directory
    // empty, so the result is the suffix alone.
    char* slash = length > 0 && length < MAX_PATH ? std::strrchr(path, '\\') : nullptr;
    if (slash != nullptr)
        *slash = 0;
    else
        path[0] = 0;
    std::snprintf(buffer, size, "%s%s", path, suffix);
}

void ConfigureDiagnostics(HINSTANCE instance) {
    const auto heapKey = [](const char* key, int fallback) {
        // Only the low 16 bits survive, so the result lies in 0 to 65535: a profile value of -1
        // becomes 65535.
        return static_cast<int>(
            static_cast<uint16_t>(KezGetPrivateProfileInt("wkez", key, fallback, nullptr)));
    };
    const int maxHeaps = heapKey("MaxHeaps", 8);
    const int heapSize = heapKey("HeapSize", 10000);
    const int maxDetailHeaps = heapKey("MaxDetailHeaps", 4);
    const int detailHeapSize = heapKey("DetailHeapSize", 5000);
    // The 16 extra bytes leave room for the nine-character suffix after the longest directory.
    char path[MAX_PATH + 16];
    GetModulePath(path, sizeof path, "\\DIAG.DAT", instance);
    DiagConfigure(path, maxHeaps, heapSize, maxDetailHeaps, detailHeapSize);
}

uint32_t GetSystemFlags() {
    SYSTEM_INFO system = {};
    GetSystemInfo(&system);
    OSVERSIONINFOA version = {};
    // GetVersionExA fails unless the structure's size is filled in before the call.
    version.dwOSVersionInfoSize = sizeof version;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    GetVersionExA(&version);
#pragma GCC diagnostic pop
    return SystemFlagsFor(system.dwProcessorType, version.dwPlatformId);
}

int GetCommandLineSwitch(char letter, char* buffer) {
    SharedInfoBlock* block = Block();
    if (block == nullptr)
        return 0;
    // The extra zero byte ends the scan even when commandLine fills all 128 bytes.
    char line[kCommandLineSize + 1] = {};
    std::memcpy(line, block->commandLine, kCommandLineSize);
    return FindCommandLineSwitch(line, letter, buffer, 128) ? 1 : 0;
}

void InstallCrashFilter() {
    char value[128];
    // Only the presence of the switch matters; its value is not used.
    if (GetCommandLineSwitch('D', value))
        SetUnhandledExceptionFilter(CrashFilter);
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* info) {
    // The exchange lets exactly one caller through until ResetCrashFilter, so two threads crashing
    // together cannot mix their records.
    if (InterlockedExchange(&g_crashWritten, 1) != 0)
        return EXCEPTION_EXECUTE_HANDLER;
    const CrashSink& sink = *g_sink;
    sink.diagLong(2052, info->ExceptionRecord->ExceptionCode);
    const CONTEXT& c = *info->ContextRecord;
#if defined(_WIN64)
    sink.diagString(13, "RAX=%016llX  RBX=%016llX  RCX=%016llX  RDX=%016llX", c.Rax, c.Rbx, c.Rcx,
                    c.Rdx);
    sink.diagString(13, "RSI=%016llX  RDI=%016llX  RBP=%016llX  RSP=%016llX", c.Rsi, c.Rdi, c.Rbp,
                    c.Rsp);
    // The segment registers are 16-bit fields, widened to match %08X in a variadic call.
    sink.diagString(13, " CS=%08X   DS=%08X   ES=%08X   SS=%08X\n GS=%08X   FS=%08X",
                    static_cast<unsigned>(c.SegCs), static_cast<unsigned>(c.SegDs),
                    static_cast<unsigned>(c.SegEs), static_cast<unsigned>(c.SegSs),
                    static_cast<unsigned>(c.SegGs), static_cast<unsigned>(c.SegFs));
    sink.diagString(13, "RIP=%016llX  EFlags=%08X", c.Rip, static_cast<unsigned>(c.EFlags));
#else
    sink.diagString(13, "EAX=%08X  EBX=%08X  ECX=%08X  EDX=%08X", c.Eax, c.Ebx, c.Ecx, c.Edx);
    sink.diagString(13, "ESI=%08X  EDI=%08X  EBP=%08X  ESP=%08X", c.Esi, c.Edi, c.Ebp, c.Esp);
    sink.diagString(13, " CS=%08X   DS=%08X   ES=%08X   SS=%08X\n GS=%08X   FS=%08X", c.SegCs,
                    c.SegDs, c.SegEs, c.SegSs, c.SegGs, c.SegFs);
    sink.diagString(13, "EIP=%08X  EFlags=%08X", c.Eip, c.EFlags);
#endif
    sink.diagDump("UAE");
    return EXCEPTION_EXECUTE_HANDLER;
}

void SetCrashSink(const CrashSink* sink) {
    // The pointer is kept, not the structure, so a custom sink must outlive its use.
    g_sink = sink != nullptr ? sink : &kLibrarySink;
}

void ResetCrashFilter() {
    InterlockedExchange(&g_crashWritten, 0);
}

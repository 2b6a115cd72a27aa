// Exports of the client's support library (kezcore.dll). The main program and every tool link
// them. Unless a function says otherwise it is called on the client's user-interface thread,
// the thread that called KezInit. File exists, the client directory, tagged memory, reports and
// diagnostics work before KezInit.
#pragma once

#include "kezcore_contract.h"

#include <cstdarg>
#include <cstdint>
#include <type_traits>

extern "C" {

// ---- Routing (ordinals 65, 66, 69, 70) ----
// Runs the handlers of (kind, id) before returning; id TOOL_ID_BROADCAST runs every handler of
// the kind registered under that id. count pointer-sized arguments follow (at most 16; more
// are refused with result 0). *status (may be null) receives the taker's status, else 0.
// A send from a thread other than the user-interface thread is refused.
intptr_t SendToolMessage(int kind, int id, int message, int32_t* status, int count, ...);
// Queues the message for delivery on the user-interface thread, first in first out; callable
// from any thread. Returns 1 when queued, 0 when refused (too many arguments, no library
// window yet, or after shutdown step 187).
intptr_t PostToolMessage(int kind, int id, int message, int count, ...);
// The same with the arguments in an array (count entries).
intptr_t SendToolMessageV(int kind, int id, int message, int32_t* status, int count,
                          const intptr_t* args);
intptr_t PostToolMessageV(int kind, int id, int message, int count, const intptr_t* args);
// Non-zero on success; a null handler or a registration already present gives 0.
int RegisterToolHandler(int kind, int id, ToolHandler handler, void* owner, int option);
// Non-zero when the registration existed.
int UnregisterToolHandler(int kind, int id, ToolHandler handler);

// ---- Tagged memory (106, 108) ----
// A block of size bytes (size 0 gives a distinct empty block), 16-byte aligned, zero-filled
// when zeroFill is non-zero; null on failure. Thread-safe.
void* TagAlloc(const char* tag, size_t size, int zeroFill);
// Frees a block of TagAlloc. Foreign and already freed blocks are refused and logged.
void TagFree(const char* tag, void* block);
// (210) A copy of text in a block of tag (freed with TagFree and that tag); null for a null
// text or when memory runs out.
char* CopyTagText(const char* text, const char* tag, int zeroFill);
// Logs every live block ("KEZCORE leak ...") and answers their count.
int TagReportLeaks(void);

// ---- Start-up checks, reports (105, 137, 138, 157) ----
int KezPreStartCheck(void);
// The report context of a module: a record whose second 32-bit word is its report target.
// The target is also written to *target when target is not null. Released by
// KezReleaseReportContext.
uint32_t* KezCreateReportContext(HINSTANCE instance, uint32_t* target);
void KezReleaseReportContext(uint32_t* context);
// Formats and logs one "REPORT <target> <level> <text>" line.
void ReportToolError(int level, uint32_t target, const char* format, va_list args);

// ---- Life cycle (64, 118, 119, 187, 63) ----
// Keeps the block for the run, makes the library's hidden window and the built-in services.
int KezInit(SharedInfoBlock* block);
// Loads every tool module of the client directory and calls its ToolInit; non-zero on success.
int KezStart(void);
// Calls every tool's ToolEnd in reverse order and unloads the tools.
int KezStop(void);
// Shutdown step: from here posts are refused and pending ones dropped.
int KezShutdownStep(int flag);
// Final step: the leak report; nothing of the library is used afterwards.
int KezFinalStep(void);

// ---- Files and profile (131, 79) ----
// The client directory (the program's folder, no trailing backslash).
const char* KezGetClientDirectory(void);
int KezFileExists(const char* path);
// The size of a file in bytes, -1 when it is missing (or larger than 2 GB - 1).
long KezGetFileSize(const char* path);
// Signed 32-bit decimal values of wkez.ini in the client directory, or of file when not null.
int KezGetPrivateProfileInt(const char* section, const char* key, int defaultValue,
                            const char* file);
int KezWritePrivateProfileInt(const char* section, const char* key, int value, const char* file);

// ---- Timers ----
int InitTimerSystem(int32_t* variable);
void ShutdownTimerSystem(void);
// repeat non-zero: fires every interval until deleted; else once. Returns a handle that is
// never reused, 0 on failure. The callback runs on the user-interface thread.
intptr_t CreateTimerEvent(int repeat, unsigned interval, intptr_t data, TimerCallback callback);
int DeleteTimerEvent(intptr_t event);

// Wkez.ini of the client directory (section, key): KezGetPrivateProfileInt with a null file.
int KezGetProfileInt(const char* section, const char* key, int defaultValue);
int KezWriteProfileInt(const char* section, const char* key, int value);
// The Windows calls of the same names on the library's files: a null file is wkez.ini, a bare
// file name lies in the client directory. A null key lists the section's keys; texts are cut
// at size - 1. Answers the count of characters copied.
int KezGetPrivateProfileString(const char* section, const char* key, const char* defaultText,
                               char* buffer, int size, const char* file);
int KezWritePrivateProfileString(const char* section, const char* key, const char* value,
                                 const char* file);
// (141) The path of name inside the client directory into buffer (MAX_PATH characters);
// non-zero on success, 0 with an empty text when it does not fit or name is null.
int KezGetClientFilePath(char* buffer, const char* name);
// (136) The record of a loaded tool (its ToolInit succeeded), null when none is loaded.
ToolRecord* GetToolRecord(uint32_t toolId);
// (126) (value a << 16) | value b of the loaded tool's KEZTOOLINFO, 0 when none is loaded.
uint32_t KezGetToolInfoValue(uint32_t toolId);

// ---- Client database ----
// Opens database 1 in directory (the client directory when null); non-zero on success.
int DatabaseInit(const char* directory);
int InitKezComm(void);
// The record's data, or null when it is missing, length is null or the database does not
// exist. With a null buffer the data comes in a block allocated under tag, which the caller
// frees with TagFree; otherwise *length is the buffer's capacity on entry, and a shorter buffer
// gets the record's first *length bytes. *length receives the count copied (0 when missing).
void* IDB_Get(int database, uint32_t id, void* buffer, uint16_t* length, const char* tag);
// Stores the record (length bytes of data; data may be null only for length 0); non-zero on
// success. The two last arguments are 0.
int IDB_Put(int database, uint32_t id, const void* data, uint16_t length, int reserved1,
            int reserved2);
// Non-zero once the record is stored locally.
int IDB_Exists(int database, uint32_t id);
// A fresh non-zero 32-bit global id, unique across runs of the client; 0 on failure.
uint32_t IDB_GetGID(void);
// Asks the service to deliver a missing record ("DOD <id>" in the log); the caller polls
// IDB_Exists. The stand-in delivers service\records\<8 hex>.rec of the client directory, when
// it exists, 100 ms later on the user-interface thread.
int IDB_DodRequest(uint32_t id, uint32_t second);

// ---- Numbered client databases, on the same store as database 1 ----
// Opens database number kept in fileName (a bare file name beside database 1), creating the
// file when create is non-zero; the same number open already answers its handle again.
// Answers a 16-bit handle >= 2 (database 1 is always handle 1), 0 on failure. IDB_Get, IDB_Put
// and IDB_Exists take the handle.
uint16_t IDB_OpenDatabase(uint32_t number, const char* fileName, int create);
// Closes a handle of IDB_OpenDatabase; non-zero when it was open.
int IDB_CloseDatabase(uint16_t handle);
// Non-zero when the numbered database is open or its file exists.
int IDB_DatabaseExists(uint32_t number, const char* fileName);
// Removes a record; non-zero when it existed.
int IDB_DeleteRecord(uint16_t handle, uint32_t id);
struct IDB_RecordInfo {
    uint32_t id;
    uint16_t length;
};
// Called with each record in ascending id order until it answers 0. The data is a copy valid
// during the call; the callback may put and delete records of the same database.
using IDB_EnumCallback = int (*)(const IDB_RecordInfo* info, const void* data, void* context);
// Answers the number of records visited.
int IDB_EnumRecords(uint16_t handle, IDB_EnumCallback callback, void* context);

// ---- Folders and drives (90, 100, 103) ----
// Makes the folder and every missing folder above it; non-zero when it exists afterwards.
int KezCreateDirectory(const char* path);
int KezDirectoryExists(const char* path);
// Non-zero when the drive of path (a folder that exists) has at least bytes free.
int KezDriveHasRoom(const char* path, uint64_t bytes);

// ---- Diagnostics (DIAG.DAT and kezcore.log); no allocation on these paths ----
int DiagConfigure(const char* path, int maxHeaps, int heapSize, int maxDetailHeaps,
                  int detailHeapSize);
void DiagSetData(int key, const void* data, int size);
void DiagSetLong(int key, uint32_t value);
void DiagLong(int key, uint32_t value);
void DiagString(int level, const char* format, ...);
// Lists the loaded modules; never memory.
void DiagDump(const char* label);
void DiagEnd(void);

} // extern "C"

// In-system callers pass every argument through these wrappers: an int in "..." leaves the
// upper half of a 64-bit slot undefined.
namespace kez {

template <class T> intptr_t Arg(T value) {
    if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        return reinterpret_cast<intptr_t>(value);
    else
        return static_cast<intptr_t>(value);
}

template <class... A> intptr_t Send(int kind, int id, int message, int32_t* status, A... args) {
    const intptr_t list[sizeof...(A) + 1] = {Arg(args)..., 0};
    return SendToolMessageV(kind, id, message, status, static_cast<int>(sizeof...(A)), list);
}

template <class... A> intptr_t Post(int kind, int id, int message, A... args) {
    const intptr_t list[sizeof...(A) + 1] = {Arg(args)..., 0};
    return PostToolMessageV(kind, id, message, static_cast<int>(sizeof...(A)), list);
}

} // namespace kez

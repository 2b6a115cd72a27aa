// Installation: which components are out of date, their downloads (through the transfer
// engine's file notifications), unpacking through the unzip kit, the copy rules, setup
// programs, the end of an install and uninstalling. User-interface thread only.
//
// Paths from the service and from archives are confined (confined_path.h): files land only
// under the install directory, the shared directory or KEZTEMP; setup, uninstall and launched
// programs lie inside the install directory, and setup programs must be files this install
// extracted.
#pragma once

#include "session_context.h"

#include <cstdint>

struct InstallSession;

// Atom 66 (and atom 51 before its launch): directories, checks, the first download.
void ProcessSession(InstallSession* session, SessionContext* context);
// Ends a session: string 1006 under caption 1002, the reason reported, 3528 posted, the
// session freed, status 3 in context (when given).
void EndSession(InstallSession* session, SessionContext* context, const char* reason);
// 3525: the session's setup program ended; 1, or 0 without such a session.
intptr_t ContinueInstall(uint32_t sessionId);
// Atom 60.
void UninstallApplication(SessionContext* context, uint32_t applicationId);
// Deletes the files of an application's components that this install wrote (never a loaded
// module, never a shared copy) and its component records.
void RemoveApplicationFiles(uint32_t applicationId);
// The frame went off line (or the user quit): a session in progress is dropped; with
// cancelTransfer its transfer is cancelled first ((2, 7, 0)).
void DropInstallInProgress(bool cancelTransfer);

// ToolFileHandler (11, 8): notifications 12, 13, 17, 27 and 28 of the transfer engine.
intptr_t InstallFileHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);

// The transfer handlers of an install: registered while a session downloads.
bool RegisterTransferHandlers();
void UnregisterTransferHandlers();
bool TransferHandlersRegistered();

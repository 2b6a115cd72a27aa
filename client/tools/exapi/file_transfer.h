// The file-transfer engine over the service's packets: downloads into the spool, the download
// directory or an install's KEZTEMP (by the install's notification 17), resumes, uploads of the
// file the user chose and of thumbnails, cancelling, progress and estimates. It reports to the
// install through the file notifications (kind 11, id 8) 12, 13, 16, 17, 21, 27 and 28.
// User-interface thread only.
//
// Everything named by the service is confined: a download's name keeps only its base name
// (never ".", "..", a device or a wildcard); the packet's directory counts only when it stays
// under the download directory. Uploads send only the file the user chose through (1, 8, 64)
// in this session or its thumbnail; any other file is first shown to the user, whose No
// refuses it.
#pragma once

#include "kezcore_contract.h"

#include <cstdint>
#include <string>

// The handlers of the engine, registered from ToolInit to ToolEnd:
//   (4, 0xFF01) service packets (message: the two-character token; args: data, length)
//   (2, 7)      download-manager atoms
//   (1, 7)      download-service requests
//   (1, 0xFF01) frame notifications
intptr_t TransferPacketHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);
intptr_t TransferAtomHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);
intptr_t TransferServiceHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);
intptr_t TransferFrameHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);

// Registers them; false when a registration failed (none is left registered).
bool RegisterTransferEngine();
// Ends a running transfer quietly (its file closed, its spool record kept for a resume),
// closes the spool database and unregisters the handlers.
void EndTransferEngine();

// True while a download or an upload runs.
bool TransferRunning();
// The folder of spool files ("spool" under the client directory).
std::string SpoolDirectory();
// The download directory (client record 0x1402000E; when empty the current directory of the
// client's drive, stored there).
std::string DownloadDirectory();

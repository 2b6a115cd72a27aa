// The services the library answers itself. They are registered at KezInit and so are the
// oldest handlers: a tool that takes the same message answers first.
//   (1, 13, 0)   may the client close: answers 1
//   (1, 13, 11)  posts WM_CLOSE to the frame
//   (1, 13, 20)  the client is ready: logs "ready" and opens the command line's documents
//                (command_line_files.h)
//   (1, 13, 22)  asks the user, then posts WM_CLOSE to the frame on Yes
//   (1, 1, 288)  template, line, text, percent or -1: the progress forms (progress_forms.h)
//   (1, 1, 306)  the number of MDI children
//   (1, 1, 292)  sends every MDI child WM_CLOSE
// and those of service_packets.h, client_objects.h, web_services.h, transfer_services.h,
// session_services.h, document_services.h, command_line_files.h, form_services.h and
// bitmap_records.h, with the service link window.
#pragma once

#include "kezcore_contract.h"

namespace kezcore {

void RegisterBuiltins();
void UnregisterBuiltins();
SharedInfoBlock* ClientBlock();
void SetClientBlock(SharedInfoBlock* block);

} // namespace kezcore

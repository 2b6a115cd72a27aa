// The service console: scripts through which tests play the service. Lines:
//   form <template> [<sid>]                    opens a template form (client_objects.h)
//   atom <set> <atom> <sid> <object|0> [data]  sends the atom; logs
//                                              "ATOM <set>/<atom> status <s> result <hex>"
//   notify <msg> [args]                        a kind 1 broadcast with numeric arguments
//   object <sid> <object> <msg> [data]         a kind 8 message to a form's object (by name);
//                                              logs "OBJECT <msg> status <s> code <c> length
//                                              <n>" and writes data the tool answers with to
//                                              service\out\<sid>-<object>.bin
//   close <sid>                                closes the form of that form value
//   record <id> <data>                         stores a record of database 1
//   drop <sid> <object> <kind> "<address>" "<description>"
//                                              "_Kez_MUI_DROP" phases 0 and 2 to the drop
//                                              window (below) with a drop object
//   mandrop <sid> <object> <phase> "<description>" "<target>"
//                                              "_Kez_ManWD" of that phase to the drop window
//                                              with a block: a drop object of kind 2
//                                              (the target and description), the description
//                                              in bytes 4 to 131 (cut at 128 bytes, then
//                                              unterminated), the target from byte 132; logs
//                                              "MANDROP <object> phase <p> result <r>"
//   file <path>                                (11, 8, 2) with a file object and the type of
//                                              the path's extension
//   packet <token> [data]                      a service packet: (4, 0xFF01, token, data,
//                                              length), token two characters; logs
//                                              "INPACKET <token> status <s>"
//   session registered|guest|new               the kind of screen name signed on
//                                              (session_services.h); logs "SESSION <kind>"
// The drop window is where a drop at the centre of the object's window lands: its deepest
// visible child there, else the object's window itself.
// Data is hex:<bytes> or "<text>". A failing line is logged and ends the script.
// Threads: the user-interface thread only.
#pragma once

#include <string>

namespace kezcore {

// Runs every line of the script in order; false when a line failed.
bool RunConsoleScript(const std::string& script);

} // namespace kezcore

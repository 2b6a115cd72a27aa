// Services that stand in for the service connection, each taken with status 1:
//   (1, 4, 0)  0, kind, set: opens an outgoing packet and answers its handle
//   (1, 4, 6)  packet, token (two characters, the first in the high byte)
//   (1, 4, 2)  packet, value, width (1 to 4), atom, set: a big-endian number
//   (1, 4, 1)  packet, data, length, atom, set: data bytes
//   (1, 4, 4)  packet, value, width (1 to 4): a raw big-endian number
//   (1, 4, 8)  packet: sends and frees it, logging "PACKET <token> k<kind> s<set>", then
//              " <atom>/<set>=<hex>" per atom and " =<hex>" per raw number
//   (1, 0, 0), (1, 0, 1)  "GROUP +" and "GROUP -" around a group of requests; an unmatched
//              "-" is logged as an error. (1, 0, 2) is logged as "GROUP 2".
//   (1, 35, 9) 0 or 1: "MODAL 0" before a tool's box, "MODAL 1" after it.
// A dead packet handle answers 0 and a log line.
// Threads: the user-interface thread only.
#pragma once

#include <cstddef>

namespace kezcore {

void RegisterPacketServices();
void UnregisterPacketServices();
// Packets opened and not yet sent (for tests).
size_t OpenPackets();

} // namespace kezcore

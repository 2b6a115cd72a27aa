// Services the document tool asks of the client, as the stand-in answers them:
//   (1, 13, 15)  buffer of kScreenNameSize: [wkez] ScreenName into the buffer and nonzero when
//                that is set, else 0 and the buffer untouched
//   (1, 47, 62)  status 1 and 1 while [wkez] OfferEditMode=1, else not taken
//   (1, 7, 16)   status 1, result 0: no service transfer runs
//   (1, 7, 0)    sends (1, 7, 21) with the same arguments first; logs "CANCEL quiet" when a
//                tool took it, else "CANCEL"
//   (1, 8, 4: printer object, 28)  a device context of the default printer, or 0
//   (1, 1, 234), (1, 1, 244), (1, 1, 284), (1, 1, 291), (1, 7, 7), (1, 8, 3), (1, 8, 7)
//                logged as "SERVICE <kind> <id> <message>" and the arguments up to the last
//                nonzero one; status 1, result 0
// Threads: the user-interface thread only.
#pragma once

#include <cstddef>

namespace kezcore {

constexpr size_t kScreenNameSize = 256;

void RegisterDocumentServices();
void UnregisterDocumentServices();

} // namespace kezcore

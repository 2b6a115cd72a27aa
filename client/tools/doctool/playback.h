// The playback atoms that the service's forms send, the play queue that hands play requests to
// the service while the client is not busy, and the handler that takes the client's cancel
// request while the tool itself sends it.
#pragma once

#include "kezcore_contract.h"

#include <cstdint>

namespace foliotool {

struct DocumentRecord;

// Kind 2, id 20.
intptr_t PlaybackAtomHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);
// Kind 1, id 7.
intptr_t InterceptHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);

// One step of the play queue: on every tick and after a delivery request.
void PlayQueueStep();
void SendPlayRequest(DocumentRecord* record);

// The form of an atom's sender ((1, 32, 18) of the form value), 0 when none.
intptr_t FormOfAtom(const AtomArgs* atom);

} // namespace foliotool

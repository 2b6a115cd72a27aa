// File and transfer notifications (kind 11, id 8): files the frame opens or has dropped on it,
// and documents that arrive by transfer from the service, followed from their announcement to
// their end.
#pragma once

#include <cstdint>

namespace foliotool {

intptr_t FileHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);

} // namespace foliotool

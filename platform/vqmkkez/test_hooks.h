// The compressor's test hooks: a status forced on the next call and a type forced on the probe.
#pragma once

#include <cstdint>

namespace vqkez {

// The forced status (cleared by taking it), or 0.
int32_t TakeForcedStatus();

} // namespace vqkez

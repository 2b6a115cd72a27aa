// The tool's engine callback: hyperlink activation and hover, the item kinds the engine cannot
// make, printing, the document's extent and its scroll ranges.
#pragma once

#include "engine_api.h"

#include <cstdint>

namespace foliotool {

int32_t FolioEngineCallback(Handle handle, uint32_t event, void* data);

} // namespace foliotool

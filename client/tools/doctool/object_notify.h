// Object notifications of kind 8 for the tool's document windows: creation and destruction,
// data, reload and reset, the clipboard, the document's bytes, sizes, saving, printing and
// titles.
#pragma once

#include <cstdint>

namespace foliotool {

intptr_t ObjNotifyHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);

} // namespace foliotool

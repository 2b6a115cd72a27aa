// kezblank.
#include "template_tools.h"

#include "tool_module.h"

namespace kezblank {

// Stores the two pointers it is handed; End has nothing to undo.
intptr_t Init(SharedInfoBlock* block, ToolRecord* record) {
    SetToolPointers(block, record);
    return 0;
}

intptr_t End(intptr_t) {
    return 1;
}

} // namespace kezblank

// The pointers that ToolInit hands a tool, kept for the tool's whole life. Each module that
// links this library has its own copy. User-interface thread only.
#pragma once

#include "kezcore_contract.h"

// Stores the pointers ToolInit received (either may be null; ToolEnd passes nulls).
void SetToolPointers(SharedInfoBlock* block, ToolRecord* record);
// The stored block, or null before ToolInit.
SharedInfoBlock* ToolSharedInfo();
// The stored tool record, or null before ToolInit.
ToolRecord* ToolRecordOf();
// The frame window of the stored block, or null while no block is stored.
HWND ToolFrameWindow();
// The diagnostic word of the stored record, or 0.
uint32_t ToolDiagWord();

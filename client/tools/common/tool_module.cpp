/*
 * Keeps the block and record pointers in module globals and reads the window and diagnostic word
 * through them on each call.
 */
#include "tool_module.h"

namespace {

SharedInfoBlock* g_block;
ToolRecord* g_record;

} // namespace

void SetToolPointers(SharedInfoBlock* block, ToolRecord* record) {
    g_block = block;
    g_record = record;
}

SharedInfoBlock* ToolSharedInfo() {
    return g_block;
}

ToolRecord* ToolRecordOf() {
    return g_record;
}

HWND ToolFrameWindow() {
    return g_block != nullptr ? g_block->frameWindow : nullptr;
}

uint32_t ToolDiagWord() {
    return g_record != nullptr ? g_record->diagWord : 0;
}

/*
 * Keeps the tool's single state object on the heap and serves the module's texts from it;
 * ResetTool swaps in a fresh object, so references taken from Tool() earlier dangle afterwards.
 */
#include "tool_state.h"

#include "tool_boxes.h"

namespace foliotool {
namespace {

ToolState* g_state = new ToolState;

} // namespace

ToolState& Tool() {
    return *g_state;
}

void ResetTool() {
    delete g_state;
    g_state = new ToolState;
}

std::string ToolString(UINT id) {
    char text[512];
    // Texts longer than 511 characters are cut to fit the buffer.
    const int length = LoadStringA(Tool().instance, id, text, sizeof text);
    return length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

void ReportString(UINT id, const char* argument) {
    const std::string format = ToolString(id);
    if (format.empty())
        return;
    if (argument != nullptr)
        ToolReport(format.c_str(), argument);
    else
        ToolReport("%s", format.c_str());
}

void PermitTicks(bool permitted) {
    Tool().tickPermitted.store(permitted ? 1u : 0u);
}

} // namespace foliotool

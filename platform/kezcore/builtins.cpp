#include "builtins.h"

#include "client_objects.h"
#include "core_log.h"
#include "service_link.h"
#include "service_packets.h"
#include "tool_router.h"

#include <vector>

namespace kezcore {
namespace {

SharedInfoBlock* g_block;

// The MDI children of the client window; icon titles are owned windows and do not count.
std::vector<HWND> MdiChildren() {
    std::vector<HWND> children;
    HWND client = g_block != nullptr ? g_block->clientWindow : nullptr;
    if (client == nullptr || !IsWindow(client))
        return children;
    for (HWND child = GetWindow(client, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetWindow(child, GW_OWNER) == nullptr)
            children.push_back(child);
    }
    return children;
}

intptr_t CloseQueryService(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    switch (message & 0xFFFF) {
    case 0:
        *status = 1;
        return 1;
    case 20:
        *status = 1;
        LogLine("KEZCORE", "ready");
        return 0;
    default:
        return 0;
    }
}

intptr_t ChildService(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    switch (message & 0xFFFF) {
    case 306:
        *status = 1;
        return static_cast<intptr_t>(MdiChildren().size());
    case 292:
        *status = 1;
        for (HWND child : MdiChildren()) {
            if (IsWindow(child))
                SendMessageA(child, WM_CLOSE, 0, 0);
        }
        return 0;
    default:
        return 0;
    }
}

} // namespace

SharedInfoBlock* ClientBlock() {
    return g_block;
}
void SetClientBlock(SharedInfoBlock* block) {
    g_block = block;
}

void RegisterBuiltins() {
    Router().Register(TOOL_KIND_MESSAGE, 13, CloseQueryService, nullptr, 0, false);
    Router().Register(TOOL_KIND_MESSAGE, 1, ChildService, nullptr, 0, false);
    RegisterPacketServices();
    RegisterObjectServices();
    CreateServiceLink();
}

void UnregisterBuiltins() {
    Router().Unregister(TOOL_KIND_MESSAGE, 13, CloseQueryService);
    Router().Unregister(TOOL_KIND_MESSAGE, 1, ChildService);
    UnregisterPacketServices();
    UnregisterObjectServices();
    DestroyServiceLink();
}

} // namespace kezcore

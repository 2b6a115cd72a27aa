/*
 * Answers messages about closing the client, its readiness and its MDI children, working from a
 * pointer to the client's shared block that the whole library reads through ClientBlock.
 * RegisterBuiltins puts the two handlers here on the router, then calls in the other service
 * modules and makes the service link last; UnregisterBuiltins takes them away again. A handler
 * sets the status to 1 for a number it answers and leaves it untouched for one it does not know.
 */
#include "builtins.h"

#include "bitmap_records.h"
#include "client_objects.h"
#include "command_line_files.h"
#include "core_log.h"
#include "document_services.h"
#include "form_services.h"
#include "progress_forms.h"
#include "service_link.h"
#include "service_packets.h"
#include "session_services.h"
#include "tool_router.h"
#include "transfer_services.h"
#include "web_services.h"

#include <vector>

namespace kezcore {
namespace {

// Borrowed: nothing here allocates or frees it. It is null until SetClientBlock runs, so readers
// test it first.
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

HWND FrameWindow() {
    return g_block != nullptr ? g_block->frameWindow : nullptr;
}

intptr_t CloseQueryService(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    // Only the low 16 bits choose the service: 0x10016 selects case 22 just as 22 does.
    switch (message & 0xFFFF) {
    case 0:
        *status = 1;
        return 1;
    case 11:
        *status = 1;
        LogLine("KEZCORE", "close the frame");
        // Posting returns at once, so 1 means the request was queued, not that the frame has
        // closed.
        return FrameWindow() != nullptr && PostMessageA(FrameWindow(), WM_CLOSE, 0, 0) ? 1 : 0;
    case 22: {
        *status = 1;
        HWND frame = FrameWindow();
        if (frame == nullptr)
            return 0;
        // The box pumps messages while it is up, so the frame can be gone when it returns; the
        // post then fails and the answer is 0.
        const int answer = MessageBoxA(frame, "Do you want to close Kezworks for Windows now?",
                                       "Kezworks for Windows", MB_YESNO | MB_ICONQUESTION);
        LogLine("KEZCORE", "close asked: %s", answer == IDYES ? "yes" : "no");
        return answer == IDYES && PostMessageA(frame, WM_CLOSE, 0, 0) ? 1 : 0;
    }
    case 20:
        *status = 1;
        LogLine("KEZCORE", "ready");
        if (g_block != nullptr)
            SendCommandLineFiles(g_block->commandLine);
        return 0;
    default:
        return 0;
    }
}

intptr_t ChildService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    switch (message & 0xFFFF) {
    case 288:
        *status = 1;
        return ShowProgress(static_cast<uint32_t>(args[0]), static_cast<int>(args[1]),
                            reinterpret_cast<const char*>(args[2]), static_cast<int>(args[3]));
    case 306:
        *status = 1;
        return static_cast<intptr_t>(MdiChildren().size());
    case 292:
        *status = 1;
        // The list is a snapshot, because closing a child changes the sibling chain. One close may
        // also take later children with it, hence the second IsWindow test.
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
    RegisterWebServices();
    RegisterTransferServices();
    RegisterSessionServices();
    RegisterDocumentServices();
    RegisterCommandLineFiles();
    RegisterFormServices();
    RegisterBitmapRecords();
    CreateServiceLink();
}

void UnregisterBuiltins() {
    Router().Unregister(TOOL_KIND_MESSAGE, 13, CloseQueryService);
    Router().Unregister(TOOL_KIND_MESSAGE, 1, ChildService);
    UnregisterPacketServices();
    UnregisterObjectServices();
    // ChildService has left the router by now, so message 288 can no longer reach ShowProgress
    // after this call.
    CloseProgressForms();
    UnregisterWebServices();
    UnregisterTransferServices();
    UnregisterSessionServices();
    UnregisterDocumentServices();
    UnregisterCommandLineFiles();
    UnregisterFormServices();
    UnregisterBitmapRecords();
    DestroyServiceLink();
}

} // namespace kezcore

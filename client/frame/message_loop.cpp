/*
 * Pumps the thread's message queue: MessageLoop fetches, and ProcessLoopMessage offers each
 * message to a chain of takers and dispatches it only when none claims it. The window handles are
 * read from the block anew for each message, so a window that appears or goes in between is
 * noticed.
 */
#include "message_loop.h"

#include "client_state.h"
#include "command_keys.h"
#include "dispatch_hooks.h"
#include "frame_ids.h"

void ProcessLoopMessage(MSG* message) {
    ClientState& client = Client();
    bool eaten = client.closing && message->message == WM_TIMER;
    if (HasDispatchHooks(HookList::Pre))
        eaten = RunPreDispatchHooks(message);
    if (!eaten) {
        SharedInfoBlock* block = client.block;
        HWND mdiClient = block != nullptr ? block->clientWindow : nullptr;
        HWND frame = block != nullptr ? block->frameWindow : nullptr;
        HACCEL accelerators = block != nullptr ? block->accelerators : nullptr;
        // The first taker ends the chain, so the order decides who gets a key. A taken message
        // also skips TranslateMessage and therefore yields no WM_CHAR.
        const bool taken = (mdiClient != nullptr && TranslateMDISysAccel(mdiClient, message)) ||
                           (frame != nullptr && accelerators != nullptr &&
                            TranslateAcceleratorA(frame, accelerators, message)) ||
                           IsCommandKey(*message) ||
                           (client.modelessDialog != nullptr && IsWindow(client.modelessDialog) &&
                            IsDialogMessageA(client.modelessDialog, message));
        if (!taken) {
            TranslateMessage(message);
            DispatchMessageA(message);
        }
    }
    // Runs for eaten and taken messages too.
    RunPostDispatchHooks(message);
}

int MessageLoop() {
    SharedInfoBlock* block = Block();
    // Posted rather than sent, so the command is handled from inside the running loop.
    PostMessageA(block->frameWindow, WM_COMMAND, kCommandStartup, 0);
    SetFocus(block->frameWindow);
    MSG message;
    for (;;) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0)
            break;
        // A failed retrieval (another process's message too large to carry, for one) loses
        // only that message; ending the loop here would skip the whole shutdown.
        if (got == -1)
            continue;
        ProcessLoopMessage(&message);
    }
    return static_cast<int>(message.wParam);
}

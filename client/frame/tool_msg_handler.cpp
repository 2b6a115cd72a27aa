/*
 * Carries out numbered requests from the tools. The low word of the message picks a case, the args
 * array holds that case's operands, and the case changes the client state or calls a key, toolbar,
 * idle-timer or hook function. Status, when given, is set to 0 before anything else, so it does
 * not tell a served request from an unknown number or one that threw.
 */
#include "tool_msg_handler.h"

#include "client_state.h"
#include "command_keys.h"
#include "dispatch_hooks.h"
#include "frame_windows.h"
#include "idle_timer.h"

extern "C" intptr_t ToolMsgHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    if (status != nullptr)
        *status = 0;
    if (args == nullptr)
        return 0;
    // An exception from a service ends here with the result 0, so none crosses the extern "C"
    // boundary.
    try {
        ClientState& client = Client();
        // The high word is ignored: 0x00010004 selects service 4.
        switch (message & 0xFFFF) {
        case 1:
            client.busy = args[0] != 0;
            break;
        case 2:
            RegisterCommandKey(static_cast<int>(args[0]), static_cast<uint8_t>(args[1]));
            break;
        case 3:
            UnRegisterCommandKey(static_cast<int>(args[0]), static_cast<uint8_t>(args[1]));
            break;
        case 4: {
            // The caller owns the buffer; its address comes back as the result, 0 when none was
            // given.
            char* buffer = reinterpret_cast<char*>(args[1]);
            if (buffer != nullptr)
                GetKeyName(static_cast<uint8_t>(args[0]), buffer);
            return args[1];
        }
        case 6:
            LayoutToolbar();
            break;
        case 7:
            ArmIdleTimer();
            break;
        case 8:
            StopIdleTimer();
            break;
        case 9:
            SetIdleInterval(static_cast<uint32_t>(args[0]));
            break;
        case 10:
            RearmIdleTimer();
            break;
        case 11:
            AddDispatchHook(HookList::Post, reinterpret_cast<DispatchHookProc>(args[0]));
            break;
        case 12:
            RemoveDispatchHook(HookList::Post, reinterpret_cast<DispatchHookProc>(args[0]));
            break;
        case 13:
            client.modelessDialog = reinterpret_cast<HWND>(args[0]);
            break;
        case 14:
            AddDispatchHook(HookList::Pre, reinterpret_cast<DispatchHookProc>(args[0]));
            break;
        case 15:
            RemoveDispatchHook(HookList::Pre, reinterpret_cast<DispatchHookProc>(args[0]));
            break;
        default:
            break;
        }
    } catch (...) {
    }
    return 0;
}

bool ClientBusy() {
    return Client().busy;
}

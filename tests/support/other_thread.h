// Sending a window message from a thread of its own, the way another program's thread reaches a
// window, while the calling thread (the window's own) takes it.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <stdexcept>

namespace testsupport {

// Answers what the window's procedure answered. The window must belong to the calling thread:
// the send is delivered while this thread waits for the sender to finish. Pointers in lParam
// stay valid for the call, as they would not be for another process.
inline LRESULT SendFromAnotherThread(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    struct Call {
        HWND window;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
    } call{window, message, wParam, lParam, 0};
    struct Sender {
        static DWORD WINAPI Run(LPVOID p) {
            auto* c = static_cast<Call*>(p);
            c->result = SendMessageA(c->window, c->message, c->wParam, c->lParam);
            return 0;
        }
    };
    HANDLE thread = CreateThread(nullptr, 0, Sender::Run, &call, 0, nullptr);
    if (thread == nullptr)
        throw std::runtime_error("sender thread not started");
    // Sends from other threads are delivered only while this thread waits for messages.
    for (;;) {
        DWORD woken = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE);
        if (woken == WAIT_OBJECT_0)
            break;
        if (woken != WAIT_OBJECT_0 + 1)
            std::abort(); // the sender still points at call: no way out but this
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    }
    CloseHandle(thread);
    return call.result;
}

} // namespace testsupport

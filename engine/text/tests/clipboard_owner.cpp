/*
 * Puts a kit item's rendering on the real clipboard and copies blocks back out as bytes. Both
 * paths go through the retrying open and close the clipboard before they return, so they must not
 * be called while it is already held open.
 */
#include "clipboard_owner.h"

#include "vq_item.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

ClipboardOwner::ClipboardOwner()
    : window_(CreateWindowExA(0, "STATIC", "clipboard owner", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              nullptr, nullptr)) {}

ClipboardOwner::~ClipboardOwner() {
    DestroyWindow(static_cast<HWND>(window_));
}

bool ClipboardOwner::Open() {
    const DWORD deadline = GetTickCount() + 20000;
    while (!OpenClipboard(static_cast<HWND>(window_))) {
        // The signed difference survives the tick counter's wrap: a deadline of 100 seen from
        // 0xFFFFFF00 gives -356, still in the future.
        if (static_cast<int32_t>(GetTickCount() - deadline) > 0)
            return false;
        Sleep(10);
    }
    return true;
}

int ClipboardOwner::Render(VqItem& item, unsigned format) {
    EXPECT_TRUE(Open());
    EmptyClipboard();
    int rendered = 0;
    try {
        rendered = item.RenderClipboardFormat(format);
    } catch (...) {
        CloseClipboard();
        throw;
    }
    CloseClipboard();
    return rendered;
}

std::string ClipboardOwner::ReadBlock(unsigned format) {
    std::string out = "<none>";
    EXPECT_TRUE(Open());
    if (HANDLE h = GetClipboardData(format)) {
        const char* p = static_cast<const char*>(GlobalLock(h));
        if (p)
            out.assign(p, GlobalSize(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return out;
}

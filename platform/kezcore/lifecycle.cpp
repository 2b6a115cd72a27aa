// Init, start, stop and the two shutdown steps.
#include "builtins.h"
#include "core_log.h"
#include "kezcore.h"
#include "library_window.h"
#include "loader.h"
#include "post_queue.h"
#include "timers.h"
#include "tool_router.h"

#include <cstring>

using namespace kezcore;

// Call it on the thread that pumps messages, since that thread becomes the owner of the library
// window. A null block or a failed window answers 0 before the block is stored.
extern "C" int KezInit(SharedInfoBlock* block) {
    try {
        if (block == nullptr)
            return 0;
        SetUiThread(GetCurrentThreadId());
        if (!CreateLibraryWindow())
            return 0;
        SetClientBlock(block);
        // A KezShutdownStep earlier in this process left the queue closed, and posts of the new
        // run would be refused.
        ReopenPosts();
        RegisterBuiltins();
        LogLine("KEZCORE", "init");
        return 1;
    } catch (...) {
        return 0;
    }
}

// The MDI child class the tools' documents use, registered with the program's instance so
// that the program can unregister it at its end.
void RegisterChildClass(const SharedInfoBlock* block) {
    if (block == nullptr || block->childClass[0] == 0)
        return;
    // The 16 bytes may come without a terminator; the zeroed 17th ends the string.
    char name[17] = {};
    memcpy(name, block->childClass, 16);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefMDIChildProcA;
    wc.hInstance = block->instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A system colour used as a class brush is passed as its index plus 1, so that index 0 differs
    // from no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    wc.hIcon = block->appIcon;
    wc.lpszClassName = name;
    RegisterClassA(&wc);
}

extern "C" int KezStart(void) {
    try {
        LogLine("KEZCORE", "start");
        // Registered before the tools start, so a ToolInit can already create a window of this
        // class.
        RegisterChildClass(ClientBlock());
        return StartTools(ClientBlock());
    } catch (...) {
        return 0;
    }
}

extern "C" int KezStop(void) {
    try {
        const int result = StopTools();
        LogLine("KEZCORE", "stop");
        return result;
    } catch (...) {
        return 0;
    }
}

extern "C" int KezShutdownStep(int flag) {
    ClosePosts();
    LogLine("KEZCORE", "step 187 %d", flag);
    return 1;
}

extern "C" int KezFinalStep(void) {
    try {
        UnregisterBuiltins();
        DestroyLibraryWindow();
        TagReportLeaks();
        LogLine("KEZCORE", "final step");
        return 1;
    } catch (...) {
        return 0;
    }
}

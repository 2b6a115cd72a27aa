// Init, start, stop and the two shutdown steps.
#include "builtins.h"
#include "core_log.h"
#include "kezcore.h"
#include "library_window.h"
#include "loader.h"
#include "post_queue.h"
#include "timers.h"
#include "tool_router.h"

using namespace kezcore;

extern "C" int KezInit(SharedInfoBlock* block) {
    try {
        if (block == nullptr)
            return 0;
        SetUiThread(GetCurrentThreadId());
        if (!CreateLibraryWindow())
            return 0;
        SetClientBlock(block);
        ReopenPosts();
        RegisterBuiltins();
        LogLine("KEZCORE", "init");
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" int KezStart(void) {
    try {
        LogLine("KEZCORE", "start");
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

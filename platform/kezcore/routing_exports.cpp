// The exported routing calls: argument checks, the thread rule and the loading context.
#include "client_objects.h"
#include "core_log.h"
#include "kezcore.h"
#include "loader.h"
#include "post_queue.h"
#include "tool_router.h"

#include <cstdarg>

using namespace kezcore;

namespace {

bool OnUiThread() {
    // While UiThread() is 0 every thread passes; after that only the thread with that id does.
    return UiThread() == 0 || UiThread() == GetCurrentThreadId();
}

bool CountFits(int count) {
    return count >= 0 && count <= kMaxToolArgs;
}

} // namespace

extern "C" intptr_t SendToolMessageV(int kind, int id, int message, int32_t* status, int count,
                                     const intptr_t* args) {
    int32_t ignored = 0;
    int32_t* answer = status != nullptr ? status : &ignored;
    *answer = 0;
    try {
        // A refused call answers 0 with status 0 and does not reach the router.
        if (!CountFits(count) || (count > 0 && args == nullptr) || !OnUiThread())
            return 0;
        // Slots past count stay 0, so Send gets a full array however few arguments came in.
        intptr_t slots[kMaxToolArgs] = {};
        for (int i = 0; i < count; ++i)
            slots[i] = args[i];
        // Stays in force until Send has returned or thrown.
        AtomSendScope atom(kind, id);
        return Router().Send(kind, id, message, answer, slots);
    } catch (...) {
        *answer = 0;
        // The status is cleared again because Send may have written one before it threw.
        return 0;
    }
}

extern "C" intptr_t SendToolMessage(int kind, int id, int message, int32_t* status, int count,
                                    ...) {
    intptr_t slots[kMaxToolArgs] = {};
    // A count out of range reads no arguments and is passed on unchanged, so that SendToolMessageV
    // refuses it.
    if (CountFits(count)) {
        va_list list;
        va_start(list, count);
        // Each argument is read as an intptr_t, so callers must pass that type: a plain int is too
        // narrow in a 64-bit build.
        for (int i = 0; i < count; ++i)
            slots[i] = va_arg(list, intptr_t);
        va_end(list);
    }
    return SendToolMessageV(kind, id, message, status, count, slots);
}

extern "C" intptr_t PostToolMessageV(int kind, int id, int message, int count,
                                     const intptr_t* args) {
    try {
        // Unlike a send, a post is not tested for the calling thread.
        if (!CountFits(count) || (count > 0 && args == nullptr))
            return 0;
        PostedMessage posted{kind, id, message, {}};
        // The values are copied, so the caller's array need not outlive the call; what a pointer
        // among them points to is not copied.
        for (int i = 0; i < count; ++i)
            posted.args[i] = args[i];
        return QueuePost(posted) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" intptr_t PostToolMessage(int kind, int id, int message, int count, ...) {
    intptr_t slots[kMaxToolArgs] = {};
    // As in SendToolMessage, a bad count is left for the V form to refuse.
    if (CountFits(count)) {
        va_list list;
        va_start(list, count);
        for (int i = 0; i < count; ++i)
            slots[i] = va_arg(list, intptr_t);
        va_end(list);
    }
    return PostToolMessageV(kind, id, message, count, slots);
}

extern "C" int RegisterToolHandler(int kind, int id, ToolHandler handler, void* owner,
                                   int /*option*/) {
    // Charged to the module whose code makes the registration: a handler of another tool may
    // register while some tool's ToolInit runs.
    const auto caller = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    try {
        if (!OnUiThread())
            return 0;
        // The return address has to be taken in this exported function itself: inside a helper it
        // would point back into this code and not at the registering module.
        const Charge charge = ChargeFor(caller, reinterpret_cast<uintptr_t>(handler));
        return Router().Register(kind, id, handler, owner, charge.token, charge.dormant) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" int UnregisterToolHandler(int kind, int id, ToolHandler handler) {
    try {
        if (!OnUiThread())
            return 0;
        return Router().Unregister(kind, id, handler) ? 1 : 0;
    } catch (...) {
        // The caller cannot tell the causes apart: a wrong thread, an exception and a false from
        // the router all answer 0.
        return 0;
    }
}

// VqCursorUser: shows a cursor for its lifetime, then the one it replaced. Kept apart from the
// engine's cursor table so the item model's selection handles can make one without the exports.
// Threads: the user-interface thread (cursors belong to the thread's input state).
#pragma once

#include "vq_exception_aware.h"

struct HICON__;
struct HINSTANCE__;

class VqCursorUser : public VqExceptionAware {
public:
    // Shows cursor; owns != 0 makes this object destroy it at the end.
    VqCursorUser(HICON__* cursor, int owns);
    // Loads the cursor by name or numeric id from module (null: a system cursor) and shows it.
    // A module cursor is a private copy, which this object destroys at the end, so the shared
    // copy others hold stays. A cursor that cannot be loaded raises VqException; nothing was
    // shown then.
    VqCursorUser(const char* name, HINSTANCE__* module);
    VqCursorUser(const VqCursorUser&) = delete;
    VqCursorUser& operator=(const VqCursorUser&) = delete;
    // Never raises: a cursor that cannot be destroyed is reported to the debugger.
    ~VqCursorUser() override;

private:
    int owns_;
    HICON__* cursor_;
    HICON__* previous_; // may be null
};

/*
 * Swaps the thread's cursor on construction and puts the earlier one back on destruction, so
 * nested objects must end in reverse order.
 */
#include "vq_cursor_user.h"

#include "vq_debug_report.h"
#include "vq_exception.h"

#include <windows.h>

VqCursorUser::VqCursorUser(HCURSOR cursor, int owns)
    : owns_(owns), cursor_(cursor), previous_(::SetCursor(cursor)) {}

VqCursorUser::VqCursorUser(const char* name, HINSTANCE module)
    : owns_(module != nullptr), cursor_(nullptr), previous_(nullptr) {
    // LoadCursorA returns a shared cursor, which must not be destroyed; hence owns_ is 0 without a
    // module.
    cursor_ =
        module ? static_cast<HCURSOR>(LoadImageA(module, name, IMAGE_CURSOR, 0, 0, LR_DEFAULTSIZE))
               : LoadCursorA(nullptr, name);
    if (!cursor_)
        throw VqException();
    previous_ = ::SetCursor(cursor_);
}

VqCursorUser::~VqCursorUser() {
    if (previous_)
        ::SetCursor(previous_);
    if (owns_ && cursor_ && !DestroyCursor(cursor_))
        VqDebugReport("VqCursorUser: the cursor could not be destroyed");
}

/*
 * Decides at construction whether the kit redraws a change during the call or the destructor
 * invalidates the item afterwards.
 */
#include "text_redraw_janitor.h"

#include "vq_kit_text.h"

#include <windows.h>

TextRedrawJanitor::TextRedrawJanitor(VqKitText& text, int32_t redraw) : text(&text) {
    if (text.IsAttached() && text.IsMainText()) {
        VqKitText::RtfUser user(text, 0);
        drawMode = redraw && user.Get() ? user->editDrawMode : 0;
    } else {
        invalidateLater = redraw ? 1 : 0;
    }
}

TextRedrawJanitor::~TextRedrawJanitor() {
    if (!invalidateLater)
        return;
    try {
        text->Invalidate(1, nullptr);
    } catch (...) {
        // An exception leaving a destructor would end the program.
        OutputDebugStringA("TextRedrawJanitor: the text could not be invalidated\n");
    }
}

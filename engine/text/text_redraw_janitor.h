// TextRedrawJanitor: the draw mode of one kit call that changes a text, and the repaint that
// follows it. The document's main text is redrawn by the kit in place (the record's edit draw
// mode); every other text (frames, captions) is drawn with mode 0 and repainted through the
// item tree when the janitor ends. The destructor never throws: a failed invalidation is
// reported to the debugger.
// Threads: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"

#include <cstdint>

class VqKitText;

class TextRedrawJanitor : public VqExceptionAware {
public:
    // redraw: whether the change is to be shown.
    TextRedrawJanitor(VqKitText& text, int32_t redraw);
    TextRedrawJanitor(const TextRedrawJanitor&) = delete;
    TextRedrawJanitor& operator=(const TextRedrawJanitor&) = delete;
    // With invalidateLater, the whole item is invalidated (erase).
    ~TextRedrawJanitor() override;

    int16_t DrawMode() const { return drawMode; }

    int16_t drawMode = 0;
    VqKitText* text;
    int32_t invalidateLater = 0;
};

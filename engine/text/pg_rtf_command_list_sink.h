// PgRtfCommandListSink: binds an RTF reading to a command list instead of the kit. Each
// formatting change adds a style-change command of the text (undo-name 0) and each run of
// characters a text insertion command at the insertion point (position -1, insert mode 2), so
// the characters reach the text only when the list runs, and the list undoes them again.
//
// The list and the text outlive the sink; the sink owns nothing. The text-command makers must
// be installed (GetTextCommands), else VqNullObject.
// Threads: the text's thread.
#pragma once

#include "pg_rtf_reader.h"

#include <cstdint>

class VqCommandList;
class VqKitText;

class PgRtfCommandListSink : public PgRtfCommandSink {
public:
    PgRtfCommandListSink(VqKitText& text, VqCommandList& list, int16_t undoNameId = 0)
        : text_(text), list_(list), undoNameId_(undoNameId) {}
    PgRtfCommandListSink(const PgRtfCommandListSink&) = delete;
    PgRtfCommandListSink& operator=(const PgRtfCommandListSink&) = delete;

    void AddStyleChange(KitRef object) override;
    // Nothing for no bytes; a run longer than an insertion can hold raises VqException.
    void AddInsertion(KitRef object, const char* bytes, size_t count) override;

private:
    VqKitText& text_;
    VqCommandList& list_;
    int16_t undoNameId_;
};

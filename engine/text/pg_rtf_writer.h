// Writes a text, or a range of it, as an RTF document: the text item's storage format.
//
// Contract: one writer per write. Write raises the stream's and the kit's failures (running out
// of memory anywhere raises VqAllocationException); what was written before a failure stays on
// the stream, and the text is never changed. The kit object stays locked during Write.
// Threads: the text's thread.
#pragma once

#include "pg_rtf_font_lookup.h"
#include "pg_rtf_generator.h"
#include "pg_rtf_kit_text.h"

#include <memory>
#include <optional>

class VqStream;

class PgRtfWriter {
public:
    // adaptor: owned. range: none for the whole text. lookup: null for the system's fonts.
    PgRtfWriter(PgRtfKitText* adaptor, std::optional<select_pair> range = std::nullopt,
                PgRtfFontLookup lookup = nullptr);
    PgRtfWriter(const PgRtfWriter&) = delete;
    PgRtfWriter& operator=(const PgRtfWriter&) = delete;
    ~PgRtfWriter();

    // The callback gets (user, marker value or 0, bytes written so far, final flag); its final
    // call comes after the closing brace with the total.
    void SetProgressCallback(PgRtfWriteProgress callback, void* user);
    void Write(VqStream& stream);

private:
    std::unique_ptr<PgRtfKitText> adaptor_;
    std::optional<select_pair> range_;
    PgRtfFontLookup lookup_;
    PgRtfWriteProgress progress_ = nullptr;
    void* progressUser_ = nullptr;
};

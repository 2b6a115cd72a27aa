// The RTF reader's parser: groups, their states and destinations, the header stages, the
// font and colour tables and the pending hyperlinks, over a target sink.
//
// Contract:
// - Parse may be called again with the same data grown at its end (a stream still arriving):
//   it goes on from where the last call stopped, with the same stage, depth, states, tables
//   and pending links, so the calls read one document. A second document fails at its "\rtf".
// - Failures raise PgRtfFailure (codes 1 to 4, pg_rtf_records.h); what was inserted before
//   stays inserted. Exceptions of the sink pass through unchanged.
// - Bounded on any input: group depth at most kPgRtfMaxDepth, at most kPgRtfMaxTableEntries
//   fonts and colours, information strings and link blocks at most kPgRtfMaxBlock bytes,
//   font names at most kPgRtfMaxFontName bytes; every call ends at the end of the data.
// - A "}" without an open group, and everything outside every group, is ignored.
// - The destructor attaches the links still pending and never throws.
#pragma once

#include "pg_rtf_handlers.h"
#include "pg_rtf_records.h"
#include "pg_rtf_tables.h"
#include "pg_rtf_tokenizer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The state of one open group.
struct PgRtfState {
    int32_t ignorable = 0; // count of "\*" in this group
    int32_t charSet = 0;   // 0 ANSI, 1 Macintosh, 2 PC, 3 PC 850
    int32_t language = 1024;
    int32_t fontDefining = -1;
    int32_t font = -1;
    int32_t colorIndex = 0;
    int32_t date = -1; // the date the date words fill: 0 creation .. 3 backup; -1 none
    PgRtfStyle style;
    PgRtfParagraph paragraph;
    PgRtfPlainTextHandler* handler = nullptr;            // the destination
    std::unique_ptr<PgRtfPlainTextHandler> ownedHandler; // set when this group installed it
    PgRtfHyperlink* link = nullptr;                      // the link text goes to
    std::unique_ptr<PgRtfHyperlink> ownedLink;           // set when this group started it

    // The state of a group nested in this one: every field but the link ownership, and of the
    // paragraph record only the justification; the handler is shared.
    PgRtfState Nested() const;
    // Makes handler this group's own destination.
    void SetHandler(std::unique_ptr<PgRtfPlainTextHandler> newHandler);
};

struct PgRtfDocumentInfo {
    std::string strings[7]; // title, author, subject, operator, keywords, comment, doccomm
    int32_t looseDate[6] = {};
    int32_t dates[4][6] = {}; // creation, revision, print, backup: yr mo dy hr min sec
    int32_t numbers[7] = {};  // version, vern, edmins, pages, words, chars, id
};

class PgRtfParser {
public:
    // progress: called after each insertion (may be null).
    PgRtfParser(PgRtfSink& sink, PgRtfProgress progress = nullptr, void* progressUser = nullptr);
    PgRtfParser(const PgRtfParser&) = delete;
    PgRtfParser& operator=(const PgRtfParser&) = delete;
    ~PgRtfParser();

    // Parses data[0, length) from where the last call stopped (see the contract above).
    void Parse(const uint8_t* data, size_t length);

    // Attaches every pending link through the sink; a link the sink refuses is dropped.
    void AttachPendingHyperlinks();
    // Drops the pending links unattached (their text was taken back).
    void DiscardPendingHyperlinks() noexcept { pending_.clear(); }
    // Inserts bytes with the progress callback around them and attaches pending links.
    void InsertText(char* bytes, size_t length);

    // --- used by the word handlers and text handlers ---
    PgRtfState& Top() { return stack_.back(); }
    PgRtfSink& Sink() { return sink_; }
    bool HasParameter() const { return hasParameter_; }
    int32_t Parameter() const { return parameter_; }
    // Advances the header stage to n: fails with code 2 when it is already above n.
    void AdvanceStage(int32_t n);
    // Fails with code 2 unless the stage is exactly n.
    void RequireStage(int32_t n);
    int32_t Stage() const { return stage_; }
    void MarkParagraphChanged() { paragraphChanged_ = true; }
    bool ParagraphChanged() const { return paragraphChanged_; }
    PgRtfFontTable& Fonts() { return fonts_; }
    PgRtfColorTable& Colors() { return colors_; }
    PgRtfDocumentInfo& Info() { return info_; }
    void SetRtfVersion(int32_t v) { rtfVersion_ = v; }
    void SetDefaultFont(int32_t f) { defaultFont_ = f; }
    int32_t Depth() const { return depth_; }
    const std::vector<PgRtfHyperlink>& PendingLinks() const { return pending_; }
    // Starts a link in the top group at the insertion point (finishing one it started before).
    void StartHyperlink();
    // The colour of entry index as a Windows colour; black when there is none.
    uint32_t ColorOf(int32_t index) const;

private:
    void Push();
    void Pop();
    void FinishLink(PgRtfState& state);
    void DoControlWord(char* token, size_t length);

    PgRtfSink& sink_;
    int32_t stage_ = 0;
    PgRtfTokenizer tokenizer_;
    // In the parser, not a block of its own: a reader is one block, and blocks of this size
    // are the ones a fragmented heap is slowest to find.
    char token_[PgRtfTokenizer::kBufferSize];
    bool hasParameter_ = false;
    int32_t parameter_ = 0;
    std::vector<PgRtfState> stack_; // back is the innermost group
    int32_t rtfVersion_ = 0;
    PgRtfFontTable fonts_;
    int32_t defaultFont_ = 0;
    PgRtfColorTable colors_;
    PgRtfStyleSheet styleSheet_;
    bool paragraphChanged_ = false;
    int32_t depth_ = 0;
    bool pendingFormat_ = false;
    PgRtfDocumentInfo info_;
    PgRtfProgress progress_;
    void* progressUser_;
    std::vector<PgRtfHyperlink> pending_;
};

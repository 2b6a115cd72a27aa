/*
 * Turns the tokens of PgRtfTokenizer into calls on a PgRtfSink. Parse keeps one PgRtfState per
 * open group in stack_: braces push and pop states, a control word is looked up and its handler
 * changes the top state, and text goes to the destination the top state points to. Stage, tables,
 * stack and pending links are members, so the next Parse call continues the same document. A
 * finished link waits in pending_ until an insertion, an explicit call or the destructor attaches
 * it.
 */
#include "pg_rtf_parser.h"

#include "pg_rtf_control_word_table.h"

#include <string_view>

// handler and link are copied as bare pointers to objects that this or an outer group owns. They
// stay valid because inner groups close first, and because a growing stack_ moves the unique_ptr,
// not the object behind it.
PgRtfState PgRtfState::Nested() const {
    PgRtfState s;
    s.ignorable = ignorable;
    s.charSet = charSet;
    s.language = language;
    s.fontDefining = fontDefining;
    s.font = font;
    s.colorIndex = colorIndex;
    s.date = date;
    s.style = style;
    s.paragraph.justification = paragraph.justification;
    s.handler = handler;
    s.link = link;
    return s;
}

void PgRtfState::SetHandler(std::unique_ptr<PgRtfPlainTextHandler> newHandler) {
    handler = newHandler.get();
    ownedHandler = std::move(newHandler);
}

PgRtfParser::PgRtfParser(PgRtfSink& sink, PgRtfProgress progress, void* progressUser)
    : sink_(sink), progress_(progress), progressUser_(progressUser) {
    token_[PgRtfTokenizer::kBufferSize - 1] = 0;
}

PgRtfParser::~PgRtfParser() {
    try {
        AttachPendingHyperlinks();
    } catch (...) {
        // A link that cannot be attached while the reader goes away is dropped.
    }
}

// An equal stage passes, so a header word may repeat, and stages may be skipped; "\fonttbl" (4)
// after "\colortbl" (6) fails.
void PgRtfParser::AdvanceStage(int32_t n) {
    if (stage_ > n)
        throw PgRtfFailure{2};
    stage_ = n;
}

void PgRtfParser::RequireStage(int32_t n) {
    if (stage_ != n)
        throw PgRtfFailure{2};
}

uint32_t PgRtfParser::ColorOf(int32_t index) const {
    const PgRtfColorEntry* entry = colors_.Find(index);
    return entry ? entry->Value() : 0;
}

void PgRtfParser::Push() {
    if (depth_ >= kPgRtfMaxDepth)
        throw PgRtfFailure{4};
    if (stack_.empty()) {
        PgRtfState s;
        s.SetHandler(std::make_unique<PgRtfPlainTextHandler>());
        stack_.push_back(std::move(s));
    } else {
        stack_.push_back(stack_.back().Nested());
    }
    ++depth_;
}

// Only the group that started a link has ownedLink, so closing a group nested in it leaves the
// link open. With the insertion point at 10 on "\vqlink" and at 13 on the closing brace, the range
// is [10, 13).
void PgRtfParser::FinishLink(PgRtfState& state) {
    if (!state.ownedLink)
        return;
    state.ownedLink->end = sink_.InsertionPoint();
    pending_.push_back(std::move(*state.ownedLink));
    state.ownedLink.reset();
    state.link = nullptr;
}

void PgRtfParser::Pop() {
    --depth_;
    FinishLink(stack_.back());
    stack_.pop_back();
}

void PgRtfParser::StartHyperlink() {
    PgRtfState& s = Top();
    FinishLink(s);
    s.ownedLink = std::make_unique<PgRtfHyperlink>();
    s.ownedLink->start = sink_.InsertionPoint();
    s.link = s.ownedLink.get();
}

void PgRtfParser::AttachPendingHyperlinks() {
    // Taken out first: the sink may call back into the reader.
    std::vector<PgRtfHyperlink> links;
    links.swap(pending_);
    for (const PgRtfHyperlink& link : links)
        sink_.AttachLink(link);
}

void PgRtfParser::InsertText(char* bytes, size_t length) {
    PgRtfRect before;
    if (progress_)
        before = sink_.ProgressRect();
    sink_.InsertText(bytes, length);
    if (progress_)
        progress_(progressUser_, before, sink_.ProgressRect());
    AttachPendingHyperlinks();
}

void PgRtfParser::DoControlWord(char* token, size_t length) {
    size_t i = 1;
    while (i < length && token[i] != '-' && !(token[i] >= '0' && token[i] <= '9'))
        ++i;
    // For "\fs24" the scan stops at i = 3: the value becomes 24 and length 3, so the lookup sees
    // "\fs", backslash included.
    if (i < length) {
        hasParameter_ = true;
        size_t j = i;
        const bool negative = token[j] == '-';
        if (negative)
            ++j;
        int64_t value = 0;
        for (; j < length && token[j] >= '0' && token[j] <= '9'; ++j) {
            // Saturate: a huge parameter must not overflow.
            if (value < 0x80000000LL)
                value = value * 10 + (token[j] - '0');
        }
        if (negative)
            value = -value;
        if (value > INT32_MAX)
            value = INT32_MAX;
        if (value < INT32_MIN)
            value = INT32_MIN;
        parameter_ = static_cast<int32_t>(value);
        length = i;
    } else {
        // parameter_ keeps its earlier value; HasParameter is what tells a bare word from one with
        // a number.
        hasParameter_ = false;
    }
    if (PgRtfWordHandler handler =
            PgRtfControlWordTable::FindHandler(std::string_view(token, length)))
        handler(*this);
}

void PgRtfParser::Parse(const uint8_t* data, size_t length) {
    if (length == 0)
        return;
    tokenizer_.SetData(data, length);
    char* token = token_;
    for (;;) {
        const size_t n = tokenizer_.NextToken(token);
        if (n == 0)
            break;
        // A text run starts with neither a brace nor a backslash, so the first byte tells the
        // kinds of token apart. An escaped backslash comes as a single byte and falls through to
        // the text branch.
        if (n == 1 && token[0] == '{') {
            Push();
        } else if (n == 1 && token[0] == '}') {
            if (depth_ <= 0)
                continue;
            // Control words came after the last text, as in "{\b}". The destination gets one call
            // with no bytes while the group's state still exists, since Pop discards it.
            if (pendingFormat_) {
                token[0] = 0;
                Top().handler->Text(*this, token, 0);
                pendingFormat_ = false;
            }
            Pop();
        } else if (depth_ <= 0) {
            continue;
        } else if (n >= 2 && token[0] == '\\') {
            DoControlWord(token, n);
            pendingFormat_ = true;
        } else {
            Top().handler->Text(*this, token, n);
            pendingFormat_ = false;
        }
    }
    const int32_t error = tokenizer_.GetError();
    if (error == PgRtfTokenizer::kWordTooLong || error == PgRtfTokenizer::kParameterTooLong)
        throw PgRtfFailure{3};
    sink_.MergeRuns();
}

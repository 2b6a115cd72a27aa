// Text handlers: the destination of a group, which decides what the group's text becomes.
// A handler is owned by the group state whose word installed it and shared by nested groups.
#pragma once

#include <cstddef>
#include <cstdint>

class PgRtfParser;

// Inserts text into the target with the group's formatting; decodes hex escapes ("\'").
class PgRtfPlainTextHandler {
public:
    PgRtfPlainTextHandler() = default;
    PgRtfPlainTextHandler(const PgRtfPlainTextHandler&) = delete;
    PgRtfPlainTextHandler& operator=(const PgRtfPlainTextHandler&) = delete;
    virtual ~PgRtfPlainTextHandler() = default;

    // Handles a text token (bytes may be changed in place; length may be 0, which applies the
    // group's formatting and inserts nothing).
    virtual void Text(PgRtfParser& parser, char* bytes, size_t length);
    // Sends the current group's formatting to the target.
    void ApplyFormat(PgRtfParser& parser);
    // The next two characters of text are one byte in hexadecimal.
    void BeginHexEscape() { escape_ = 2; }

protected:
    int16_t escape_ = 0; // 0 none, 2 waiting for the high digit, 1 for the low digit
    uint8_t high_ = 0;
};

// Drops its text: skipped destinations and ignorable groups.
class PgRtfUnsupportedTextHandler : public PgRtfPlainTextHandler {
public:
    void Text(PgRtfParser&, char*, size_t) override {}
};

// Builds the name of the font being defined; ";" ends it.
class PgRtfFontTextHandler : public PgRtfPlainTextHandler {
public:
    void Text(PgRtfParser& parser, char* bytes, size_t length) override;
};

// Counts colour entries: each ";" moves to the next one.
class PgRtfColorTextHandler : public PgRtfPlainTextHandler {
public:
    void Text(PgRtfParser& parser, char* bytes, size_t length) override;
};

// Appends text to one of the document information strings (0 title .. 6 document comment).
class PgRtfInfoTextHandler : public PgRtfPlainTextHandler {
public:
    explicit PgRtfInfoTextHandler(int item) : item_(item) {}
    void Text(PgRtfParser& parser, char* bytes, size_t length) override;

private:
    int item_;
};

// Fills a data block of the group's hyperlink: mode 0 text of block 1, 1 hex of block 1,
// 2 text of block 2, 3 hex of block 2.
class PgRtfHyperlinkTextHandler : public PgRtfPlainTextHandler {
public:
    explicit PgRtfHyperlinkTextHandler(int mode) : mode_(mode) {}
    void Text(PgRtfParser& parser, char* bytes, size_t length) override;

private:
    int mode_;
    uint8_t pending_ = 0; // an odd hex digit carried to the next token, 0 for none
};

// The value of a hex digit: letters of either case from 10; anything else its code minus 55.
uint8_t PgRtfHexDigit(char c);

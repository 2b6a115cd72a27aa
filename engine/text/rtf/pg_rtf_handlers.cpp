/*
 * Turns the text of RTF groups into inserted text, font names, colour positions, information
 * strings or hyperlink data, depending on the handler. The handlers work on the parser's top state
 * and shared tables. A token may stop anywhere, so unfinished escapes, names and hex pairs are
 * remembered between calls.
 */
#include "pg_rtf_handlers.h"

#include "pg_rtf_parser.h"

#include <cstring>
#include <string>

namespace {

// Appends at most what keeps block within limit bytes.
void AppendBounded(std::string& block, const char* bytes, size_t length, size_t limit) {
    if (block.size() >= limit)
        return;
    // Comparing with the room left avoids the overflow that adding the two sizes could cause; the
    // early return keeps the subtraction from wrapping.
    block.append(bytes, length < limit - block.size() ? length : limit - block.size());
}

} // namespace

uint8_t PgRtfHexDigit(char c) {
    if (c >= 'a' && c <= 'f')
        c = static_cast<char>(c - 'a' + 'A');
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    // The code of A is 65, so A gives 10 and F gives 15.
    return static_cast<uint8_t>(static_cast<uint8_t>(c) - 55);
}

void PgRtfPlainTextHandler::Text(PgRtfParser& parser, char* bytes, size_t length) {
    if (escape_ == 2 && length > 0) {
        high_ = PgRtfHexDigit(bytes[0]);
        ++bytes;
        --length;
        escape_ = 1;
    }
    if (escape_ == 1 && length > 0) {
        // The decoded byte replaces its low digit, so it heads the remaining text: e9 becomes 14 *
        // 16 + 9 = 233.
        bytes[0] = static_cast<char>(high_ * 16 + PgRtfHexDigit(bytes[0]));
        escape_ = 0;
    }
    ApplyFormat(parser);
    if (length == 0)
        return;
    // Translation follows the decoding so that an escaped byte is converted too.
    if (parser.Top().charSet == 1)
        parser.Sink().TranslateMacintosh(bytes, length);
    parser.InsertText(bytes, length);
}

void PgRtfPlainTextHandler::ApplyFormat(PgRtfParser& parser) {
    PgRtfState& state = parser.Top();
    const PgRtfFontEntry* font = parser.Fonts().Find(state.font);
    parser.Sink().ApplyStyle(state.style, font ? font->name.c_str() : nullptr);
    if (parser.ParagraphChanged())
        parser.Sink().ApplyParagraph(state.paragraph);
}

void PgRtfFontTextHandler::Text(PgRtfParser& parser, char* bytes, size_t length) {
    PgRtfState& state = parser.Top();
    PgRtfFontEntry* font = parser.Fonts().Find(state.fontDefining);
    // Text reaches here in as many pieces as the data arrived in, so the end of the name is
    // remembered rather than found again in each piece.
    if (!font || font->nameEnded)
        return;
    const char* semicolon = static_cast<const char*>(std::memchr(bytes, ';', length));
    const size_t count = semicolon ? static_cast<size_t>(semicolon - bytes) : length;
    AppendBounded(font->name, bytes, count, kPgRtfMaxFontName);
    font->nameEnded = semicolon != nullptr;
    if (semicolon && state.charSet != 0) {
        // The mapping works in a 64-byte buffer, so a longer name is cut to 63 bytes.
        char name[64] = {};
        std::memcpy(name, font->name.data(), font->name.size() < 63 ? font->name.size() : 63);
        parser.Sink().MapFontName(name);
        name[63] = 0;
        font->name = name;
    }
}

void PgRtfColorTextHandler::Text(PgRtfParser& parser, char* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        // The limit prevents signed overflow, which is undefined.
        if (bytes[i] == ';' && parser.Top().colorIndex < INT32_MAX)
            ++parser.Top().colorIndex;
    }
}

void PgRtfInfoTextHandler::Text(PgRtfParser& parser, char* bytes, size_t length) {
    AppendBounded(parser.Info().strings[item_], bytes, length, kPgRtfMaxBlock);
}

void PgRtfHyperlinkTextHandler::Text(PgRtfParser& parser, char* bytes, size_t length) {
    PgRtfHyperlink* link = parser.Top().link;
    if (!link)
        return;
    std::string& block = mode_ < 2 ? link->data1 : link->data2;
    if (mode_ == 0 || mode_ == 2) {
        AppendBounded(block, bytes, length, kPgRtfMaxBlock);
        return;
    }
    for (size_t i = 0; i < length; ++i) {
        if (pending_ == 0) {
            // The digit's character is kept, not its value, so a carried 0 (code 48) differs from
            // no digit. A 4 and a later 1 give 65.
            pending_ = static_cast<uint8_t>(bytes[i]);
            if (pending_ == 0) // a NUL never reaches here; keep the carry marker honest
                pending_ = '0';
            continue;
        }
        const char byte = static_cast<char>(PgRtfHexDigit(static_cast<char>(pending_)) * 16 +
                                            PgRtfHexDigit(bytes[i]));
        pending_ = 0;
        AppendBounded(block, &byte, 1, kPgRtfMaxBlock);
    }
}

void PgRtfHyperlink::SetColorComponent(bool visited, int component, uint8_t value) {
    uint32_t& c = visited ? visitedColor : color;
    const int shift = 8 * component;
    // Clears one byte, then sets it: component 1 with 0x80 turns 0x112233 into 0x118033.
    c = (c & ~(0xFFu << shift)) | (static_cast<uint32_t>(value) << shift);
    (visited ? hasVisitedColor : hasColor) = true;
}

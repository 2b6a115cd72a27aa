/*
 * Cuts the input into braces, control tokens and text runs, one for each NextToken call. NextToken
 * looks at the first byte that is not a line break and hands over to ReadControl or ReadText.
 * ReadText also calls ReadControl to look ahead, and puts position_ back when the control token is
 * not plain text. position_ moves past a token only once it is complete, which lets a growing
 * stream resume.
 */
#include "pg_rtf_tokenizer.h"

namespace {

bool IsLower(uint8_t c) {
    return c >= 'a' && c <= 'z';
}
bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

} // namespace

uint8_t PgRtfTokenizer::Peek() {
    while (position_ < length_ && (data_[position_] == 13 || data_[position_] == 10))
        ++position_;
    return position_ < length_ ? data_[position_] : 0;
}

size_t PgRtfTokenizer::NextToken(char* buffer) {
    const uint8_t c = Peek();
    if (c == 0) {
        error_ = kNone; // a failed peek's error does not outlive a normal end
        buffer[0] = 0;
        return 0;
    }
    if (c == '{' || c == '}') {
        ++position_;
        buffer[0] = static_cast<char>(c);
        buffer[1] = 0;
        return 1;
    }
    if (c == '\\')
        return ReadControl(buffer, kBufferSize);
    return ReadText(buffer);
}

size_t PgRtfTokenizer::ReadControl(char* buffer, size_t capacity) {
    saved_ = position_;
    ++position_; // the backslash
    size_t n = 0;
    buffer[n++] = '\\';
    const auto fail = [&](int32_t error) -> size_t {
        error_ = error;
        position_ = saved_;
        buffer[0] = 0;
        return 0;
    };
    uint8_t c = Peek();
    if (!IsLower(c)) {
        if (c == 0)
            return fail(kNone);
        ++position_;
        if (c != '\\')
            buffer[n++] = static_cast<char>(c);
        buffer[n] = 0;
        return n;
    }
    while (IsLower(c)) {
        // Keeps one byte free for the closing NUL, so a token holds at most capacity - 1 bytes,
        // backslash included.
        if (n + 1 >= capacity)
            return fail(kWordTooLong);
        buffer[n++] = static_cast<char>(c);
        ++position_;
        c = Peek();
    }
    if (c == 0)
        return fail(kNone); // the data ends inside the word
    // One space belongs to the word and is swallowed: "\b  x" gives "\b" and then the text " x".
    if (c == ' ') {
        ++position_;
    } else if (c == '-' || IsDigit(c)) {
        do {
            if (n + 1 >= capacity)
                return fail(kParameterTooLong);
            buffer[n++] = static_cast<char>(c);
            ++position_;
            c = Peek();
        } while (IsDigit(c));
        if (c == 0)
            return fail(kNone); // the data ends inside the parameter
        if (c == ' ')
            ++position_;
    }
    buffer[n] = 0;
    return n;
}

size_t PgRtfTokenizer::ReadText(char* buffer) {
    size_t n = 0;
    const size_t limit = kBufferSize - 1;
    while (n < limit) {
        const uint8_t c = Peek();
        if (c == 0 || c == '{' || c == '}')
            break;
        if (c == '\\') {
            // Merge the few control tokens that are only text into the run.
            const size_t at = position_;
            // Five bytes hold exactly "\par" and its NUL. Longer tokens such as "\pard" or "\par1"
            // overflow it, so ReadControl answers 0 and the run ends before them; NextToken then
            // reads them with the full buffer.
            char peek[5];
            const size_t k = ReadControl(peek, sizeof peek);
            char merged = 0;
            if (k == 4 && peek[1] == 'p' && peek[2] == 'a' && peek[3] == 'r')
                merged = 13;
            else if (k == 2 && (peek[1] == '{' || peek[1] == '}'))
                merged = peek[1];
            else if (k == 1)
                merged = '\\';
            if (merged == 0) {
                // ReadControl may have moved past the token, as it does for "\tab"; without this
                // step back the word would be lost.
                position_ = at;
                break;
            }
            buffer[n++] = merged;
            continue;
        }
        buffer[n++] = static_cast<char>(c);
        ++position_;
    }
    buffer[n] = 0;
    return n;
}

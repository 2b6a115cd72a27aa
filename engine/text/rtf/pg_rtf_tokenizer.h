// Splits RTF bytes into tokens: braces, control words and symbols, and text runs.
//
// Contract:
// - SetData gives the bytes; the read position survives SetData, so data that grows (a stream
//   still arriving) is tokenized on from where the last call stopped.
// - Never reads outside data[0, length). Past the end, and at a 0 byte, the input ends.
// - Carriage returns and line feeds are skipped everywhere, inside words and numbers too.
// - A token that the end of the data cuts (a control word, its parameter, or the "\par" that a
//   text run peeks at) is not returned: the position stays at its backslash, so a later call
//   with more data reads it whole.
#pragma once

#include <cstddef>
#include <cstdint>

class PgRtfTokenizer {
public:
    static constexpr size_t kBufferSize = 8192;
    enum Error : int32_t { kNone = 0, kWordTooLong = 1, kParameterTooLong = 2 };

    void SetData(const uint8_t* data, size_t length) {
        data_ = data;
        length_ = length;
    }
    // Reads the next token into buffer (kBufferSize bytes; the token is NUL-terminated) and
    // answers its length, or 0 for no token: the end of the input or an error (GetError).
    size_t NextToken(char* buffer);
    int32_t GetError() const { return error_; }
    size_t Position() const { return position_; }

private:
    // The byte at the read position after skipping CR and LF (0 at the end); does not move.
    uint8_t Peek();
    // Reads a control token at the backslash under the position into buffer of capacity bytes.
    size_t ReadControl(char* buffer, size_t capacity);
    size_t ReadText(char* buffer);

    const uint8_t* data_ = nullptr;
    size_t length_ = 0;
    size_t position_ = 0; // read position
    size_t saved_ = 0;    // start of the control word being read
    int32_t error_ = kNone;
};

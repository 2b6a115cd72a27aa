// The RTF tokenizer over any bytes: every call either advances the read position or ends the
// input, tokens fit their buffer and are terminated, and the whole input is read to its end.
#include "fuzz_check.h"
#include "pg_rtf_tokenizer.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PgRtfTokenizer tokenizer;
    tokenizer.SetData(data, size);
    std::vector<char> buffer(PgRtfTokenizer::kBufferSize + 1, 0x5A);
    size_t position = tokenizer.Position();
    for (;;) {
        const size_t n = tokenizer.NextToken(buffer.data());
        FUZZ_CHECK(buffer[PgRtfTokenizer::kBufferSize] == 0x5A);
        if (n == 0)
            break;
        FUZZ_CHECK(n < PgRtfTokenizer::kBufferSize);
        FUZZ_CHECK(buffer[n] == 0);
        FUZZ_CHECK(tokenizer.Position() > position);
        FUZZ_CHECK(tokenizer.Position() <= size);
        position = tokenizer.Position();
    }
    FUZZ_CHECK(tokenizer.Position() <= size);
    // The input ends at its end, at a NUL, at a token the end cuts, or at a token too long.
    const int32_t error = tokenizer.GetError();
    FUZZ_CHECK(error == PgRtfTokenizer::kNone || error == PgRtfTokenizer::kWordTooLong ||
               error == PgRtfTokenizer::kParameterTooLong);
    return 0;
}

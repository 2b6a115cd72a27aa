/*
 * Converts integers and floats to and from the engine's wire form by plain bit work, with no state
 * kept between calls.
 */
#include "vq_stream_encoding.h"

#include <cstring>

size_t VqEncodeVarInt(int32_t value, uint8_t fixedLength, int32_t bias, uint8_t* out) {
    uint32_t u = static_cast<uint32_t>(value) - static_cast<uint32_t>(bias);
    size_t n = 0;
    // The test comes last, so u = 0 still yields one byte; value 300 with bias 0 gives AC 02.
    do {
        uint8_t group = static_cast<uint8_t>(u & 0x7F);
        u >>= 7;
        if (u != 0)
            group |= 0x80;
        out[n++] = group;
    } while (u != 0);
    if (fixedLength == 0)
        return n;
    if (fixedLength > kVqMaxFixedLength || n > fixedLength)
        return 0;
    std::memset(out + n, 0, fixedLength - n);
    return fixedLength;
}

uint32_t VqPackFloat(double x) {
    float single = static_cast<float>(x);
    uint32_t bits = 0;
    std::memcpy(&bits, &single, sizeof bits);
    uint32_t sign = bits >> 31;
    uint32_t exponent = (bits >> 23) & 0xFF;
    uint32_t fraction = bits & 0x7FFFFF;
    // For 1.0 the exponent field 127 becomes (127 + 64) mod 128 = 63 and the word 0x7E; unpacking
    // adds 64 to get 127 back.
    return (fraction << 8) | (((exponent + 64) & 0x7F) << 1) | sign;
}

double VqUnpackFloat(uint32_t packed) {
    uint32_t sign = packed & 1;
    uint32_t exponent = ((packed >> 1) & 0x7F) + 64;
    uint32_t fraction = (packed >> 8) & 0x7FFFFF;
    uint32_t bits = (sign << 31) | (exponent << 23) | fraction;
    float single = 0.0f;
    std::memcpy(&single, &bits, sizeof single);
    return static_cast<double>(single);
}

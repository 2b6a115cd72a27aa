/*
 * Converts by moving bit fields, without arithmetic on the value, so zeros, infinities and NaNs
 * take the same path as other numbers.
 */
#include "odb_extended.h"

#include <cstring>

void OdbDoubleToExtended(double value, uint8_t out[10]) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    uint32_t sign = uint32_t(bits >> 63);
    uint32_t exponent = uint32_t((bits >> 52) & 0x7FF);
    uint64_t fraction = bits & 0xFFFFFFFFFFFFFull;
    // Adding 0x3C00 turns the bias 1023 into 16383: 1.0 goes from 0x3FF to 0x3FFF.
    uint16_t word = uint16_t((sign << 15) | ((exponent + 0x3C00) & 0x7FFF));
    uint64_t mantissa = (uint64_t(1) << 63) | (fraction << 11);
    out[0] = uint8_t(word >> 8);
    out[1] = uint8_t(word);
    for (int i = 0; i < 8; ++i)
        out[2 + i] = uint8_t(mantissa >> (56 - 8 * i));
}

double OdbExtendedToDouble(const uint8_t in[10]) {
    uint32_t word = (uint32_t(in[0]) << 8) | in[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | in[2 + i];
    uint64_t sign = word >> 15;
    // Undoes the bias modulo 2048: 0x3FFF % 4096 is 4095, plus 1024 is 5119, and % 2048 gives
    // 1023.
    uint64_t exponent = (((word & 0x7FFF) % 4096) + 1024) % 2048;
    uint64_t fraction = (mantissa >> 11) & 0xFFFFFFFFFFFFFull;
    uint64_t bits = (sign << 63) | (exponent << 52) | fraction;
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

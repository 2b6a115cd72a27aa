// The 80-bit extended numbers of the file: sign and 15-bit exponent, then the 64-bit mantissa
// with its explicit integer bit, most significant byte first. In memory they are doubles.
#pragma once

#include <cstdint>

// Writes the 10 file bytes of value. Every double maps (0.0 with exponent 0x3C00 and integer
// bit 1), and every result reads back exactly through OdbExtendedToDouble.
void OdbDoubleToExtended(double value, uint8_t out[10]);

// Reads 10 file bytes. Exponents outside the double's range are not converted faithfully.
double OdbExtendedToDouble(const uint8_t in[10]);

// The wire encodings every record of the engine uses, as plain functions over bytes.
//
// Variable-length integer: u = value - bias (32-bit wrap-around) in groups of 7 bits, least
// significant group first; bit 7 of a byte is set when more groups follow. A 32-bit number
// takes 1 to 5 bytes. A fixed length pads with zero bytes up to that width.
//
// Float: the double narrowed to a single (round to nearest); with sign s, exponent field e and
// fraction m the stored number is V = (m << 8) | (((e + 64) mod 128) << 1) | s, written as a
// variable-length integer with bias -16. Magnitudes from 2^-63 up to (not including) 2^65 come
// back as their single form; 0.0 is stored as 2.0 is (90 01) and reads back as 2.0, which
// files already written rely on.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t kVqArchiveBias = -16;
constexpr size_t kVqMaxVarIntBytes = 5;
constexpr uint8_t kVqMaxFixedLength = 8;

// Encodes value into out (at least kVqMaxFixedLength bytes). Answers the count of bytes to
// write: n for fixedLength 0, fixedLength when n <= fixedLength, and 0 when the value needs more
// bytes than a nonzero fixedLength (nothing may then be written). fixedLength is 0 to 8.
size_t VqEncodeVarInt(int32_t value, uint8_t fixedLength, int32_t bias, uint8_t* out);

// The packed word V of a float.
uint32_t VqPackFloat(double x);
// The double a packed word V stands for.
double VqUnpackFloat(uint32_t packed);

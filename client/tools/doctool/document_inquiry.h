// Other tools' questions about document data (kind 1, id 31) and the form atoms (kind 2,
// id 31) that the service's document forms send.
#pragma once

#include <cstddef>
#include <cstdint>

namespace foliotool {

// The document format's version after "VQFO": little-endian base 128 (bit 7: more), at most
// 20 bytes and within length, less 16. False when the number is incomplete or does not fit in
// 32 bits.
bool DecodeDocumentVersion(const uint8_t* data, size_t length, uint32_t* version);

intptr_t DocumentInquiryHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);
intptr_t FormAtomHandler(uint32_t message, int32_t* status, intptr_t unused, intptr_t* args);

} // namespace foliotool

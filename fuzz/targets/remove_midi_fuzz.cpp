// MIDI stripper (type 62) over any bytes; properties in strip_check.h.
#include "strip_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    stripcheck::Check(data, size, mediatools::RemoveMidi, false);
    return 0;
}

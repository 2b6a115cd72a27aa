// MIDI stripper (type 62) over any bytes; properties in StripCheck.h.
#include "StripCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    stripcheck::Check(data, size, mediatools::RemoveMidi, false);
    return 0;
}

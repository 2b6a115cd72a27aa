// Sound stripper (types 55, 57-61) over any bytes; properties in strip_check.h.
#include "strip_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    stripcheck::Check(data, size, mediatools::RemoveSound, true);
    return 0;
}

/*
 * Asks the compressor library what a stream holds and translates its type number into the engine's
 * format code, with 0 for anything it cannot tell.
 */
#include "compressor_type_probe.h"

#include "vq_stream.h"
#include "vq_compressor_library.h"

uint16_t CompressorTypeProbe::GetFormat() {
    try {
        VqStream::Buffer mapping(&stream_, 0xFFFFFFFFu, 0);
        const void* data = mapping.GetData(1);
        // The library takes a signed length, so longer streams are not offered to it.
        if (mapping.GetLength() > 0x7FFFFFFFu)
            return 0;
        int32_t type = 0;
        if (GetCompressorLibrary().GetType(data, static_cast<int32_t>(mapping.GetLength()),
                                           &type) != 0)
            return 0;
        switch (type) {
        case 32:
            return 3;
        case 33:
            return 10;
        case 35:
            return 13;
        case 36:
            return 12;
        case 37:
            return 29;
        case 38:
            return 17;
        case 39:
            return 30;
        case 42:
            return 24;
        default:
            return 0;
        }
    } catch (...) {
        // An exception while reading gives the same 0 as an unknown type, so callers cannot tell
        // the two apart.
        return 0;
    }
}

// Audio size count: the export and the body agree, the count never exceeds the data, and it
// equals the bytes of whole blocks of types 55 to 62 that a walk finds.
#include "block_cursor.h"
#include "fuzz_check.h"
#include "media_result.h"
#include "stream_tools.h"
#include "vqae400_exports.h"

using namespace mediatools;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t count = 0xA5A5A5A5u;
    int rc = GetSoundSize(data, size, &count);
    uint32_t viaExport = 0;
    FUZZ_CHECK(VqAEGetSoundSize(data, uint32_t(size), &viaExport) == rc);
    FUZZ_CHECK(VqAEGetSoundSize(data, uint32_t(size), nullptr) == kMediaBadArgument);
    if (rc != kMediaOk) {
        FUZZ_CHECK(rc == kMediaBadData && count == 0xA5A5A5A5u);
        return 0;
    }
    FUZZ_CHECK(count == viaExport && count <= size);
    uint64_t expected = 0;
    BlockIterator it(data, size, true);
    XrtBlock block;
    while (it.Next(&block))
        if (block.type >= kBlockSound && block.type <= kBlockMidi)
            expected += block.total;
    FUZZ_CHECK(count == expected);
    return 0;
}

// Block cursor: every block read with or without the stream header agrees with SplitBlock,
// writes back through both writers to the same type and payload, and the count matches the
// walk. Event payloads round-trip through the event record.
#include "block_cursor.h"
#include "event_record.h"
#include "fuzz_check.h"
#include "media_result.h"

#include <cstring>
#include <vector>

using namespace mediatools;

namespace {

// Walks the input block by block and holds the readers and writers against each other. Walk drives
// a BlockIterator and passes each block to CheckRewrite, which writes it out in two ways and reads
// it back, and event blocks also to CheckEvent. Each input is walked twice, once past a stream
// header and once from its first byte. Blocks point into the input, so data must outlive the walk.
void CheckRewrite(const XrtBlock& block) {
    if (block.type == kEndMarkerType)
        return;
    std::vector<uint8_t> out(block.length + 3);
    uint8_t* cursor = out.data();
    FUZZ_CHECK(WriteBlock(&cursor, out.data() + out.size(), block.payload, block.type,
                          block.length) == kMediaOk);
    size_t offset = 0;
    XrtBlock again;
    size_t written = size_t(cursor - out.data());
    FUZZ_CHECK(ReadBlockHeader(out.data(), written, &offset, &again) == kBlockRead);
    FUZZ_CHECK(offset == written && again.type == block.type && again.length == block.length);
    // An empty payload is not compared, since its pointer need not be usable.
    FUZZ_CHECK(block.length == 0 || std::memcmp(again.payload, block.payload, block.length) == 0);

    // The second way writes the header alone and appends the payload by hand; SplitBlock must then
    // find the same type and length.
    uint8_t header[3];
    size_t headerBytes = 0;
    FUZZ_CHECK(WriteBlockHeader(block.type, block.length, header, &headerBytes) == kMediaOk);
    std::vector<uint8_t> viaHeader(header, header + headerBytes);
    if (block.length != 0)
        viaHeader.insert(viaHeader.end(), block.payload, block.payload + block.length);
    int type = 0;
    const uint8_t* payload = nullptr;
    uint32_t length = 0;
    FUZZ_CHECK(SplitBlock(viaHeader.data(), viaHeader.size(), &type, &payload, &length));
    FUZZ_CHECK(type == block.type && length == block.length);
}

void CheckEvent(const XrtBlock& block) {
    XrtEventRecord record;
    // Payloads the decoder turns down are no failure here; only accepted ones must encode back.
    if (!DecodeEventRecord(block.payload, block.length, &record))
        return;
    uint8_t again[kEventRecordBytes];
    EncodeEventRecord(record, again);
    // A magnitude of 0 cannot carry its sign: the writer stores it positive.
    uint8_t expected[kEventRecordBytes];
    std::memcpy(expected, block.payload, kEventRecordBytes);
    // Bit 0x80 of byte 0 is the sign for byte 5, and bit 0x20 the sign for byte 6. With byte 0 =
    // 0xA0, byte 5 = 0 and byte 6 = 4, the expected byte 0 is 0x20.
    if (expected[5] == 0)
        expected[0] &= uint8_t(~0x80);
    if (expected[6] == 0)
        expected[0] &= uint8_t(~0x20);
    FUZZ_CHECK(std::memcmp(again, expected, kEventRecordBytes) == 0);
}

void Walk(const uint8_t* data, size_t size, bool skipHeader) {
    BlockIterator it(data, size, skipHeader);
    // Without header skipping any size is valid, even 0.
    FUZZ_CHECK(it.Valid() == (!skipHeader || size >= kStreamHeaderBytes));
    size_t count = 0;
    size_t before = it.Offset();
    XrtBlock block;
    while (it.Next(&block)) {
        ++count;
        // Each block must begin where the previous one ended, so no byte is skipped or read twice.
        FUZZ_CHECK(block.start == data + before);
        FUZZ_CHECK(it.Offset() == before + block.total && it.Offset() <= size);
        FUZZ_CHECK(block.total >= block.length + 1);
        if (block.type != kEndMarkerType) {
            int type = 0;
            const uint8_t* payload = nullptr;
            uint32_t length = 0;
            // SplitBlock gets all the remaining bytes rather than just this block, so it has to
            // work out the end by itself.
            FUZZ_CHECK(SplitBlock(block.start, size - before, &type, &payload, &length));
            FUZZ_CHECK(type == block.type && payload == block.payload && length == block.length);
        }
        CheckRewrite(block);
        if (block.type == kBlockEvents)
            CheckEvent(block);
        // Moved on last, because the checks above need the start of the current block.
        before = it.Offset();
    }
    // CountBlocks takes no header choice, so its result is compared only for the walk that skips
    // the header. An end marker the iterator returns is counted too.
    if (skipHeader)
        FUZZ_CHECK(CountBlocks(data, size) == count);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Walk(data, size, true);
    Walk(data, size, false);
    return 0;
}

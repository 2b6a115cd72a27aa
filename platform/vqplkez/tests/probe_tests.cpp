/*
 * Feeds small in-memory media files to the player's VqpQueryStream and the compressor's VqmGetType
 * and checks the status and the values they write back. Cases() pairs sample bytes with the
 * expected answers; the per-format test checks those answers, while the truncation test reuses
 * only the bytes, cut at every length. NewRecord() supplies records prefilled with a pattern, so a
 * field the query leaves unwritten shows up. Other tests cover the flag rules, streams that arrive
 * in pieces, bad arguments and the entry points looked up in the loaded DLLs. The extra query
 * flags outlive a call, so the test that sets them also clears them.
 */
#include "media_file_bytes.h"
#include "media_sniff.h"
#include "vqmkkez.h"
#include "vqplkez.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace media_file_bytes;

// A picture stream whose start block carries format 24 and a size of 40 x 30.
Bytes XrtPicture() {
    Bytes b = {'V', 'Q', 4, 14, 0, 0, 0, 0};
    // A block is a little-endian 16-bit length, counted from the type byte, then the type and its
    // data. Here 13, 0 covers type 22 and the 12 bytes after it, so adding or dropping a byte
    // means changing the length too.
    b.insert(b.end(), {13, 0, 22, 24, 0, 40, 0, 30, 0, 0, 0, 0, 0, 0, 0});
    b.insert(b.end(), {4, 0, 56, 2, 0x02, 0}); // its own picture
    b.push_back(0xCB);
    return b;
}

// Packs four characters with the first in the top byte, so "JPEG" gives 0x4A504547. The casts to
// uint8_t keep a char above 0x7F from sign-extending into the other bytes. Exactly four characters
// are read, hence the trailing space in "BMP ".
uint32_t CC(const char* s) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[2])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[3]));
}

// The two probes are judged separately: MIDI and wave rows have playerKnows false but a nonzero
// compressorType. The type, flags and size columns are compared only when playerKnows is true.
struct ProbeCase {
    const char* name;
    Bytes data;
    bool playerKnows;
    uint32_t type;
    uint32_t flags;
    int32_t width, height;
    int32_t compressorType; // 0: unknown
};

std::vector<ProbeCase> Cases() {
    return {
        {"media stream", Xrt(), true, CC("XRTf"), 0x7, 0, 0, 32},
        {"picture stream", XrtPicture(), true, CC("XRTf"), 0x1, 40, 30, 32},
        {"stream without an information block", XrtSoundOnly(), true, CC("XRTf"), 0, 0, 0, 32},
        {"bitmap", Bmp(), true, CC("BMP "), 0x1, 33, 20, 33},
        {"gif", Gif(), true, CC("GIFf"), 0x1, 17, 9, 35},
        {"jpeg", Jpeg(true), true, CC("JPEG"), 0x1, 200, 100, 36},
        {"jpeg without a frame header", Jpeg(false), true, CC("JPEG"), 0x1, 0, 0, 36},
        {"midi", Midi(), false, 0, 0, 0, 0, 37},
        {"wave", Wav(), false, 0, 0, 0, 0, 38},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, false, 0, 0, 0, 0, 0},
        {"wrong stream version", Bytes{'V', 'Q', 5, 14, 0, 0, 0, 0, 0xCB}, false, 0, 0, 0, 0, 0},
    };
}

// The query record as 16 raw words, 64 bytes. The tests read word 0 as the size, 3 as ready, 4 as
// type, 5 as flags, 9 as width and 10 as height.
struct Record {
    int32_t words[16];
};

// Fills the record with 0xAB so that an expected 0, such as the width of a stream without a
// picture, passes only if the query really wrote it. The size goes in last because the fill would
// overwrite it.
Record NewRecord(int32_t size = 64) {
    Record r;
    std::memset(&r, 0xAB, sizeof r);
    r.words[0] = size;
    return r;
}

TEST(Probes, TypeFlagsAndSizePerFormat) {
    for (const ProbeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        Record r = NewRecord();
        int32_t status = VqpQueryStream(c.data.data(), static_cast<int32_t>(c.data.size()), &r);
        EXPECT_EQ(status == 0, c.playerKnows);
        if (c.playerKnows) {
            EXPECT_EQ(r.words[3], 1);
            EXPECT_EQ(static_cast<uint32_t>(r.words[4]), c.type);
            EXPECT_EQ(static_cast<uint32_t>(r.words[5]), c.flags);
            EXPECT_EQ(r.words[9], c.width);
            EXPECT_EQ(r.words[10], c.height);
        }
        // -1 is a marker: when VqmGetType fails, the check below expects it to be still there, so
        // a failing call must leave the output alone.
        int32_t type = -1;
        status = VqmGetType(c.data.data(), static_cast<int32_t>(c.data.size()), &type);
        EXPECT_EQ(status == 0, c.compressorType != 0);
        EXPECT_EQ(type, c.compressorType != 0 ? c.compressorType : -1);
    }
}

// Picture starts set the picture flag unless the information block says the picture is not the
// stream's own (the built-in picture of a sound or MIDI stream); sound and MIDI come from the
// information block only.
TEST(Probes, FlagsComeFromPictureStartsAndTheInformationBlock) {
    struct Case {
        uint8_t type;
        uint32_t flags;
    };
    const Case cases[] = {{2, 0x1}, {22, 0x1}, {33, 0x1}, {64, 0x1}, {55, 0}, {58, 0},
                          {62, 0},  {7, 0},    {23, 0},   {57, 0},   {63, 0}, {65, 0}};
    for (const Case& c : cases) {
        // The block length 2 covers the type byte and one zero data byte. No information block
        // follows, so the flags can come only from the block type.
        const Bytes stream = {'V', 'Q', 4, 14, 0, 0, 0, 0, 2, 0, c.type, 0, 0xCB};
        Record r = NewRecord();
        ASSERT_EQ(VqpQueryStream(stream.data(), static_cast<int32_t>(stream.size()), &r), 0)
            << int(c.type);
        EXPECT_EQ(static_cast<uint32_t>(r.words[5]), c.flags) << int(c.type);
    }
    struct InfoCase {
        uint8_t flagsA;
        uint32_t flags;
    };
    // With no picture start in the stream, 0x04 maps to flag 0x2, 0x08 to 0x4 and both together to
    // 0x6, while 0x02 alone yields nothing.
    for (InfoCase c :
         {InfoCase{0x04, 0x2}, InfoCase{0x08, 0x4}, InfoCase{0x0C, 0x6}, InfoCase{0x02, 0}}) {
        const Bytes stream = {'V', 'Q', 4, 14, 0, 0, 0, 0, 4, 0, 56, 2, c.flagsA, 0};
        Record r = NewRecord();
        ASSERT_EQ(VqpQueryStream(stream.data(), static_cast<int32_t>(stream.size()), &r), 0);
        EXPECT_EQ(static_cast<uint32_t>(r.words[5]), c.flags) << int(c.flagsA);
    }
    // A picture start followed by the information block: the picture counts only as the
    // stream's own.
    for (InfoCase c : {InfoCase{0x04, 0x2}, InfoCase{0x06, 0x3}, InfoCase{0x02, 0x1},
                       InfoCase{0x08, 0x4}}) {
        // 0xC0 | 22 is a picture start packed into one byte. It would set flag 0x1, but an
        // information block with 0x04 and without 0x02 takes it away again: 0x04 ends as 0x2, 0x06
        // as 0x3.
        const Bytes stream = {'V', 'Q', 4, 14, 0, 0, 0, 0, 0xC0 | 22, 4, 0, 56, 2, c.flagsA, 0};
        Record r = NewRecord();
        ASSERT_EQ(VqpQueryStream(stream.data(), static_cast<int32_t>(stream.size()), &r), 0);
        EXPECT_EQ(static_cast<uint32_t>(r.words[5]), c.flags) << int(c.flagsA);
    }
}

// A stream whose head is still arriving is not known yet: every prefix before the information
// block answers nonzero, the prefix that holds it 0.
TEST(Probes, AStreamIsKnownOnceItsInformationBlockArrived) {
    Bytes stream = Xrt();
    // Eight header bytes, one byte before the information block, and the block itself with its 2
    // length bytes and 4 bytes of content. That makes 15, so a prefix of 14 must fail and one of
    // 15 must succeed.
    const size_t infoEnd = 8 + 1 + 6;
    for (size_t n = 1; n <= stream.size(); ++n) {
        Record r = NewRecord();
        int32_t status = VqpQueryStream(stream.data(), static_cast<int32_t>(n), &r);
        EXPECT_EQ(status == 0, n >= infoEnd) << n;
    }
    // 64 KB of blocks without an information block count as known too.
    Bytes longStream = {'V', 'Q', 4, 14, 0, 0, 0, 0};
    // Blocks are appended whole, 5 bytes at a time, so the loop ends at 65558 bytes, a little past
    // 64 KB beyond the header.
    while (longStream.size() < 8 + 65536 + 10)
        longStream.insert(longStream.end(), {0x83, 0x07, 1, 2, 3});
    Record r = NewRecord();
    // 1000 bytes after the header are 200 whole blocks, so this prefix is undecided for want of
    // data and not because a block was cut.
    EXPECT_EQ(VqpQueryStream(longStream.data(), 8 + 1000, &r), 1);
    EXPECT_EQ(VqpQueryStream(longStream.data(), static_cast<int32_t>(longStream.size()), &r), 0);
    // The extra-flags control reaches the further-component flag.
    VqpTestSetExtraQueryFlags(VQP_FLAG_EXTRA);
    EXPECT_EQ(VqpQueryStream(stream.data(), static_cast<int32_t>(stream.size()), &r), 0);
    // 0x17 is the 0x7 this stream reports by itself plus 0x10 from the control.
    EXPECT_EQ(static_cast<uint32_t>(r.words[5]), 0x17u);
    VqpTestSetExtraQueryFlags(0);
}

TEST(Probes, BadArgumentsGiveAStatus) {
    Bytes gif = Gif();
    // One byte short of the 64 the query accepts. The comparison with the copy proves that a
    // refused record is not written to at all.
    Record small = NewRecord(63);
    Record before = small;
    EXPECT_NE(VqpQueryStream(gif.data(), static_cast<int32_t>(gif.size()), &small), 0);
    EXPECT_EQ(std::memcmp(&small, &before, sizeof small), 0);
    Record r = NewRecord();
    EXPECT_NE(VqpQueryStream(nullptr, 10, &r), 0);
    EXPECT_NE(VqpQueryStream(gif.data(), 0, &r), 0);
    EXPECT_NE(VqpQueryStream(gif.data(), -5, &r), 0);
    EXPECT_NE(VqpQueryStream(gif.data(), 10, nullptr), 0);
    int32_t type = 0;
    EXPECT_NE(VqmGetType(nullptr, 10, &type), 0);
    EXPECT_NE(VqmGetType(gif.data(), 0, &type), 0);
    EXPECT_NE(VqmGetType(gif.data(), 10, nullptr), 0);
}

// Every prefix of every header sits right before a page that may not be read.
TEST(Probes, TruncatedHeadersAreNeverReadPastTheirEnd) {
    // Two pages are mapped and the second is made inaccessible. Data is placed to end exactly at
    // the boundary, so reading even one byte too many faults at once. The sample must fit in one
    // page.
    SYSTEM_INFO si;
    GetSystemInfo(&si);
    size_t page = si.dwPageSize;
    uint8_t* base = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(base, nullptr);
    DWORD old;
    ASSERT_TRUE(VirtualProtect(base + page, page, PAGE_NOACCESS, &old));
    Bytes longStream = Xrt();
    // Inserted before the final byte: a length of 16 with only two bytes left after it.
    longStream.insert(longStream.end() - 1, {0x10, 0x00, 0x30}); // a block longer than the data
    std::vector<ProbeCase> cases = Cases();
    cases.push_back({"overlong block", longStream, true, 0, 0, 0, 0, 32});
    for (const ProbeCase& c : cases) {
        for (size_t n = 0; n <= c.data.size(); ++n) {
            // For n = 0 this points at the inaccessible page itself, so an empty input must not be
            // read at all.
            uint8_t* at = base + page - n;
            if (n > 0)
                std::memcpy(at, c.data.data(), n);
            Record r = NewRecord();
            int32_t type = 0;
            // Results are ignored here; the test passes if none of the three probes faults.
            VqpQueryStream(at, static_cast<int32_t>(n), &r);
            VqmGetType(at, static_cast<int32_t>(n), &type);
            mediacodec::MediaSniff(at, n);
        }
    }
    // MEM_RELEASE requires a size of 0 and frees both pages together.
    VirtualFree(base, 0, MEM_RELEASE);
}

// Turns an absolute path with forward slashes into one on drive Z:, for example /a/b.dll into
// Z:\a\b.dll.
std::string WindowsPath(const char* path) {
    std::string p = std::string("Z:") + path;
    for (char& ch : p)
        if (ch == '/')
            ch = '\\';
    return p;
}

TEST(Probes, ModulesExportTheQueryByOrdinalAndTheTypeProbeByName) {
    HMODULE player = LoadLibraryA(WindowsPath(VQPLKEZ_PATH).c_str());
    // The compressor finds vqae400 beside itself.
    HMODULE compressor =
        LoadLibraryExA(WindowsPath(VQMKKEZ_PATH).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    ASSERT_NE(player, nullptr);
    ASSERT_NE(compressor, nullptr);
    // MAKEINTRESOURCEA puts ordinal 25 where GetProcAddress otherwise expects a name pointer. The
    // ordinal is part of the contract because the name lookup below must fail.
    auto query = reinterpret_cast<int32_t (*)(const void*, int32_t, void*)>(
        reinterpret_cast<void*>(GetProcAddress(player, MAKEINTRESOURCEA(25))));
    auto getType = reinterpret_cast<int32_t (*)(const void*, int32_t, int32_t*)>(
        reinterpret_cast<void*>(GetProcAddress(compressor, "VqmGetType")));
    ASSERT_NE(query, nullptr);
    ASSERT_NE(getType, nullptr);
    EXPECT_EQ(GetProcAddress(player, "VqpQueryStream"), nullptr) << "exported without a name";
    Bytes jpeg = Jpeg(true);
    Record r = NewRecord();
    EXPECT_EQ(query(jpeg.data(), static_cast<int32_t>(jpeg.size()), &r), 0);
    EXPECT_EQ(static_cast<uint32_t>(r.words[4]), CC("JPEG"));
    int32_t type = 0;
    EXPECT_EQ(getType(jpeg.data(), static_cast<int32_t>(jpeg.size()), &type), 0);
    EXPECT_EQ(type, 36);
    // query and getType point into these modules and must not be called after this.
    FreeLibrary(player);
    FreeLibrary(compressor);
}

} // namespace

namespace {

// The query record read through its named fields holds what the raw words hold.
TEST(Probes, QueryRecordFieldsSitAtTheirOffsets) {
    Bytes bmp = Bmp();
    VqpStreamQuery q{};
    // The query refuses a record whose size is not filled in, so this has to precede the call.
    q.size = sizeof q;
    ASSERT_EQ(VqpQueryStream(bmp.data(), static_cast<int32_t>(bmp.size()), &q), 0);
    Record raw;
    // Copying avoids reading the struct through an unrelated type. It takes 64 bytes from q, so
    // VqpStreamQuery must not be smaller than Record.
    std::memcpy(&raw, &q, sizeof raw);
    EXPECT_EQ(q.ready, 1u);
    EXPECT_EQ(q.type, CC("BMP "));
    EXPECT_EQ(static_cast<uint32_t>(raw.words[4]), q.type);
    EXPECT_EQ(raw.words[9], q.width);
    EXPECT_EQ(raw.words[10], q.height);
    EXPECT_EQ(q.width, 33);
    EXPECT_EQ(q.height, 20);
}

} // namespace

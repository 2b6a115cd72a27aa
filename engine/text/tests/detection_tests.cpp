// Format detection: the media probes, the text scan and the position it restores.
#include "pg_rtf_writer.h"
#include "rtf_kit_fixture.h"
#include "vq_exception.h"
#include "vq_file_spec.h"
#include "vq_format_sniff.h"
#include "vq_memory_stream.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The result is the bare format code, so a table can pair bytes with a number. Writing leaves the
// position at the end, hence the seek back to 0 before the scan. An empty vector skips the write,
// because its data pointer may be null, and a stream of no bytes is sniffed.
uint16_t Sniff(const Bytes& bytes) {
    VqMemoryStream stream;
    if (!bytes.empty())
        stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.Seek(0);
    return SniffStreamFormat(stream);
}

TEST(Detection, TextAndRtf) {
    // Cases with a NUL give the length explicitly, since a plain literal would stop there: 10
    // counts the nine characters of the RTF plus the NUL. In "escaped backslash then open" the two
    // backslashes pair up, so the brace after them is real and depth 1 is left at the end, which
    // makes it text (8).
    const struct {
        const char* name;
        std::string bytes;
        uint16_t code;
    } cases[] = {
        {"empty", "", 8},
        {"balanced seven bytes", "{\\rtf1}", 28},
        {"six bytes", "{\\rtf1", 8},
        {"depth 2 at the end", "{\\rtf1{", 8},
        {"an unbalanced brace", "{\\rtf1\\ansi{\\b x}}}", 8},
        {"a NUL at the very end", std::string("{\\rtf1 x}\0", 10), 28},
        {"a NUL at the end of text", std::string("hello\0", 6), 8},
        {"a NUL elsewhere", std::string("he\0llo", 6), 0},
        {"byte 127", "ab\x7f", 0},
        {"a control byte", "ab\x01", 0},
        {"white space", "a\tb\nc\rd\x0b\x0c", 8},
        {"high bytes", "caf\xe9 \x80\xff", 8},
        {"capital word", "{\\RTF1}", 8},
        {"rtf1 later", " {\\rtf1}", 8},
        {"escaped braces", "{\\rtf1 a\\{b\\}}", 28},
        {"escaped backslash then brace", "{\\rtf1 a\\\\}", 28},
        {"escaped backslash then open", "{\\rtf1 a\\\\{}", 8},
        {"plain text", "hello world", 8},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sniff(Of(c.bytes)), c.code) << c.name;
}

Bytes Xrt() {
    return {'V', 'Q', 4, 14, 0, 0, 0, 0, 0xC0 | 22, 0x83, 0x07, 1, 2,
            3,   5,   0, 55, 9, 9, 9, 9, 2,         0,    62,   1, 0xCB};
}

// A 54-byte header with no pixels: the info header's size 40 at offset 14, width 33 at 18, height
// at 22. The height is negative, the form of a bitmap stored top row first, so a probe must read
// it as signed.
Bytes Bmp() {
    Bytes b(54, 0);
    b[0] = 'B';
    b[1] = 'M';
    b[14] = 40;
    b[18] = 33;
    const int32_t h = -20;
    std::memcpy(&b[22], &h, 4);
    return b;
}

TEST(Detection, MediaThroughTheProbes) {
    const struct {
        const char* name;
        Bytes bytes;
        uint16_t code;
    } cases[] = {
        {"media stream", Xrt(), 3},
        {"bitmap", Bmp(), 10},
        {"gif", {'G', 'I', 'F', '8', '9', 'a', 17, 0, 9, 0, 0, 0, 0}, 13},
        {"jpeg",
         {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x06, 'J', 'F', 'I',  'F',  0xFF, 0xC0,
          0x00, 0x11, 8,    0x00, 100,  0x00, 200, 3,   0xFF, 0xDA, 0x00, 0x02},
         12},
        {"wave", {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}, 17},
        {"midi", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, 29},
        {"a wrong stream version", {'V', 'Q', 5, 14, 0, 0, 0, 0, 0xCB}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sniff(c.bytes), c.code) << c.name;
}

// The writer escapes a literal brace; its RTF is still RTF.
TEST_F(RtfKitTest, TheWritersRtfOfABraceIsRtf) {
    // The unmatched brace in the text would leave the depth at 1 if the scan counted it; the
    // backslash before it must keep it out of the count.
    KitRef o = NewObject("a{b");
    const std::string rtf = Write(o);
    ASSERT_NE(rtf.find("a\\{b"), std::string::npos);
    EXPECT_EQ(Sniff(Of(rtf)), 28);
}

TEST(Detection, ThePositionIsRestored) {
    for (const std::string& content :
         {std::string("{\\rtf1 abc}"), std::string("he\0llo", 6), std::string("plain text")}) {
        VqMemoryStream stream;
        stream.Write(content.data(), static_cast<uint32_t>(content.size()));
        // Position 3 is neither the start nor the end, so a sniffer that merely rewinds or stops
        // where its scan ended fails here. The contents are RTF, text with an inner NUL and plain
        // text.
        stream.Seek(3);
        SniffStreamFormat(stream);
        EXPECT_EQ(stream.Tell(), 3u) << content;
    }
}

// A stream whose reads fail after the probes: the failure reaches the caller, and the position
// is back where the caller had it.
class FailingStream : public VqMemoryStream {
public:
    void Read(void* destination, uint32_t count) override {
        if (failReads)
            throw VqStreamException(this, 7);
        VqMemoryStream::Read(destination, count);
    }
    bool failReads = false;
};

TEST(Detection, ThePositionIsRestoredAfterAReadThatRaises) {
    FailingStream stream;
    const std::string text = "some plain text";
    stream.Write(text.data(), static_cast<uint32_t>(text.size()));
    stream.Seek(5);
    // Switched on after the text is written and the position set, so the failure can come from
    // nothing but the sniff itself.
    stream.failReads = true;
    EXPECT_THROW(SniffStreamFormat(stream), VqStreamException);
    EXPECT_EQ(stream.Tell(), 5u);
}

TEST(Detection, Files) {
    char dir[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, dir), 0u);
    const std::string path = std::string(dir) + "sniff_test.rtf";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "{\\rtf1 x}", 9, &written, nullptr);
    // The handle was opened with no sharing, so it must be closed before the sniffer can open the
    // same path.
    CloseHandle(file);
    EXPECT_EQ(SniffFileFormat(VqFileSpec(path.c_str())), 28);
    DeleteFileA(path.c_str());
    EXPECT_THROW(SniffFileFormat(VqFileSpec(path.c_str())), VqFileException);
}

// Larger than one scan block, with the only brace fault past the first block.
TEST(Detection, ScansEveryBlock) {
    std::string big = "{\\rtf1 " + std::string(200000, 'x') + "}";
    EXPECT_EQ(Sniff(Of(big)), 28);
    // Replaces one x far inside the text with a control byte. The code changes from 28 to 0 only
    // if the scan gets as far as offset 150000; a scan of the first block alone would miss it.
    big[150000] = 1;
    EXPECT_EQ(Sniff(Of(big)), 0);
}

} // namespace

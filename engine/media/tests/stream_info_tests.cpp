// Stream information over a scripted player library.
#include "fake_player_library.h"
#include "stream_info.h"
#include "vq_memory_stream.h"

#include <gtest/gtest.h>

namespace {

TEST(StreamInfo, AnEmptyStreamIsNeverQueriedAndStaysPending) {
    // The library is scripted before the info exists, so its call count covers every query the
    // info could make.
    FakePlayerLibrary lib;
    VqMemoryStream stream;
    streamInfo info(&stream);
    EXPECT_FALSE(info.IsValid());
    EXPECT_FALSE(info.HasImage());
    EXPECT_EQ(info.GetFormat(), 0);
    EXPECT_EQ(lib.Count("QueryStream"), 0);
    streamInfo none;
    EXPECT_FALSE(none.IsValid());
}

TEST(StreamInfo, AStreamGrownByteByByteIsAskedUntilItsHeaderIsComplete) {
    FakePlayerLibrary lib;
    // The flags 0x13 are 0x10, 0x02 and 0x01 together: three bits set, and three of the kinds
    // asked for below answer yes while MIDI answers no.
    const std::string bytes = FakePlayerLibrary::Stream(0x13, 320, 200, 4);
    VqMemoryStream stream;
    streamInfo info(&stream);
    for (size_t n = 1; n <= bytes.size(); ++n) {
        // Seeking to the end makes each write an append, whatever position the last query left
        // behind.
        stream.Seek(stream.Length());
        stream.Write(bytes.data() + n - 1, 1);
        // The header is complete with its ninth byte: at n = 8 each answer is still no, at n = 9
        // they turn together.
        const bool known = n >= 9;
        EXPECT_EQ(info.IsValid(), known) << n;
        EXPECT_EQ(info.HasImage(), known) << n;
        EXPECT_EQ(info.HasSound(), known) << n;
        EXPECT_FALSE(info.HasMidi()) << n;
        EXPECT_EQ(info.HasFlag10(), known) << n;
    }
    // Once known, the answers are kept until a reset.
    const int queries = lib.Count("QueryStream");
    int32_t width = 0, height = 0;
    info.GetSize(width, height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 200);
    EXPECT_EQ(info.GetFormat(), 3);
    EXPECT_EQ(info.GetReadyWord(), 1u);
    EXPECT_EQ(lib.Count("QueryStream"), queries);
    // The getters above cost no further query. A reset drops the kept answers, so the next
    // question costs exactly one.
    info.Reset();
    EXPECT_TRUE(info.IsValid());
    EXPECT_EQ(lib.Count("QueryStream"), queries + 1);
}

TEST(StreamInfo, FormatCodesOfTheFourTypes) {
    // The real query: a BMP file header is 'BMP '.
    const uint8_t bmp[] = {'B', 'M', 62, 0, 0, 0, 0, 0,  0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 1, 0, 0,
                           0,   1,   0,  0, 0, 1, 0, 24, 0, 0, 0,  0, 0, 4, 0,  0, 0, 0, 0, 0, 0,
                           0,   0,   0,  0, 0, 0, 0, 0,  0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0};
    VqMemoryStream stream;
    stream.Write(bmp, sizeof bmp);
    streamInfo info(&stream);
    EXPECT_TRUE(info.IsValid());
    EXPECT_EQ(info.GetFormat(), 10);
    // Eleven bytes that match no known type give format 0, the same answer as an empty stream.
    VqMemoryStream text;
    text.Write("plain words", 11);
    streamInfo other(&text);
    EXPECT_FALSE(other.IsValid());
    EXPECT_EQ(other.GetFormat(), 0);
}

} // namespace

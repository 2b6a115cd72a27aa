/*
 * Checks how VqFileSpec keeps a path and copies it into a caller's buffer. Paths around and above
 * the 259 characters it keeps are read back through buffers of different sizes, and null paths,
 * null buffers and zero sizes are tried separately.
 */
#include "vq_file_spec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(VqFileSpec, PathsAreCutToTheBuffer) {
    struct Case {
        std::string path;
        size_t bufferSize;
        // 1 when the kept text and its ending zero fit, otherwise 0. The 259 kept characters need
        // 260 bytes, so 260 gives 1 and 259 gives 0.
        int whole;
        std::string expected;
    };
    const std::string longPath = "c:\\" + std::string(297, 'p'); // 300 characters
    const Case cases[] = {
        {longPath, 300, 1, longPath.substr(0, 259)}, // kept: 259 characters
        {longPath, 260, 1, longPath.substr(0, 259)},
        {longPath, 259, 0, longPath.substr(0, 258)},
        {longPath, 10, 0, longPath.substr(0, 9)},
        {"c:\\folder\\file.txt", 10, 0, "c:\\folder"},
        {"c:\\a.txt", 10, 1, "c:\\a.txt"},
        {"c:\\ab.txtx", 10, 0, "c:\\ab.txt"}, // 10 characters into 10 bytes
        {"c:\\ab.txt", 10, 1, "c:\\ab.txt"},  // 9 characters fit
        {"", 1, 1, ""},
        {"x", 1, 0, ""},
    };
    for (const Case& c : cases) {
        VqFileSpec spec;
        spec.SetPath(c.path.c_str());
        EXPECT_EQ(std::strlen(spec.Path()), std::min<size_t>(c.path.size(), 259));
        // The four extra characters catch a write past the size passed to GetPath.
        std::string buffer(c.bufferSize + 4, '#');
        EXPECT_EQ(spec.GetPath(buffer.data(), c.bufferSize), c.whole) << c.path;
        EXPECT_EQ(std::string(buffer.c_str()), c.expected) << c.path;
        EXPECT_EQ(buffer[c.bufferSize], '#') << "wrote past the buffer: " << c.path;
    }
}

TEST(VqFileSpec, NullPathAndNullBuffer) {
    VqFileSpec spec("c:\\x");
    spec.SetPath(nullptr);
    EXPECT_STREQ(spec.Path(), "");
    EXPECT_EQ(spec.GetPath(nullptr, 10), 0);
    char one = '#';
    EXPECT_EQ(spec.GetPath(&one, 0), 0);
    EXPECT_EQ(one, '#');
}

} // namespace

// The description format: every payload form that is built, and every error case.
#include "rdb_db_writer.h"
#include "rdb_description.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using Bytes = std::vector<uint8_t>;

// The lambda keeps its own copy of the map, so the reader may outlive the argument. A path not in
// the map reads as a file that cannot be read.
RdbFileReader fakeFiles(std::map<std::string, Bytes> files) {
    return [files](const std::string& path) -> std::optional<Bytes> {
        auto it = files.find(path);
        if (it == files.end()) {
            return std::nullopt;
        }
        return it->second;
    };
}

TEST(Description, ParsesItemsRulesAndPayloads) {
    // A 14-byte file header, a 40-byte info header and 4 bytes of pixels. The item must hold 44
    // bytes, since the file header is not stored.
    Bytes bmp(14 + 40 + 4, 7);
    bmp[0] = 'B';
    bmp[1] = 'M';
    const char* text = "# a comment\n"
                       "target 5 7\n"
                       "string 100 \"Hi\\t\\x41\\\"\" # trailing\n"
                       "string 101\n"
                       "rule 0 0 0 \"Default\"\n"
                       "rule 5 7 2 hex \"0A 1b\"\n"
                       "value 1 words 2 258 0x10\n"
                       "accel 10 accels 9 65 100 ; 1 116 101\n"
                       "gif 3 file \"pic.gif\"\n"
                       "bitmap 4 bmp \"/abs/x.bmp\"\n";
    // The reader knows the gif only as "dir/pic.gif", so the relative name must be joined to the
    // description's folder, while the absolute path must arrive unchanged.
    auto d = parseDescription(text, "dir/desc.txt",
                              fakeFiles({{"dir/pic.gif", Bytes{1, 2, 3}}, {"/abs/x.bmp", bmp}}));
    ASSERT_TRUE(d.target);
    EXPECT_EQ(*d.target, (std::vector<uint32_t>{5, 7}));
    ASSERT_EQ(d.items.size(), 6u);
    EXPECT_EQ(d.items[0].classId, 31u);
    EXPECT_TRUE(d.items[0].holdsData);
    EXPECT_EQ(d.items[0].data, (Bytes{'H', 'i', '\t', 'A', '"', 0}));
    ASSERT_EQ(d.items[1].rules.size(), 2u);
    EXPECT_FALSE(d.items[1].holdsData);
    EXPECT_EQ(d.items[1].rules[1].t3, 2u);
    EXPECT_EQ(d.items[1].rules[1].data, (Bytes{0x0A, 0x1B}));
    EXPECT_EQ(d.items[2].classId, 41u);
    // The leading 2 is the number of values and is not stored; 258 is 0x0102, so its little-endian
    // bytes are 2, 1, 0, 0.
    EXPECT_EQ(d.items[2].data, (Bytes{2, 1, 0, 0, 0x10, 0, 0, 0}));
    // Here the count is stored, in four bytes, followed by three 16-bit numbers for each
    // accelerator.
    EXPECT_EQ(d.items[3].data, (Bytes{2, 0, 0, 0, 9, 0, 65, 0, 100, 0, 1, 0, 116, 0, 101, 0}));
    EXPECT_EQ(d.items[4].data, (Bytes{1, 2, 3}));
    EXPECT_EQ(d.items[5].data.size(), 44u);
}

TEST(Description, ErrorsNameTheirLine) {
    struct Case {
        const char* text;
        const char* where;
    } cases[] = {
        {"string 1 \"a\"\nstring 1 \"b\"\n", "d.txt:2:"},
        {"\n\nstring 0 \"a\"\n", "d.txt:3:"},
        {"sound 1 \"a\"\n", "d.txt:1:"},
        {"string 1 blob \"a\"\n", "d.txt:1:"},
        {"gif 1 file \"missing\"\n", "d.txt:1:"},
        {"string 1\nstring 2 \"b\"\n", "d.txt:1:"},
        {"string 1\n", "d.txt:1:"},
        {"target 1 2\ntarget 3 4\n", "d.txt:2:"},
        {"rule 0 0 0 \"x\"\n", "d.txt:1:"},
        {"accel 1 accels 1 2\n", "d.txt:1:"},
        {"value 1 words 3 1 2\n", "d.txt:1:"},
        {"string 1 \"open\n", "d.txt:1:"},
        {"bitmap 1 bmp \"small\"\n", "d.txt:1:"},
        {"string 1 res \"x.res\" 6 1\n", "d.txt:1:"},
        {"menu 1 menu\n", "d.txt:1:"},
    };
    // The "small" file starts with BM but is only 3 bytes long. An accepted text is recorded
    // without ending the loop, so the remaining cases still run.
    for (const auto& c : cases) {
        try {
            parseDescription(c.text, "d.txt", fakeFiles({{"small", Bytes{'B', 'M', 0}}}));
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const RdbDescriptionError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.where, 0), 0u) << e.what();
        }
    }
}

TEST(Description, KitErrorCodesPrintAsCharactersOrNumbers) {
    // The bytes 7E 63 70 73 are all printable. In 0x41420043 the third byte is zero, so that code
    // stays a number.
    EXPECT_EQ(rdbErrorCodeText(0x7E637073), "'~cps'");
    EXPECT_EQ(rdbErrorCodeText(12), "12");
    EXPECT_EQ(rdbErrorCodeText(-84), "-84");
    EXPECT_EQ(rdbErrorCodeText(0x41420043), std::to_string(0x41420043));
}

} // namespace

// The builder's res and menu payload forms: .res entries found by ordinal and by name, every
// malformed .res refused, and menus that decode back to the lines they came from.
#include "rdb_description.h"
#include "rdb_menu_stream.h"
#include "rdb_res_file.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low 16 bits of v, low byte first; higher bits are dropped.
void put16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A type or name as the resource compiler stores it: a number, or a name in UTF-16.
struct Id {
    // Used only while name is empty; putId ignores it otherwise.
    uint16_t ordinal = 0;
    std::string name;
};

// Writes a number as the 0xFFFF marker plus the ordinal, four bytes in all, and a name as one
// 16-bit unit per character plus a zero unit. Ordinal 10 becomes FF FF 0A 00.
void putId(Bytes& b, const Id& id) {
    if (id.name.empty()) {
        put16(b, 0xFFFF);
        put16(b, id.ordinal);
        return;
    }
    for (char c : id.name) {
        // The cast keeps a negative char from sign-extending into the high byte.
        put16(b, uint8_t(c));
    }
    put16(b, 0);
}

// Appends one entry: data size, header size, type, name, 16 zero bytes, then the data. It expects
// b to end on a 4-byte boundary and leaves it on one, so calls can be chained.
void entry(Bytes& b, const Id& type, const Id& name, const Bytes& data) {
    Bytes header;
    putId(header, type);
    putId(header, name);
    // The two size fields before this header take 8 bytes, so aligning the header alone also
    // aligns it within the file.
    while (header.size() % 4 != 0) {
        header.push_back(0);
    }
    header.insert(header.end(), 16, 0); // versions, flags, language
    put32(b, uint32_t(data.size()));
    // The header size counts the two size fields themselves. With ordinal type and name it is 8 +
    // 4 + 4 + 16 = 32. The data size leaves out the padding added below.
    put32(b, uint32_t(8 + header.size()));
    b.insert(b.end(), header.begin(), header.end());
    b.insert(b.end(), data.begin(), data.end());
    while (b.size() % 4 != 0) {
        b.push_back(0);
    }
}

// The entries start at offsets 0, 32, 68, 120 and 168, and the file is 204 bytes long. The
// malformed cases patch bytes by these offsets, so changing the first two entries means changing
// those cases too.
Bytes resFile() {
    Bytes b;
    entry(b, {0, ""}, {0, ""}, {});
    entry(b, {10, ""}, {7, ""}, {1, 2, 3});
    entry(b, {0, "VALUERES"}, {1, ""}, {2, 1, 0, 0});
    entry(b, {5, ""}, {0, "ABOUT"}, {9, 8, 7, 6, 5});
    entry(b, {10, ""}, {7, ""}, {0xEE}); // a second language: the first one is taken
    return b;
}

RdbResName ord(uint16_t v) {
    return {true, v, ""};
}
RdbResName named(const char* s) {
    return {false, 0, s};
}

TEST(ResFile, FindsByOrdinalAndByNameInAnyCase) {
    Bytes file = resFile();
    EXPECT_EQ(rdbFindResource(file, ord(10), ord(7)), (Bytes{1, 2, 3}));
    EXPECT_EQ(rdbFindResource(file, named("valueres"), ord(1)), (Bytes{2, 1, 0, 0}));
    EXPECT_EQ(rdbFindResource(file, ord(5), named("About")), (Bytes{9, 8, 7, 6, 5}));
    EXPECT_THROW(rdbFindResource(file, ord(10), ord(8)), RdbResFileError);
    // A prefix of a stored name must not match; the whole name has to.
    EXPECT_THROW(rdbFindResource(file, named("VALUE"), ord(1)), RdbResFileError);
    EXPECT_THROW(rdbFindResource(file, ord(5), ord(1)), RdbResFileError) << "name vs ordinal";

    Bytes unpadded = resFile();
    entry(unpadded, {3, ""}, {4, ""}, {5});
    // One data byte is followed by three of padding. Cutting them off shows that the last entry
    // may end right after its data.
    unpadded.resize(unpadded.size() - 3);
    EXPECT_EQ(rdbFindResource(unpadded, ord(3), ord(4)), (Bytes{5}));
}

TEST(ResFile, MalformedFilesAreRefused) {
    Bytes good = resFile();
    // Every cut that does not fall between entries leaves an entry short.
    std::vector<size_t> boundaries;
    for (size_t at = 0; at < good.size();) {
        boundaries.push_back(at);
        // Only the low two bytes of each size are read, which is enough for the small entries
        // built here.
        uint32_t data = good[at] | good[at + 1] << 8, header = good[at + 4] | good[at + 5] << 8;
        // Rounds up to the next entry: a header of 32 and 3 data bytes give 35, so the step is 36.
        at += (header + data + 3) & ~3u;
    }
    for (size_t cut = 0; cut < good.size(); ++cut) {
        Bytes part(good.begin(), good.begin() + cut);
        bool between = std::find(boundaries.begin(), boundaries.end(), cut) != boundaries.end();
        // The last entry's single data byte is at offset 200, so cuts of 201 to 203 keep it and
        // lose only padding.
        bool lastDataOnly = cut > good.size() - 4; // only the last entry's padding is gone
        // Offset 0 is a boundary too, but an empty file lacks the leading empty entry and must
        // still be refused.
        if (cut == 0 || (!between && !lastDataOnly)) {
            EXPECT_THROW(rdbFindResource(part, ord(99), ord(99)), RdbResFileError) << cut;
        }
    }
    // Each case overwrites four bytes: offset 0 is the first entry's data size, 32 and 36 are the
    // second entry's data and header sizes. A header size of 14 covers the size fields, the type
    // and just two bytes of the name.
    struct Case {
        const char* what;
        size_t at;
        Bytes bytes;
    } cases[] = {
        {"first entry not empty", 0, {4, 0, 0, 0}},
        {"header size past the file", 36, {0xFF, 0xFF, 0, 0}},
        {"data size past the file", 32, {0xFF, 0xFF, 0, 0}},
        {"header below its fields", 36, {12, 0, 0, 0}},
        {"name without terminator", 36, {8 + 4 + 2, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        Bytes bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + long(c.at));
        EXPECT_THROW(rdbFindResource(bad, ord(10), ord(7)), RdbResFileError) << c.what;
    }
}

// Serves a single path, matched exactly, and reports others as absent. The lambda holds its own
// copies, so it can outlive the arguments.
RdbFileReader oneFile(const std::string& path, Bytes bytes) {
    return [path, bytes](const std::string& p) -> std::optional<Bytes> {
        if (p != path) {
            return std::nullopt;
        }
        return bytes;
    };
}

TEST(PayloadForms, ResPayloadsTakeOneResource) {
    // The description lies in dir, so its "t.res" is asked for as "dir/t.res". The rule line adds
    // to the dialog before it, which is why four lines give three items.
    auto d = parseDescription("gif 1 res \"t.res\" 10 7\n"
                              "value 2 res \"t.res\" \"VALUERES\" 1\n"
                              "dialog 3\n"
                              "rule 0 0 0 res \"t.res\" 5 \"about\"\n",
                              "dir/d.txt", oneFile("dir/t.res", resFile()));
    ASSERT_EQ(d.items.size(), 3u);
    EXPECT_EQ(d.items[0].data, (Bytes{1, 2, 3}));
    EXPECT_EQ(d.items[1].data, (Bytes{2, 1, 0, 0}));
    EXPECT_EQ(d.items[2].rules.at(0).data, (Bytes{9, 8, 7, 6, 5}));

    Bytes broken = resFile();
    // Gives the first entry, which must be empty, a data size of 1.
    broken[0] = 1;
    // In order: no such resource, an ordinal above 16 bits, a missing name, and a file the reader
    // does not have.
    const char* errors[] = {"gif 1 res \"t.res\" 10 8\n", "gif 1 res \"t.res\" 70000 7\n",
                            "gif 1 res \"t.res\" 10\n", "gif 1 res \"u.res\" 10 7\n"};
    for (const char* text : errors) {
        EXPECT_THROW(parseDescription(text, "dir/d.txt", oneFile("dir/t.res", resFile())),
                     RdbDescriptionError)
            << text;
    }
    try {
        parseDescription("\ngif 1 res \"t.res\" 10 7\n", "dir/d.txt", oneFile("dir/t.res", broken));
        ADD_FAILURE() << "a malformed .res was taken";
    } catch (const RdbDescriptionError& e) {
        // rfind with position 0 tests for a prefix, leaving the rest of the message free.
        EXPECT_EQ(std::string(e.what()).rfind("dir/d.txt:2: malformed .res", 0), 0u) << e.what();
    }
}

TEST(PayloadForms, MenuLinesDecodeBackToTheirTree) {
    auto d = parseDescription("menu 5 menu\n"
                              "  popup \"File\"\n"
                              "    item 100 \"Open\"\n"
                              "    separator\n"
                              "    popup \"Recent\"\n"
                              "      item 110 \"a.txt\" 8  # checked\n"
                              "    end\n"
                              "  end\n"
                              "\n"
                              "  item 102 \"Help\"\n"
                              "end\n"
                              "string 6 \"after\"\n",
                              "d.txt", oneFile("", {}));
    ASSERT_EQ(d.items.size(), 2u);
    // The string after the menu shows that the last "end" closed it and normal parsing resumed.
    EXPECT_EQ(d.items[1].data, (Bytes{'a', 'f', 't', 'e', 'r', 0}));
    auto bar = decodeMenuStream(d.items[0].data);
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->entries.size(), 2u);
    const RdbMenuEntry& file = bar->entries[0];
    EXPECT_TRUE(file.popup);
    EXPECT_EQ(file.text, "File");
    ASSERT_NE(file.submenu, nullptr);
    ASSERT_EQ(file.submenu->entries.size(), 3u);
    EXPECT_EQ(file.submenu->entries[0].id, 100u);
    EXPECT_EQ(file.submenu->entries[1].flags, kMenuFlagSeparator);
    const RdbMenuEntry& recent = file.submenu->entries[2];
    ASSERT_NE(recent.submenu, nullptr);
    ASSERT_EQ(recent.submenu->entries.size(), 1u);
    EXPECT_EQ(recent.submenu->entries[0].id, 110u);
    EXPECT_EQ(recent.submenu->entries[0].flags, 8u);
    EXPECT_EQ(recent.submenu->entries[0].text, "a.txt");
    EXPECT_FALSE(bar->entries[1].popup);
    EXPECT_EQ(bar->entries[1].text, "Help");
    // The bar itself counts as a level: bar, File, Recent.
    EXPECT_EQ(menuDepth(*bar), 3);
}

TEST(PayloadForms, MenuErrorsNameTheirLine) {
    std::string deep = "menu 1 menu\n";
    for (int i = 0; i < kMaxMenuDepth; ++i) {
        deep += "popup \"p\"\n";
    }
    struct Case {
        std::string text;
        const char* where;
    } cases[] = {
        {"string 9 \"x\"\nmenu 1 menu\npopup \"a\"\nend\n", "d.txt:2:"},
        {"menu 1 menu\nitem 1 \"a\"\nstring 2 \"b\"\nend\n", "d.txt:3:"},
        {"menu 1 menu\nitem 1 \"a\" 16\nend\n", "d.txt:2:"},
        {"menu 1 menu\nitem \"a\"\nend\n", "d.txt:2:"},
        {"menu 1 menu\npopup File\nend\nend\n", "d.txt:2:"},
        {"menu 1 menu\nseparator 3\nend\n", "d.txt:2:"},
        {"menu 1 menu\nitem 1 \"" + std::string(70000, 'x') + "\"\nend\n", "d.txt:2:"},
        {deep, "d.txt:33:"},
        {"menu 1 menu extra\nend\n", "d.txt:1:"},
    };
    for (const auto& c : cases) {
        try {
            parseDescription(c.text, "d.txt", oneFile("", {}));
            // The text is cut short because one case holds 70000 characters.
            ADD_FAILURE() << "accepted: " << c.text.substr(0, 60);
        } catch (const RdbDescriptionError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.where, 0), 0u) << e.what();
        }
    }
}

} // namespace

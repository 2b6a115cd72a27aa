// The RTF writer's output, byte for byte, and the writer-then-reader round trip.
#include "pg_rtf_reader.h"
#include "pg_rtf_writer.h"
#include "rtf_kit_fixture.h"
#include "vq_memory_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using RtfWriter = RtfKitTest;

// Header, font table and colour table of a new object with the default font and white page.
const std::string kHead = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0\\fprq2 Times New "
                          "Roman;}}{\\colortbl\\red255\\green255\\blue255;";

// Cuts off the header and both tables, so a test can state just what follows. The colour table
// holds no inner groups, so the first closing brace after its start ends it. The document's own
// closing brace stays in the result. Without a colour table both searches give npos, npos + 1
// wraps to 0, and the whole text is returned.
std::string Body(const std::string& rtf) {
    const size_t at = rtf.find("{\\colortbl");
    return rtf.substr(rtf.find('}', at) + 1);
}

// A style record with a single entry filled in. It has an effect only together with EntryMask for
// the same entry, which selects what is applied.
KitStyle Entry(int entry, uint16_t value = 1) {
    KitStyle s = ZeroStyle();
    s.styles[entry] = value;
    return s;
}

// All bits of one entry are set and the rest is left as in the zero record, so applying it leaves
// other formatting alone.
KitStyle EntryMask(int entry) {
    KitStyle m = ZeroStyle();
    m.styles[entry] = 0xFFFF;
    return m;
}

TEST_F(RtfWriter, EmptyTextWritesTheTablesOnly) {
    // Of the two braces, the first closes the colour table that kHead leaves open and the second
    // closes the document.
    EXPECT_EQ(Write(NewObject()), kHead + "}}");
}

TEST_F(RtfWriter, GoldenBodies) {
    // Each row names itself for the failure message, gives the text, a function that formats it,
    // and the expected output after the tables. The functions are lambdas without captures, so
    // they convert to plain function pointers and get the fixture as an argument.
    const struct {
        const char* name;
        const char* text;
        void (*format)(RtfWriter& t, KitRef o);
        const char* body;
    } cases[] = {
        {"bold then plain", "ab",
         [](RtfWriter& t, KitRef o) { t.SetStyle(o, 0, 1, Entry(0), EntryMask(0)); },
         "\\b\\cb0\\vqct\\fs24 a\\b0 b}"},
        {"superscript at the end", "ab",
         [](RtfWriter& t, KitRef o) { t.SetStyle(o, 1, 2, Entry(12), EntryMask(12)); },
         "\\cb0\\vqct\\fs24 a{\\super b}}"},
        {"superscript in the middle", "abc",
         [](RtfWriter& t, KitRef o) {
             // Bold covers "ab" and the subscript only "b". The subscript has to open a group
             // inside the bold stretch, and \b0 may come only after that group has closed.
             t.SetStyle(o, 0, 2, Entry(0), EntryMask(0));
             t.SetStyle(o, 1, 2, Entry(13), EntryMask(13));
         },
         "\\b\\cb0\\vqct\\fs24 a{\\sub b}\\b0 c}"},
        {"escaped characters", "a{b}c\\d\xE9\te\r", [](RtfWriter&, KitRef) {},
         "\\cb0\\vqct\\fs24 a\\{b\\}c\\\\d\\'e9\\tab e\\par}"},
        {"half points", "a",
         [](RtfWriter& t, KitRef o) {
             KitStyle s = ZeroStyle(), m = ZeroStyle();
             // The size is a 16.16 fixed-point number: A8000 is 10.5 points. \fs counts half
             // points, so 21 is expected.
             s.pointSize = 0xA8000;
             m.pointSize = -1;
             t.SetStyle(o, 0, 1, s, m);
         },
         "\\cb0\\vqct\\fs21 a}"},
        {"word underline", "ab",
         [](RtfWriter& t, KitRef o) { t.SetStyle(o, 0, 1, Entry(8), EntryMask(8)); },
         "\\ulw\\cb0\\vqct\\fs24 a\\ulnone b}"},
        {"kit styles of the system's own words", "ab",
         [](RtfWriter& t, KitRef o) {
             t.SetStyle(o, 0, 1, Entry(18), EntryMask(18));
             // This entry is given FFFF instead of 1, and is expected to come out as \scaps.
             t.SetStyle(o, 1, 2, Entry(17, 0xFFFF), EntryMask(17));
         },
         "\\vqcsover\\cb0\\vqct\\fs24 a\\scaps\\vqcsover0 b}"},
    };
    for (const auto& c : cases) {
        KitRef o = NewObject(c.text);
        c.format(*this, o);
        EXPECT_EQ(Body(Write(o)), c.body) << c.name;
    }
}

TEST_F(RtfWriter, TransparentBackgroundIsWhitesIndexThenCt) {
    KitRef o = NewObject("ab");
    color_value red;
    // Colours here keep red in the lowest byte, so 0000FF is pure red and 00FF00 further down is
    // pure green.
    pgOSToPgColor(0x0000FF, &red);
    pgSetPageColor(o, &red);
    KitStyle s = ZeroStyle(), m = ZeroStyle();
    pgOSToPgColor(0x00FF00, &s.foreColor);
    // Filling the mask's colour with ones selects the text colour alone; the background stays as
    // it was.
    std::memset(&m.foreColor, 0xFF, sizeof m.foreColor);
    SetStyle(o, 1, 2, s, m);
    const std::string rtf = Write(o);
    // The page colour comes first as index 0 and white follows as index 1. The green used by the
    // text is index 4, behind the two dark entries.
    EXPECT_NE(rtf.find("{\\colortbl\\red255\\green0\\blue0;\\red255\\green255\\blue255;"
                       "\\red0\\green0\\blue0;\\red1\\green1\\blue1;\\red0\\green255\\blue0;}"),
              std::string::npos)
        << rtf;
    // \cb1 refers to white, not to the red page at index 0, and \cf4 to the green of the second
    // character.
    EXPECT_EQ(Body(rtf), "\\cb1\\vqct\\fs24 a\\cf4 b}");
}

// The reader starts from no background and 12 points: a first run holding what a zero record
// holds there (a black background, a size of 0) still states it, also around a group.
TEST_F(RtfWriter, AFirstRunStatesItsBackgroundAndSize) {
    // Each row combines a background, a size in 16.16 fixed point (12 << 16 is 12 points) and, in
    // the last two, a raised or lowered first character that makes the text open with a group.
    const struct {
        const char* name;
        uint32_t back;
        int32_t size;
        int groupEntry; // a superscript or subscript entry over the first character, or -1
    } cases[] = {
        {"black background", 0x000000, 12 << 16, -1},
        {"size 0", kPgRtfNoColor, 0, -1},
        {"black background, size 0", 0x000000, 0, -1},
        {"black background after a superscript", 0x000000, 12 << 16, 12},
        {"size 0 after a subscript", kPgRtfNoColor, 0, 13},
    };
    for (const auto& c : cases) {
        KitRef o = NewObject("abc");
        KitStyle s = ZeroStyle(), m = ZeroStyle();
        pgOSToPgColor(c.back, &s.backColor);
        std::memset(&m.backColor, 0xFF, sizeof m.backColor);
        s.pointSize = c.size;
        m.pointSize = -1;
        SetStyle(o, 0, 3, s, m);
        // Applied after the colour and size, over the first character only, so the group closes
        // while the same background and size go on behind it.
        if (c.groupEntry >= 0)
            SetStyle(o, 0, 1, Entry(c.groupEntry, 3), EntryMask(c.groupEntry));
        const std::string rtf = Write(o);
        KitRef back = NewObject();
        // A failed read would make the comparison of runs meaningless, so it ends the test here
        // and shows the RTF.
        ASSERT_EQ(Read(back, rtf), 0) << c.name << ": " << rtf;
        // The runs of both objects are compared instead of the bytes, because what counts is that
        // the reader arrives at the same formatting.
        EXPECT_EQ(KitRuns(back), KitRuns(o)) << c.name << ": " << rtf;
    }
}

TEST_F(RtfWriter, Hyperlinks) {
    KitRef o = NewObject("ab cd");
    PgRtfHyperlink text;
    // This link has printable data and no colours, so a text data group is all that is expected
    // inside its own group.
    text.kind = 5;
    text.data1 = "abc";
    text.start = 0;
    text.end = 2;
    bridge.AddLink(o, text);
    PgRtfHyperlink binary;
    binary.kind = 3;
    // The length is given because the bytes are data, not a word. Since they are not printable,
    // they are expected in hexadecimal, as 01ff.
    binary.data1 = std::string("\x01\xff", 2);
    binary.data2 = "desc";
    binary.color = 0x0000FF;
    binary.hasColor = true;
    // Red is the lowest byte: 112233 splits into red 33, green 22 and blue 11, written in decimal
    // as 51, 34 and 17.
    binary.visitedColor = 0x112233;
    binary.hasVisitedColor = true;
    // The ranges 0 to 2 and 3 to 5 leave the space at offset 2 between them, so it has to appear
    // outside both groups.
    binary.start = 3;
    binary.end = 5;
    bridge.AddLink(o, binary);
    EXPECT_EQ(Body(Write(o)), "\\cb0\\vqct\\fs24{\\vqlink5 ab{\\*\\vqlinkinfotxt abc}} "
                              "{\\vqlink3 cd{\\*\\vqlinkinfobin 01ff}{\\*\\vqlinkdesctxt desc}"
                              "\\vqlinkcred255\\vqlinkcgreen0\\vqlinkcblue0"
                              "\\vqlinkvred51\\vqlinkvgreen34\\vqlinkvblue17}}");
}

TEST_F(RtfWriter, FontNamesThatWouldBreakTheTableAreCleaned) {
    KitRef o = NewObject("a");
    // The literal is split because a hexadecimal escape takes every hex digit that follows it, and
    // all of "Face" would be read as part of \x01.
    SetFont(o, 0, 1,
            "Bad}{;\\\x01"
            "Face");
    const std::string rtf = Write(o);
    // Braces, semicolon, backslash and the control byte have a meaning in the table or cannot
    // stand in it. What remains of the name is "BadFace".
    EXPECT_NE(rtf.find("{\\f1\\fswiss\\fcharset0\\fprq2 BadFace;}"), std::string::npos) << rtf;
    KitRef back = NewObject();
    // Reading the output back shows that the table still closes where it should, so no piece of
    // the name leaks into the text.
    EXPECT_EQ(Read(back, rtf), 0);
    EXPECT_EQ(KitText(back), "a");
}

TEST_F(RtfWriter, TheSystemLookupDescribesLiberationSans) {
    KitRef o = NewObject("a");
    SetFont(o, 0, 1, "Liberation Sans");
    // Passes the lookup that asks the system in place of the fixture's default. The expected
    // family and pitch therefore need Liberation Sans to be installed.
    const std::string rtf = Write(o, PgRtfLookupScreenFont);
    EXPECT_NE(rtf.find("{\\f1\\fswiss\\fcharset0\\fprq2 Liberation Sans;}"), std::string::npos)
        << rtf;
    PgRtfFontEnumInfo unknown;
    std::strcpy(unknown.name, "No Such Face Anywhere");
    // A face the system does not have is reported by a false result and not by an exception.
    EXPECT_FALSE(PgRtfLookupScreenFont(unknown));
}

TEST_F(RtfWriter, ProgressEndsWithTheTotal) {
    KitRef o = NewObject("some text");
    // Keeps each call's byte count and final flag in order, so the last call can be looked at by
    // itself.
    struct Calls {
        std::vector<std::pair<uint32_t, int>> calls;
    } calls;
    // Built by hand rather than through Write, because the callback has to be set before the
    // writing starts.
    PgRtfWriter writer(new PgRtfKitText(o, &bridge), std::nullopt, FixedFontLookup);
    writer.SetProgressCallback(
        [](void* user, intptr_t, uint32_t written, int final) {
            static_cast<Calls*>(user)->calls.emplace_back(written, final);
        },
        &calls);
    VqMemoryStream stream;
    writer.Write(stream);
    // Calling back() on an empty vector is undefined, so the test stops here if no call was made.
    ASSERT_FALSE(calls.calls.empty());
    // The last call carries the final flag 1 and a count equal to the length of the finished
    // stream.
    EXPECT_EQ(calls.calls.back(), std::make_pair(stream.Length(), 1));
}

TEST_F(RtfWriter, ARangeWritesOnlyItsText) {
    KitRef o = NewObject("hello world");
    // The range counts characters and leaves out its end: "hello " takes 0 to 6, so 6 to 11 is
    // "world".
    PgRtfWriter writer(new PgRtfKitText(o, &bridge), select_pair{6, 11}, FixedFontLookup);
    VqMemoryStream stream;
    writer.Write(stream);
    const std::string rtf(reinterpret_cast<const char*>(stream.Data()), stream.Length());
    EXPECT_EQ(Body(rtf), "\\cb0\\vqct\\fs24 world}");
}

// A text with every style entry the words carry, colours, faces, sizes, paragraph fields and
// links comes back from its own RTF with the same text, runs, paragraph records and links.
TEST_F(RtfWriter, RoundTrip) {
    const std::string text = "plain bold ital under double dotted out cond ext hidden strike "
                             "caps low small over box rel imp up down\rcentred 1.5\rexact\r"
                             "link here and there \xE9{}\\\tend";
    KitRef o = NewObject(text);
    // One entry for each word from "bold" to "down", in the order of the words. Changing the text
    // or this list alone would shift all later pairs.
    const int entries[] = {0, 1, 2, 7, 9, 3, 5, 6, 10, 11, 15, 16, 17, 18, 19, 20, 21, 12, 13};
    // Starts behind "plain " so that the first word keeps its default style.
    int32_t at = 6;
    for (int entry : entries) {
        // A word ends at a space or a return. The return is needed for the last word, "down",
        // which would otherwise run on into the next paragraph.
        const int32_t end =
            static_cast<int32_t>(text.find_first_of(" \r", static_cast<size_t>(at)));
        SetStyle(o, at, end,
                 Entry(entry, entry == 17                  ? 0xFFFF
                              : entry >= 12 && entry <= 13 ? 3
                                                           : 1),
                 EntryMask(entry));
        at = end + 1;
    }
    // These ranges, and those for size and colour below, deliberately ignore the word limits. The
    // face change at 20 falls inside "under", so runs differ in several properties at once.
    SetFont(o, 6, 20, "Arial");
    SetFont(o, 25, 40, "Courier New");
    KitStyle s = ZeroStyle(), m = ZeroStyle();
    s.pointSize = 0xA8000;
    m.pointSize = -1;
    SetStyle(o, 10, 30, s, m);
    // Cleared before reuse, so that the size set above is not applied a second time along with the
    // colours.
    s = ZeroStyle();
    m = ZeroStyle();
    pgOSToPgColor(0x123456, &s.foreColor);
    pgOSToPgColor(0xFFFFFF, &s.backColor);
    std::memset(&m.foreColor, 0xFF, sizeof m.foreColor);
    std::memset(&m.backColor, 0xFF, sizeof m.backColor);
    SetStyle(o, 3, 12, s, m);
    const int32_t centred = static_cast<int32_t>(text.find("centred"));
    const int32_t exact = static_cast<int32_t>(text.find("exact"));
    KitPar p = ZeroPar(), pm = ZeroPar();
    p.justification = 1;
    // 18000 is 1.5 in 16.16 fixed point, matching the paragraph's words.
    p.spacing = 0x18000;
    pm.justification = -1;
    pm.spacing = -1;
    SetPar(o, centred, centred + 1, p, pm);
    // Both records start afresh, or the third paragraph would also be given the spacing of the
    // second.
    p = ZeroPar();
    pm = ZeroPar();
    p.justification = 2;
    p.lineHeight = 20;
    pm.justification = -1;
    pm.lineHeight = -1;
    SetPar(o, exact, exact + 1, p, pm);
    const int32_t here = static_cast<int32_t>(text.find("here"));
    const int32_t there = static_cast<int32_t>(text.find("there"));
    PgRtfHyperlink a;
    a.kind = 1;
    a.data1 = "http://example.org/";
    // Holds a zero byte at its start, so it survives only if the data is handled by length and not
    // as a terminated string.
    a.data2 = std::string("\x00\x01\x7f", 3);
    a.start = here;
    a.end = here + 4;
    bridge.AddLink(o, a);
    PgRtfHyperlink b;
    // The highest value 16 bits can hold, to show that the number in the link word is not cut or
    // read as negative.
    b.kind = 0xFFFF;
    b.data1 = "x";
    b.color = 0x010203;
    b.hasColor = true;
    b.visitedColor = 0xFFFFFF;
    b.hasVisitedColor = true;
    b.start = there;
    b.end = there + 5;
    bridge.AddLink(o, b);
    // Copied before the reading, because the reader adds its links to the same bridge behind
    // these.
    const std::vector<PgRtfHyperlink> written = bridge.links;

    const std::string rtf = Write(o);
    KitRef back = NewObject();
    ASSERT_EQ(Read(back, rtf), 0) << rtf;
    EXPECT_EQ(KitText(back), text);
    // Comparing against the source object's own runs avoids listing every run by hand; the RTF is
    // printed if they differ.
    EXPECT_EQ(KitRuns(back, false), KitRuns(o, false)) << rtf;
    // Two links were added above and two more must come from the reading, at indexes 2 and 3 in
    // the same order.
    ASSERT_EQ(bridge.links.size(), 4u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(bridge.links[2 + i], written[i]) << i;
}

} // namespace

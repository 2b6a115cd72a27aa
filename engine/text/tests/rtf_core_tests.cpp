// The portable RTF core: control-word table, tokenizer and parser over an in-memory target.
#include "pg_rtf_control_word_table.h"
#include "pg_rtf_parser.h"
#include "pg_rtf_tokenizer.h"
#include "rtf_memory_sink.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// --- table ---

TEST(RtfControlWordTable, WordsSitAtTheirFixedIndexes) {
    // Handlers are found by table index, so a word that moved would run another word's handler.
    // These samples pin positions from the first word to the last, and the two lookups after the
    // loop pin null for an index outside the table.
    const std::pair<int, const char*> cases[] = {
        {0, "\\rtf"},      {1, "\\ansi"},        {4, "\\mac"},
        {5, "\\colortbl"}, {7, "\\vqlink"},      {11, "\\vqlinkdescbin"},
        {20, "\\par"},     {29, "\\fnil"},       {30, "\\deff"},
        {32, "\\f"},       {45, "\\vqfmvar"},    {47, "\\plain"},
        {56, "\\ulw"},     {66, "\\scaps"},      {69, "\\vqct"},
        {70, "\\fs"},      {81, "\\slmult"},     {86, "\\blue"},
        {93, "\\vqcsimp"}, {94, "\\info"},       {101, "\\doccomm"},
        {105, "\\buptim"}, {111, "\\sec"},       {118, "\\id"},
        {123, "\\tc"},     {127, "\\rdblquote"}, {128, "\\*"},
        {129, "\\{"},      {130, "\\}"},         {131, "\\'"}};
    for (const auto& [index, word] : cases)
        EXPECT_STREQ(PgRtfControlWordTable::WordAt(index), word) << index;
    EXPECT_EQ(PgRtfControlWordTable::WordAt(132), nullptr);
    EXPECT_EQ(PgRtfControlWordTable::WordAt(-1), nullptr);

    const PgRtfControlWordTable::Entry* table = PgRtfControlWordTable::Get();
    for (int i = 0; i < PgRtfControlWordTable::kCount; ++i) {
        ASSERT_NE(table[i].word, nullptr);
        // The stored checksum is the plain sum of the word's bytes with the backslash included:
        // for "\f" it is 92 + 102 = 194.
        int32_t sum = 0;
        for (const char* c = table[i].word; *c; ++c)
            sum += static_cast<unsigned char>(*c);
        EXPECT_EQ(table[i].checksum, sum) << table[i].word;
        EXPECT_EQ(PgRtfControlWordTable::IndexOf(table[i].word), i) << table[i].word;
    }
    // One entry past the last word has a null word, so the table can also be walked without its
    // count.
    EXPECT_EQ(table[PgRtfControlWordTable::kCount].word, nullptr);
}

TEST(RtfControlWordTable, LookupIsExactAndCaseSensitive) {
    EXPECT_EQ(PgRtfControlWordTable::IndexOf("\\fs"), 70); // "\fs24" is looked up without 24
    EXPECT_NE(PgRtfControlWordTable::FindHandler("\\fs"), nullptr);
    EXPECT_EQ(PgRtfControlWordTable::FindHandler("\\FS"), nullptr);
    // A null handler has two causes: "\pard" and "\FS" match no handled word, while "\li" has
    // index 77 but nothing to run. IndexOf tells a known word from an unknown one where
    // FindHandler cannot.
    EXPECT_EQ(PgRtfControlWordTable::FindHandler("\\pard"), nullptr);
    EXPECT_EQ(PgRtfControlWordTable::FindHandler("\\fs24"), nullptr);
    EXPECT_EQ(PgRtfControlWordTable::FindHandler("\\li"), nullptr); // known, no handler
    EXPECT_EQ(PgRtfControlWordTable::IndexOf("\\li"), 77);
    EXPECT_EQ(PgRtfControlWordTable::FindHandler(""), nullptr);
}

// --- tokenizer ---

std::vector<std::string> Tokens(const std::string& input, int32_t* error = nullptr) {
    // Collects tokens until one of length 0 comes back. That happens at the end of the data, at a
    // NUL and on an error alike, so a caller that cares passes error to learn which it was.
    PgRtfTokenizer t;
    t.SetData(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    std::vector<char> buffer(PgRtfTokenizer::kBufferSize);
    std::vector<std::string> out;
    while (size_t n = t.NextToken(buffer.data()))
        out.emplace_back(buffer.data(), n);
    if (error)
        *error = t.GetError();
    return out;
}

TEST(RtfTokenizer, SplitsTheDocumentedCases) {
    using V = std::vector<std::string>;
    // "\par" becomes a carriage return inside the text run, while "\pard" is a token of its own
    // and ends the run. Line breaks in the input are skipped even inside a word, so what follows
    // decides: a capital C cannot continue "\par" and starts text, but a small c extends it to
    // "\parcd". A word that touches the end of the data is held back, because more letters could
    // still follow.
    const struct {
        const char* input;
        V tokens;
    } cases[] = {
        {"{ab\\par cd}", {"{", "ab\rcd", "}"}},
        {"ab\\par\r\nCd", {"ab\rCd"}},
        {"ab\\par\r\ncd", {"ab"}},     // "\\parcd" is one word, cut by the end
        {"\\b\r\n0 x", {"\\b0", "x"}}, // a line break inside a number
        {"\\'e9", {"\\'", "e9"}},
        {"a\\{b\\}c\\\\d", {"a{b}c\\d"}},
        {"\\*\\x ", {"\\*", "\\x"}},
        {"\\fs-24x", {"\\fs-24", "x"}},
        {"\\b \\i}", {"\\b", "\\i", "}"}},
        {"x\\pard y", {"x", "\\pard", "y"}},
        {"\\B", {"\\B"}},    // capitals are a control symbol
        {"\\", {}},          // end of data after the backslash
        {"ab\\fs", {"ab"}},  // end of data inside a word
        {"ab\\fs2", {"ab"}}, // and inside its parameter
        {"ab\\pa", {"ab"}},  // a cut peek ends the run
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Tokens(c.input), c.tokens) << c.input;
    }
    // "\pa" CR LF "r x": the word reads on across the line break; a NUL ends the input.
    EXPECT_EQ(Tokens("\\pa\r\nr x"), V({"\\par", "x"}));
    // The explicit length carries the NUL and the b behind it into the input; the b must not come
    // out.
    EXPECT_EQ(Tokens(std::string("a\0b", 3)), V({"a"}));
}

TEST(RtfTokenizer, ControlWordLengthLimit) {
    int32_t error = -1;
    // The longest word allowed: the backslash and 8190 letters make 8191 bytes. One letter more
    // fails with no token at all, and an overlong run of digits has an error code of its own.
    const std::string ok = "\\" + std::string(8190, 'a') + " x";
    auto tokens = Tokens(ok, &error);
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].size(), 8191u);
    EXPECT_EQ(error, 0);
    tokens = Tokens("\\" + std::string(8191, 'a') + " x", &error);
    EXPECT_TRUE(tokens.empty());
    EXPECT_EQ(error, PgRtfTokenizer::kWordTooLong);
    tokens = Tokens("\\fs" + std::string(8190, '1') + " x", &error);
    EXPECT_TRUE(tokens.empty());
    EXPECT_EQ(error, PgRtfTokenizer::kParameterTooLong);
}

TEST(RtfTokenizer, TextRunsStopAt8191Bytes) {
    const auto tokens = Tokens(std::string(9000, 'x'));
    // A long run is split, not refused: 9000 bytes come out as 8191 and 809.
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_EQ(tokens[0].size(), 8191u);
    EXPECT_EQ(tokens[1].size(), 9000u - 8191u);
}

// Inputs placed so that their last byte is the last readable byte before a no-access page.
TEST(RtfTokenizer, NeverReadsPastTheData) {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    auto* base = static_cast<uint8_t*>(
        VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(base, nullptr);
    DWORD old;
    // The second page is closed to all access, so reading a single byte beyond the input faults at
    // once instead of passing unnoticed.
    ASSERT_TRUE(VirtualProtect(base + page, page, PAGE_NOACCESS, &old));
    const char* inputs[] = {"\\",   "\\fs",  "\\fs2", "\\fs-", "ab\\pa", "ab\\",  "{\\rtf1", "\\'",
                            "\\'e", "x\r\n", "\\b ",  "abc",   "{",      "\\par", "a\\par",  "\\*"};
    for (const char* input : inputs) {
        const size_t n = std::strlen(input);
        // Ends the input exactly at the page border: for "\fs", n is 3 and the byte after the s is
        // the first one of the closed page.
        uint8_t* at = base + page - n;
        std::memcpy(at, input, n);
        PgRtfTokenizer t;
        t.SetData(at, n);
        std::vector<char> buffer(PgRtfTokenizer::kBufferSize);
        int guard = 0;
        // The guard stops a tokenizer that returns tokens without moving forward. These inputs are
        // a few bytes long, so 100 tokens can only mean a loop.
        while (t.NextToken(buffer.data()) && ++guard < 100) {
        }
        EXPECT_LT(guard, 100) << input;
        RtfMemorySink sink;
        // The same bytes go through the parser too, which reads them through its own path. None of
        // these inputs may raise, even though many are cut in the middle of a word.
        PgRtfParser parser(sink);
        EXPECT_NO_THROW(parser.Parse(at, n)) << input;
    }
    VirtualFree(base, 0, MEM_RELEASE);
}

// --- reader over a memory target ---

struct Parsed {
    RtfMemorySink sink;
    int32_t failure = 0;
};

void ParseInto(Parsed& out, const std::string& rtf) {
    // The parser is local on purpose: links still pending are attached when it goes, so the sink
    // is complete once this function returns. Any exception other than PgRtfFailure passes through
    // and fails the test.
    PgRtfParser parser(out.sink);
    try {
        parser.Parse(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size());
    } catch (const PgRtfFailure& f) {
        out.failure = f.code;
    }
}

TEST(RtfReader, HeaderStagesAndVersion) {
    // Code 1 is a version other than 1, or none at all. Code 2 is a word that comes at the wrong
    // stage, such as a font table after the colour table or "\red" in the body. A second "\rtf1"
    // passes after a bare header but not once "\ansi" has been seen. An unknown word and a group
    // left open are no failures.
    const struct {
        const char* rtf;
        int32_t failure;
    } cases[] = {
        {"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;}x}", 0},
        {"{\\rtf2 x}", 1},
        {"{\\rtf x}", 1},
        {"{\\rtf1{\\colortbl;}{\\fonttbl{\\f0 A;}}}", 2},
        {"{\\rtf1\\ansi\\sect\\ansi x}", 2},
        {"{\\rtf1 x}{\\rtf1 y}", 0},
        {"{\\rtf1\\ansi x}{\\rtf1 y}", 2},
        {"{\\rtf1{\\colortbl\\red1;}\\fswiss x}", 2},
        {"{\\rtf1\\red5 x}", 2},
        {"{\\rtf1\\title x}", 2},
        {"{\\rtf1{\\info{\\title T}{\\author A}{\\creatim\\yr1999\\mo2}\\nofpages3}x}", 0},
        {"{\\rtf1 \\aaaa}", 0},
        {"{\\rtf1 ab", 0},
    };
    for (const auto& c : cases) {
        Parsed p;
        ParseInto(p, c.rtf);
        EXPECT_EQ(p.failure, c.failure) << c.rtf;
    }
}

TEST(RtfReader, TextAndEscapes) {
    // The byte 0xD5 depends on the character set: under "\mac" it is converted to 0x92, the right
    // quote, and under "\pc" it is kept. Pictures, objects, fields and index entries leave a
    // bracketed note in place of their contents. Text before the first group and after the last
    // one is dropped.
    const struct {
        const char* rtf;
        const char* text;
    } cases[] = {
        {"{\\rtf1{ab\\par cd}}", "ab\rcd"},
        {"{\\rtf1 a\\tab b\\{\\}\\\\}", "a\tb{}\\"},
        {"{\\rtf1 \\'e9\\'E9x}", "\xE9\xE9x"},
        {"{\\rtf1\\mac \\'d5}", "\x92"},
        {"{\\rtf1\\pc \\'d5}", "\xD5"},
        {"{\\rtf1 \\lquote\\rquote\\ldblquote\\rdblquote}", "\x91\x92\x93\x94"},
        {"{\\rtf1\\mac \\lquote\\rquote\\ldblquote\\rdblquote}", "\x91\x92\x93\x94"},
        {"{\\rtf1 a{\\pict 0102}b{\\object x}{\\field y}{\\xe z}{\\tc w}}",
         "a[picture removed]b[object removed][field removed][index entry removed]"
         "[table of contents removed]"},
        {"{\\rtf1 a{\\*\\unknown dropped\\b}c}", "ac"},
        {"{\\rtf1 a{\\stylesheet{x}}b}", "ab"},
        {"x}}}{\\rtf1 a}}b", "a"},
        {"{\\rtf1 a\\li200 b\\pard c}", "abc"},
    };
    for (const auto& c : cases) {
        Parsed p;
        ParseInto(p, c.rtf);
        EXPECT_EQ(p.failure, 0) << c.rtf;
        EXPECT_EQ(p.sink.text, c.text) << c.rtf;
    }
}

TEST(RtfReader, AParRunIsOneInsertion) {
    Parsed p;
    ParseInto(p, "{\\rtf1{ab\\par cd}}");
    // The paragraph break stays within the text run, so the sink gets "ab", the break and "cd" in
    // one call with one style. Splitting it would multiply the insertions in long documents.
    ASSERT_EQ(p.sink.runs.size(), 1u);
    EXPECT_EQ(p.sink.styleCalls, 1);
}

TEST(RtfReader, CharacterFormatting) {
    Parsed p;
    // The letters a to l each follow one change of formatting, so a letter's position in the text
    // is also its step: style(4) is e, the first letter after "\plain". Formatting that is not
    // changed carries over from letter to letter, so the checks also show what a word leaves alone
    // or clears.
    ParseInto(p, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Courier New;}}"
                 "{\\colortbl\\red0\\green0\\blue0;\\red255\\green0\\blue0;"
                 "\\red255\\green255\\blue255;}"
                 "a\\b b\\b0\\i\\ul c\\ulnone\\uldb d\\plain\\f1\\fs21 e\\cf1\\cb2 f\\vqct g"
                 "\\cb9 h\\scaps i\\super j\\sub k\\nosupersub\\strike\\v\\caps\\outl l}");
    ASSERT_EQ(p.failure, 0);
    EXPECT_EQ(p.sink.text, "abcdefghijkl");
    // Finds the run that covers an offset, end excluded. Neighbouring letters may share a run, so
    // the index of a run cannot be used. An offset outside all runs gives a default record.
    const auto style = [&](int offset) {
        for (const auto& r : p.sink.runs)
            if (offset >= r.start && offset < r.end)
                return r;
        return RtfMemoryRun{};
    };
    EXPECT_EQ(style(0).font, "Arial");
    // No "\fs" has come yet, so this is the default of 12 points in 16.16 fixed point.
    EXPECT_EQ(style(0).style.pointSize, 12 << 16);
    EXPECT_EQ(style(0).style.backColor, kPgRtfNoColor);
    EXPECT_EQ(style(1).style.styles[kPgRtfBold], 1);
    EXPECT_EQ(style(2).style.styles[kPgRtfBold], 0);
    EXPECT_EQ(style(2).style.styles[kPgRtfItalic], 1);
    EXPECT_EQ(style(2).style.styles[kPgRtfUnderline], 1);
    EXPECT_EQ(style(3).style.styles[kPgRtfUnderline], 0);
    EXPECT_EQ(style(3).style.styles[kPgRtfDoubleUnderline], 1);
    EXPECT_EQ(style(4).style.styles[kPgRtfItalic], 0);
    EXPECT_EQ(style(4).font, "Courier New");
    EXPECT_EQ(style(4).style.pointSize, 0xA8000); // 10.5 points
    // Colours hold red in the lowest byte, so entry 1 of the table, red 255, reads as 0x0000FF.
    // Entries count from 0, which is black here.
    EXPECT_EQ(style(5).style.textColor, 0x0000FFu);
    EXPECT_EQ(style(5).style.backColor, 0xFFFFFFu); // "\cb" of white is white
    // "\vqct" takes the background away again, which differs from painting it white.
    EXPECT_EQ(style(6).style.backColor, kPgRtfNoColor);
    EXPECT_EQ(style(7).style.backColor, 0u); // a missing entry gives black
    EXPECT_EQ(style(8).style.styles[kPgRtfSmallCaps], 0xFFFF);
    EXPECT_EQ(style(9).style.styles[kPgRtfSuperscript], 3);
    EXPECT_EQ(style(10).style.styles[kPgRtfSubscript], 3);
    // The two shifts exclude each other: "\sub" must clear the superscript that "\super" set, and
    // "\nosupersub" then clears both.
    EXPECT_EQ(style(10).style.styles[kPgRtfSuperscript], 0);
    EXPECT_EQ(style(11).style.styles[kPgRtfSubscript], 0);
    EXPECT_EQ(style(11).style.styles[kPgRtfStrike], 1);
    EXPECT_EQ(style(11).style.styles[kPgRtfHidden], 1);
    EXPECT_EQ(style(11).style.styles[kPgRtfCaps], 1);
    EXPECT_EQ(style(11).style.styles[kPgRtfOutline], 1);
}

TEST(RtfReader, FontTableCases) {
    // A font number defined twice keeps the later entry.
    Parsed p;
    ParseInto(p, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 First;}{\\f0 Second;}}x}");
    ASSERT_FALSE(p.sink.runs.empty());
    EXPECT_EQ(p.sink.runs[0].font, "Second");
    // "\f0" in a body without a colour table selects font 0 and keeps its name.
    Parsed q;
    ParseInto(q, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0 x\\f0 y}");
    ASSERT_EQ(q.failure, 0);
    // Selecting the font already in use changes nothing, so x and y stay in one run.
    ASSERT_EQ(q.sink.runs.size(), 1u);
    EXPECT_EQ(q.sink.runs[0].font, "Arial");
    // A font that has no entry gives no name.
    Parsed r;
    ParseInto(r, "{\\rtf1{\\fonttbl{\\f0 A;}}\\f7 x}");
    // The text is still inserted; the missing font shows in hasFont instead of in a failure.
    ASSERT_EQ(r.sink.runs.size(), 1u);
    EXPECT_FALSE(r.sink.runs[0].hasFont);
    // Font names are bounded.
    Parsed s;
    ParseInto(s, "{\\rtf1{\\fonttbl{\\f0 " + std::string(5000, 'n') + ";}}\\f0 x}");
    ASSERT_EQ(s.sink.runs.size(), 1u);
    // The 5000 letters are cut to the limit and the text after the table is still read.
    EXPECT_EQ(s.sink.runs[0].font.size(), kPgRtfMaxFontName);
}

TEST(RtfReader, ParagraphRecords) {
    Parsed p;
    ParseInto(p, "{\\rtf1\\qc\\sl480 a{\\super b}\\sl-360\\slmult0 c\\qj\\sl360\\slmult1 d}");
    ASSERT_EQ(p.failure, 0);
    ASSERT_EQ(p.sink.runs.size(), 4u);
    // The fields are justification, line spacing as a 16.16 multiple of 240, and spacing in
    // points. "\sl480" without "\slmult" fills both: 480 / 240 is 2.0, stored as 131072, and 480 /
    // 20 is 24 points.
    EXPECT_EQ(p.sink.runs[0].paragraph, (PgRtfParagraph{1, 480 * 65536 / 240, 24}));
    // The nested group keeps only the justification.
    EXPECT_EQ(p.sink.runs[1].paragraph, (PgRtfParagraph{1, 0, 0}));
    // With "\slmult0" the multiple is 0 and the size of the negative value counts: 360 / 20 is 18
    // points.
    EXPECT_EQ(p.sink.runs[2].paragraph, (PgRtfParagraph{1, 0, 18}));
    // With "\slmult1" the points are 0 and the multiple is 360 / 240 = 1.5, stored as 98304.
    EXPECT_EQ(p.sink.runs[3].paragraph, (PgRtfParagraph{3, 360 * 65536 / 240, 0}));
}

TEST(RtfReader, HyperlinkExample) {
    Parsed p;
    {
        // The inner scope ends the parser's life before the sink's, so the checks after it see the
        // link that was still pending inside.
        PgRtfParser parser(p.sink);
        const std::string rtf =
            "{\\rtf1 ab{\\vqlink5{\\*\\vqlinkinfotxt abc}here\\vqlinkcred255\\vqlinkvblue9}";
        parser.Parse(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size());
        // Not yet attached: attached after the next insertion or when the reader goes.
        EXPECT_TRUE(p.sink.links.empty());
        EXPECT_EQ(parser.PendingLinks().size(), 1u);
    }
    ASSERT_EQ(p.sink.links.size(), 1u);
    const PgRtfHyperlink& link = p.sink.links[0];
    EXPECT_EQ(link.kind, 5);
    EXPECT_EQ(link.data1, "abc");
    // The two letters before the group put the start at 2; "here" adds four, so the end, which is
    // excluded, is 6. The info text goes into data1 and does not count as document text.
    EXPECT_EQ(link.start, 2);
    EXPECT_EQ(link.end, 6);
    EXPECT_TRUE(link.hasColor);
    EXPECT_EQ(link.color, 0xFFu);
    EXPECT_TRUE(link.hasVisitedColor);
    // Blue is the third byte: 9 << 16 is 0x090000. The one part given is enough to set the colour,
    // with the others at 0.
    EXPECT_EQ(link.visitedColor, 0x090000u);
    EXPECT_EQ(p.sink.text, "abhere");

    Parsed q;
    // The binary blocks are hex digits, two to a byte: 00 and ff make two bytes with the last 4
    // left over, and 4142 makes "AB".
    ParseInto(q, "{\\rtf1{\\vqlink{\\*\\vqlinkinfobin 00ff4}{\\*\\vqlinkdescbin 4142}x}y}");
    ASSERT_EQ(q.sink.links.size(), 1u);
    EXPECT_EQ(q.sink.links[0].data1, std::string("\x00\xff", 2)); // the odd digit is dropped
    EXPECT_EQ(q.sink.links[0].data2, "AB");
}

TEST(RtfReader, DepthAndUnmatchedBraces) {
    Parsed ok;
    // The limit is exact: 10000 open groups are read and one more gives code 4.
    ParseInto(ok, std::string(10000, '{') + "\\rtf1 x" + std::string(10000, '}'));
    EXPECT_EQ(ok.failure, 0);
    EXPECT_EQ(ok.sink.text, "x");
    Parsed deep;
    ParseInto(deep, std::string(10001, '{') + "x");
    EXPECT_EQ(deep.failure, 4);
    Parsed unmatched;
    // The surplus closing braces are ignored. The x then stands outside any group and is dropped,
    // but a new group is read again, so its b is kept.
    ParseInto(unmatched, "{\\rtf1 a}}}\\b x{b}");
    EXPECT_EQ(unmatched.failure, 0);
    EXPECT_EQ(unmatched.sink.text, "ab");
}

// Hostile inputs: each gives a result code or a bounded result, never a crash or a hang.
TEST(RtfReader, HostileInputsGiveACodeOrABoundedResult) {
    const auto manyGroups = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "{a";
        return s;
    };
    std::string manyColors = "{\\rtf1{\\colortbl";
    for (int i = 0; i < 40000; ++i)
        manyColors += "\\red1;";
    std::string manyFonts = "{\\rtf1{\\fonttbl";
    for (int i = 0; i < 40000; ++i)
        manyFonts += "\\f" + std::to_string(i) + " x;";
    // Code 3 is a word or parameter too long for the tokenizer, code 4 a limit on depth or on
    // table entries: 20000 groups pass the depth of 10000, and 40000 colours or fonts overfill
    // their tables. Numbers too large for an integer, bad hex digits and repeated link words must
    // be absorbed without a failure.
    const struct {
        std::string rtf;
        int32_t failure;
    } cases[] = {
        {std::string(100000, '{'), 4},
        {manyGroups(20000), 4},
        {std::string(100000, '}'), 0},
        {"{\\rtf1\\fs99999999999999999999999 x}", 0},
        {"{\\rtf1\\fs-99999999999999999999999 x}", 0},
        {"{\\rtf1\\cf99999999999 x\\cb-5 y}", 0},
        {"{\\rtf1 \\'zz\\'\\'g", 0},
        {"{\\rtf1 \\" + std::string(20000, 'q'), 3},
        {"{\\rtf1 \\b" + std::string(20000, '9'), 3},
        {"{\\rtf1{\\info{\\title " + std::string(200000, 't') + "}}}", 0},
        {"{\\rtf1{\\vqlink{\\*\\vqlinkinfotxt " + std::string(200000, 'd') + "}x}}", 0},
        {manyColors, 4},
        {manyFonts, 4},
        {std::string("{\\rtf1 a\0b}", 11), 0},
        {"{\\rtf1{\\fonttbl{\\f0\\fcharset999999999999 A;}}{\\colortbl\\red-1;}}", 0},
        {"{\\rtf1 \\sl-2147483648 \\sl2147483647 x}", 0},
        {"{\\rtf1\\vqlink\\vqlink\\vqlink x}", 0},
        {"{{{{\\*\\*\\*\\pict\\pict}}}}", 0},
    };
    for (const auto& c : cases) {
        Parsed p;
        ParseInto(p, c.rtf);
        // The message shows the first 60 characters, since some inputs are hundreds of thousands
        // long.
        EXPECT_EQ(p.failure, c.failure) << c.rtf.substr(0, 60);
        // Output may be a little longer than input, because "\pict" turns into the longer
        // "[picture removed]"; the 100 allows for that while still catching runaway growth.
        EXPECT_LE(p.sink.text.size(), c.rtf.size() + 100);
        for (const auto& link : p.sink.links) {
            EXPECT_LE(link.data1.size(), kPgRtfMaxBlock);
            EXPECT_LE(link.data2.size(), kPgRtfMaxBlock);
        }
    }
}

// The reader kept while a stream arrives: the same document fed in pieces gives the text,
// runs, paragraph records and links of one feed.
void FeedInChunks(RtfMemorySink& sink, const std::string& rtf, const std::vector<size_t>& cuts) {
    PgRtfParser parser(sink);
    // Each call passes the data from its very start with a greater length, not just the new piece.
    // The parser therefore has to remember how far it has read. Cuts must rise and stay below the
    // full size, which the last call supplies.
    for (size_t cut : cuts)
        parser.Parse(reinterpret_cast<const uint8_t*>(rtf.data()), cut);
    parser.Parse(reinterpret_cast<const uint8_t*>(rtf.data()), rtf.size());
}

const char kChunkDocument[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0\\fprq2 Arial;}{\\f1\\fnil Mono;after}}"
    "{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red10\\green20\\blue30;}"
    "\\qc\\sl480\\slmult1 ab\\par cd\\b bold\\b0  \\'e9\\'41 \\tab{\\super up}\\f1\\fs21 mono"
    "\\par{\\vqlink7 link{\\*\\vqlinkinfotxt data}{\\*\\vqlinkdescbin 0aff}"
    "\\vqlinkcred1\\vqlinkcgreen2\\vqlinkcblue3}\\cf2\\cb1\\vqct tail\\{\\}\\\\ end}";

TEST(RtfReader, ChunkFeedsGiveTheResultOfOneFeed) {
    const std::string rtf = kChunkDocument;
    RtfMemorySink whole;
    FeedInChunks(whole, rtf, {});
    // These checks keep the comparison below from passing on an empty result: the reference must
    // have several runs and its one link.
    ASSERT_GT(whole.runs.size(), 5u);
    ASSERT_EQ(whole.links.size(), 1u);
    // Text after a font name's ';' is not part of the name, however the pieces fall.
    EXPECT_TRUE(std::any_of(whole.runs.begin(), whole.runs.end(),
                            [](const RtfMemoryRun& run) { return run.font == "Mono"; }));

    std::vector<std::vector<size_t>> feeds;
    std::vector<size_t> ones, sevens;
    // Every possible prefix in turn, so the data ends once inside each word, number, hex escape
    // and table entry of the document.
    for (size_t i = 1; i < rtf.size(); ++i)
        ones.push_back(i);
    for (size_t i = 7; i < rtf.size(); i += 7)
        sevens.push_back(i);
    feeds.push_back(ones);
    feeds.push_back(sevens);
    // A fixed seed gives the same cuts in every run, so a failure can be repeated. Steps are 1 to
    // 40 bytes, and a cut at or past the end is left out because the last feed covers it.
    std::mt19937 random(27);
    for (int k = 0; k < 20; ++k) {
        std::vector<size_t> cuts;
        for (size_t at = 0; at < rtf.size();) {
            at += 1 + random() % 40;
            if (at < rtf.size())
                cuts.push_back(at);
        }
        feeds.push_back(cuts);
    }
    for (const auto& cuts : feeds) {
        RtfMemorySink pieces;
        FeedInChunks(pieces, rtf, cuts);
        EXPECT_EQ(pieces.text, whole.text);
        EXPECT_EQ(pieces.runs, whole.runs);
        // The parser inside FeedInChunks is gone by now, so links attached at its end are part of
        // both results.
        EXPECT_EQ(pieces.links, whole.links);
    }
}

} // namespace

// Line breaking with a measure of ten pixels per character: where lines end, and how much
// measuring a long word costs.
#include "line_breaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tvewin::BreakLines;
using tvewin::Measure;

constexpr int kCharWidth = 10;

// Counts every character it measures.
struct CountingMeasure {
    size_t measured = 0;
    // Both callbacks capture this, so the object has to stay where it was made: a copy's callbacks
    // would go on adding to the first object's count.
    Measure measure{[this](std::string_view s) {
                        measured += s.size();
                        return static_cast<int>(s.size()) * kCharWidth;
                    },
                    [this](std::string_view s, int max) {
                        // Charges for the whole view offered, not only the part that fits, so
                        // offering the full remainder of a long word for each line shows up as a
                        // huge count.
                        measured += s.size();
                        // A negative width has to become 0 before the cast, which would otherwise
                        // turn it into an enormous count. A width of 35 fits 3 characters.
                        size_t fit = max < 0 ? 0 : static_cast<size_t>(max / kCharWidth);
                        return fit < s.size() ? fit : s.size();
                    }};
};

std::vector<std::string> Lines(const std::string& text, int width, bool wrap) {
    CountingMeasure m;
    std::vector<std::string> out;
    for (const auto& line : BreakLines(text, width, wrap, m.measure)) {
        // substr silently shortens a length that runs past the end, so an overlong line would go
        // unnoticed without this check.
        EXPECT_LE(line.start + line.length, text.size()) << text;
        out.push_back(text.substr(line.start, line.length));
    }
    return out;
}

using Texts = std::vector<std::string>;

// The width pairs sit on either side of an exact fit: "aa bb" is 5 characters, so it stays whole
// at 50 and breaks at 49. Blanks at a break belong to neither line, even when there are two.
TEST(LineBreaking, LinesEndAtBlanksLineEndsAndInsideOverWideWords) {
    struct Case {
        const char* text;
        int width;
        bool wrap;
        Texts lines;
    };
    const Case cases[] = {
        {"", 100, true, {""}},
        {"aa bb cc", 50, true, {"aa bb", "cc"}},
        {"aa bb cc", 49, true, {"aa", "bb", "cc"}},
        {"aa  bb", 60, true, {"aa  bb"}},
        {"aa  bb", 59, true, {"aa", "bb"}},
        {"aaaaaaaaaa", 30, true, {"aaa", "aaa", "aaa", "a"}},
        {"x aaaaaaa y", 30, true, {"x", "aaa", "aaa", "a y"}},
        {"aaa", 5, true, {"a", "a", "a"}}, // narrower than a character: one each
        {"a\rb\nc\r\nd", 100, true, {"a", "b", "c", "d"}},
        {"a\n", 100, true, {"a", ""}},
        {"a\n\nb", 100, true, {"a", "", "b"}},
        {"aa bb cc", 20, false, {"aa bb cc"}}, // no wrap: line ends only
        {"aa\r\nbb cc", 20, false, {"aa", "bb cc"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Lines(c.text, c.width, c.wrap), c.lines) << c.text << " at " << c.width;
}

TEST(LineBreaking, ALongWordCostsItsLengthNotItsSquare) {
    // A hostile text: one word of 100,000 characters in a line of 30.
    const std::string word(100000, 'w');
    CountingMeasure m;
    auto lines = BreakLines(word, 300, true, m.measure);
    // 100,000 characters at 30 a line make 3,333 full lines and one of 10. The check is fatal
    // because lines.back() below needs a line to exist.
    ASSERT_EQ(lines.size(), word.size() / 30 + (word.size() % 30 != 0));
    for (const auto& line : lines)
        ASSERT_LE(line.length, 30u);
    EXPECT_EQ(lines.back().start + lines.back().length, word.size());
    // The limit is 1.6 million characters. Offering the whole remainder for each of the 3,334
    // lines would measure about 167 million.
    EXPECT_LE(m.measured, 16 * word.size());
}

} // namespace

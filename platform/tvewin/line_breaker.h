// Breaks text into lines for a width: at blanks, CR and LF, and inside words wider than a
// line. Measuring is the caller's (the window measures with GDI), so the rules stay plain.
#pragma once

#include <functional>
#include <string_view>
#include <vector>

namespace tvewin {

struct Line {
    size_t start = 0;
    size_t length = 0;
};

struct Measure {
    // Width of text in pixels.
    std::function<int(std::string_view)> width;
    // How many leading characters of text fit in width (at least 0).
    std::function<size_t(std::string_view, int)> fit;
};

// wrap false: lines end only at CR, LF or CR LF. Each word that fits a line is measured once;
// a wider one is measured once more, a line's worth of characters per piece it is cut into, so
// the cost stays linear in the text. width below one character gives one character a line.
std::vector<Line> BreakLines(std::string_view text, int width, bool wrap, const Measure& m);

} // namespace tvewin

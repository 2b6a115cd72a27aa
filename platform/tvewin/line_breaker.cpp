#include "line_breaker.h"

namespace tvewin {

std::vector<Line> BreakLines(std::string_view text, int width, bool wrap, const Measure& m) {
    std::vector<Line> lines;
    const int space = wrap ? m.width(" ") : 0;
    size_t i = 0;
    const size_t n = text.size();
    while (i <= n) {
        // One paragraph: up to CR, LF or the end.
        size_t end = text.find_first_of("\r\n", i);
        if (end == std::string_view::npos)
            end = n;
        std::string_view para = text.substr(i, end - i);
        if (!wrap || para.empty()) {
            lines.push_back({i, para.size()});
        } else {
            size_t lineStart = 0, lineEnd = 0; // within para
            int lineWidth = 0;
            bool lineEmpty = true;
            size_t p = 0;
            while (p < para.size()) {
                if (para[p] == ' ' || para[p] == '\t') {
                    ++p;
                    continue;
                }
                size_t wordEnd = para.find_first_of(" \t", p);
                if (wordEnd == std::string_view::npos)
                    wordEnd = para.size();
                std::string_view word = para.substr(p, wordEnd - p);
                int w = m.width(word);
                int gap = lineEmpty ? 0 : space * static_cast<int>(p - lineEnd);
                if (!lineEmpty && lineWidth + gap + w > width) {
                    lines.push_back({i + lineStart, lineEnd - lineStart});
                    lineEmpty = true;
                    gap = 0;
                }
                if (lineEmpty && w > width) {
                    // Over-wide word: cut it where the line is full, at least one character.
                    // No character is narrower than a pixel, so a line's worth of them is all
                    // that each piece measures: a long word costs its length, not its square.
                    const size_t lineChars = static_cast<size_t>(width > 0 ? width : 0) + 1;
                    for (;;) {
                        size_t fit = m.fit(word.substr(0, lineChars), width);
                        if (fit >= word.size())
                            break; // the rest fits on a line of its own
                        if (fit == 0)
                            fit = 1;
                        lines.push_back({i + p, fit});
                        p += fit;
                        word.remove_prefix(fit);
                    }
                    if (word.empty())
                        continue; // it ended with a piece of its own
                    w = m.width(word);
                }
                if (lineEmpty) {
                    lineStart = p;
                    lineWidth = w;
                    lineEmpty = false;
                } else {
                    lineWidth += gap + w;
                }
                lineEnd = wordEnd;
                p = wordEnd;
            }
            if (!lineEmpty)
                lines.push_back({i + lineStart, lineEnd - lineStart});
            else if (lines.empty() || lines.back().start < i)
                lines.push_back({i, 0});
        }
        if (end >= n)
            break;
        i = end + (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n' ? 2 : 1);
        if (i == n) {
            lines.push_back({n, 0});
            break;
        }
    }
    return lines;
}

} // namespace tvewin

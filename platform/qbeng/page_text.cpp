/*
 * Reduces HTML or plain text to a Page and takes addresses apart. ParseHtml walks the source tag
 * by tag, feeding the text between tags and the line breaks to a Builder, which collapses white
 * space and splits runs where the link changes; entities are decoded once the tags are gone. The
 * address functions are separate and build on SchemeOf, which tells a URL from a drive path.
 * Malformed input raises no error: an unclosed comment or tag simply ends the parse.
 */
#include "page_text.h"

#include <cctype>

namespace qbeng {
namespace {

// Changes bytes in place, so the result has the same length and an offset found in it also fits
// the original text. The cast to unsigned char is needed because tolower is undefined for negative
// values.
std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The value of an attribute in a tag's text, empty when it has none.
std::string Attribute(const std::string& tag, const std::string& name) {
    // The search runs on the lowered copy and the value is cut from the original, so targets keep
    // their case. The name must be passed in lower case.
    const std::string lower = Lower(tag);
    size_t at = 0;
    while ((at = lower.find(name, at)) != std::string::npos) {
        // The name must begin the tag text or follow white space, so that data-href is not taken
        // for href.
        const bool start = at == 0 || IsSpace(lower[at - 1]);
        size_t after = at + name.size();
        while (after < lower.size() && IsSpace(lower[after]))
            ++after;
        // A match without '=' after it is part of something else; the search goes on behind it.
        if (!start || after >= lower.size() || lower[after] != '=') {
            at += name.size();
            continue;
        }
        ++after;
        while (after < lower.size() && IsSpace(lower[after]))
            ++after;
        if (after < tag.size() && (tag[after] == '"' || tag[after] == '\'')) {
            const char quote = tag[after];
            // A quote that is not closed gives the rest of the tag as the value.
            const size_t end = tag.find(quote, after + 1);
            return tag.substr(after + 1,
                              end == std::string::npos ? std::string::npos : end - after - 1);
        }
        size_t end = after;
        while (end < tag.size() && !IsSpace(tag[end]) && tag[end] != '>')
            ++end;
        return tag.substr(after, end - after);
    }
    return std::string();
}

// Collects characters into the last line of the page. From the constructor until Finish there is
// at least one line, which LineEmpty and Append rely on when they call back().
class Builder {
public:
    explicit Builder(Page* page) : page_(page) { page_->lines.emplace_back(); }
    void Text(const std::string& raw) {
        for (char c : raw) {
            if (IsSpace(c)) {
                // White space is only noted here and written before the next visible character.
                // Runs of it therefore shrink to one space, even across tags, and none is left at
                // the start or end of a line. The space takes the link in force when it is
                // written: in "see <a href=x>this" it belongs to the run " this".
                space_ = true;
                continue;
            }
            if (space_ && !LineEmpty())
                Append(' ');
            space_ = false;
            Append(c);
        }
    }
    // Paragraphs start on a new line; breaks on an empty line add nothing.
    void Break() {
        if (!LineEmpty())
            page_->lines.emplace_back();
        space_ = false;
    }
    // Starts no run by itself; Append opens one when the next character arrives under a different
    // link, so a link without text leaves no run.
    void Link(int link) { link_ = link; }
    void Finish() {
        // Decoding waits until here so that a decoded "&nbsp;" is not collapsed with other white
        // space and a decoded '<' is not read as a tag.
        for (auto& line : page_->lines)
            for (auto& run : line)
                run.text = DecodeEntities(run.text);
        // A closing paragraph tag leaves an empty last line, which is dropped. A page without text
        // ends with no lines at all.
        while (!page_->lines.empty() && page_->lines.back().empty())
            page_->lines.pop_back();
    }

private:
    bool LineEmpty() const { return page_->lines.back().empty(); }
    void Append(char c) {
        auto& line = page_->lines.back();
        if (line.empty() || line.back().link != link_)
            line.push_back(PageRun{std::string(), link_});
        line.back().text.push_back(c);
    }
    Page* page_;
    int link_ = -1;
    bool space_ = false;
};

bool BreaksLine(const std::string& name) {
    static const char* const kBreaks[] = {"p",  "br",  "h1", "h2", "h3", "h4",   "h5",
                                          "h6", "div", "li", "tr", "hr", "title"};
    // Opening and closing tags both break, so "/p" is compared as "p". Break ignores the second of
    // two breaks in a row.
    const std::string bare = !name.empty() && name[0] == '/' ? name.substr(1) : name;
    for (const char* item : kBreaks) {
        if (bare == item)
            return true;
    }
    return false;
}

} // namespace

std::string DecodeEntities(const std::string& text) {
    static const struct {
        const char* name;
        char c;
    } kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&nbsp;", ' '}};
    std::string out;
    out.reserve(text.size());
    // One pass, and decoded output is not read again: "&amp;lt;" becomes "&lt;", not '<'. Names
    // match in lower case and with their semicolon.
    for (size_t i = 0; i < text.size();) {
        bool decoded = false;
        if (text[i] == '&') {
            for (const auto& entity : kEntities) {
                const size_t length = std::char_traits<char>::length(entity.name);
                if (text.compare(i, length, entity.name) == 0) {
                    out.push_back(entity.c);
                    i += length;
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded)
            out.push_back(text[i++]);
    }
    return out;
}

std::string Page::PlainText() const {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i != 0)
            text += "\r\n";
        for (const PageRun& run : lines[i])
            text += run.text;
    }
    return text;
}

Page ParseHtml(const std::string& html) {
    Page page;
    Builder builder(&page);
    const std::string lower = Lower(html); // once: a page may hold many tags that search ahead
    size_t at = 0;
    while (at < html.size()) {
        const size_t open = html.find('<', at);
        builder.Text(html.substr(at, open == std::string::npos ? std::string::npos : open - at));
        if (open == std::string::npos)
            break;
        if (html.compare(open, 4, "<!--") == 0) {
            // Looks for the full end mark, since a comment may contain '>' or whole tags.
            const size_t end = html.find("-->", open + 4);
            at = end == std::string::npos ? html.size() : end + 3;
            continue;
        }
        const size_t close = html.find('>', open);
        if (close == std::string::npos)
            break;
        const std::string tag = html.substr(open + 1, close - open - 1);
        size_t nameEnd = 0;
        while (nameEnd < tag.size() && !IsSpace(tag[nameEnd]) && tag[nameEnd] != '/')
            ++nameEnd;
        // The first scan stops at '/', which turns "br/" into "br" but finds nothing in "/p". The
        // second scan starts behind the slash and keeps it in the name, so closing tags stay
        // distinct.
        if (nameEnd == 0 && !tag.empty() && tag[0] == '/') {
            nameEnd = 1;
            while (nameEnd < tag.size() && !IsSpace(tag[nameEnd]))
                ++nameEnd;
        }
        const std::string name = Lower(tag.substr(0, nameEnd));
        at = close + 1;
        // The content of these three is not markup for the page: a '<' inside a script must not
        // open a tag. Everything up to the closing tag is skipped, and the search uses the lowered
        // copy so that "</SCRIPT>" is found too.
        if (name == "title" || name == "script" || name == "style") {
            const std::string ending = "</" + name;
            size_t end = lower.find(ending, at);
            if (end == std::string::npos)
                end = html.size();
            // The first title with text wins. A space is added only ahead of a further character,
            // so the title has none at either end.
            if (name == "title" && page.title.empty()) {
                std::string title;
                bool space = false;
                for (char c : html.substr(at, end - at)) {
                    if (IsSpace(c)) {
                        space = !title.empty();
                        continue;
                    }
                    if (space)
                        title.push_back(' ');
                    space = false;
                    title.push_back(c);
                }
                page.title = DecodeEntities(title);
            }
            const size_t endClose = html.find('>', end);
            at = endClose == std::string::npos ? html.size() : endClose + 1;
            continue;
        }
        if (name == "a") {
            const std::string href = DecodeEntities(Attribute(tag, "href"));
            // An anchor without a target adds no link, which keeps the indexes in the runs in step
            // with page.links.
            if (!href.empty()) {
                page.links.push_back(href);
                builder.Link(static_cast<int>(page.links.size() - 1));
            }
        } else if (name == "/a") {
            builder.Link(-1);
        } else if (BreaksLine(name)) {
            builder.Break();
        }
    }
    builder.Finish();
    return page;
}

// Dropping CR makes CR LF and LF files read alike. Unlike ParseHtml it keeps empty lines, the last
// one included, and empty text still gives one line without runs.
Page ParsePlainText(const std::string& text) {
    Page page;
    page.lines.emplace_back();
    for (char c : text) {
        if (c == '\n') {
            page.lines.emplace_back();
        } else if (c != '\r') {
            auto& line = page.lines.back();
            if (line.empty())
                line.emplace_back();
            line.back().text.push_back(c);
        }
    }
    return page;
}

std::string SchemeOf(const std::string& address) {
    const size_t colon = address.find(':');
    // A colon at index 1 is a drive letter, as in "C:\a.htm", and one at index 0 has no scheme
    // before it.
    if (colon == std::string::npos || colon < 2)
        return std::string();
    for (size_t i = 0; i < colon; ++i) {
        const char c = address[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.' &&
            c != '$')
            return std::string();
    }
    return Lower(address.substr(0, colon));
}

std::string LocalPathOf(const std::string& address) {
    std::string path;
    if (SchemeOf(address) == "file") {
        path = address.substr(5);
        while (!path.empty() && path[0] == '/')
            path.erase(0, 1);
        // Percent escapes of the URL.
        std::string decoded;
        for (size_t i = 0; i < path.size(); ++i) {
            // Both digits are checked first because stoi throws on text that is no number; a
            // broken escape is kept as written.
            if (path[i] == '%' && i + 2 < path.size() &&
                std::isxdigit(static_cast<unsigned char>(path[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(path[i + 2]))) {
                decoded.push_back(static_cast<char>(std::stoi(path.substr(i + 1, 2), nullptr, 16)));
                i += 2;
            } else {
                decoded.push_back(path[i]);
            }
        }
        path = decoded;
    } else if ((address.size() > 2 && address[1] == ':' &&
                std::isalpha(static_cast<unsigned char>(address[0]))) ||
               (address.size() > 1 && address[0] == '\\')) {
        path = address;
    } else {
        return std::string();
    }
    for (char& c : path)
        if (c == '/')
            c = '\\';
    // "%00" decodes to a zero byte, at which a Windows call would end the path early, so such an
    // address counts as not local.
    if (path.empty() || path.find('\0') != std::string::npos)
        return std::string();
    return path;
}

std::string ResolveLink(const std::string& base, const std::string& href) {
    // SchemeOf answers empty for a drive letter, hence the separate test for one.
    if (!SchemeOf(href).empty() || (href.size() > 1 && href[1] == ':'))
        return href;
    if (href.empty() || href[0] == '#')
        return base;
    const size_t slash = base.find_last_of("/\\");
    if (slash == std::string::npos)
        return href;
    // The link replaces what follows the last separator: "C:\docs\a.htm" with "img/b.htm" gives
    // "C:\docs\img\b.htm". A base with a scheme keeps its forward slashes.
    std::string target = base.substr(0, slash + 1) + href;
    if (SchemeOf(base).empty())
        for (char& c : target)
            if (c == '/')
                c = '\\';
    return target;
}

// An address that ends in a separator gives an empty name.
std::string FileNameOf(const std::string& address) {
    const size_t slash = address.find_last_of("/\\");
    std::string name = slash == std::string::npos ? address : address.substr(slash + 1);
    const size_t query = name.find_first_of("?#");
    if (query != std::string::npos)
        name.resize(query);
    return name;
}

} // namespace qbeng

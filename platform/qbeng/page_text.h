// Pages as the engine shows them: HTML reduced to lines of text runs, tags dropped, paragraphs
// at <p>, <br> and headings, five entities decoded and links kept with their targets. Plain
// C++ over text.
#pragma once

#include <string>
#include <vector>

namespace qbeng {

struct PageRun {
    std::string text;
    int link = -1; // index into Page::links, -1 for plain text
};

struct Page {
    std::string title; // empty when the page has none
    std::vector<std::vector<PageRun>> lines;
    std::vector<std::string> links; // targets as written
    // The text of the lines, joined with CR LF.
    std::string PlainText() const;
};

Page ParseHtml(const std::string& html);
Page ParsePlainText(const std::string& text);
// &amp; &lt; &gt; &quot; &nbsp; decoded; any other entity is kept as written.
std::string DecodeEntities(const std::string& text);

// Addresses. A file: URL or a local path as a Windows path (empty when it is neither); the
// target of a link relative to the page's address; the file name at an address's end.
std::string LocalPathOf(const std::string& address);
std::string ResolveLink(const std::string& base, const std::string& href);
std::string FileNameOf(const std::string& address);
// The scheme before the first ':' (lower case), empty when there is none or it is a drive
// letter.
std::string SchemeOf(const std::string& address);

} // namespace qbeng

// A reader target in memory: text, formatting runs and links, for tests and fuzzing. Every
// insertion appends; adjacent runs with equal formatting merge.
#pragma once

#include "pg_rtf_records.h"

#include <cstdint>
#include <string>
#include <vector>

struct RtfMemoryRun {
    int32_t start = 0;
    int32_t end = 0;
    PgRtfStyle style;
    bool hasFont = false;
    std::string font;
    PgRtfParagraph paragraph;
    // Leaves the offsets out, so InsertText can compare neighbouring runs. hasFont keeps a null
    // font name apart from an empty one.
    bool SameFormat(const RtfMemoryRun& o) const {
        return style == o.style && hasFont == o.hasFont && font == o.font &&
               paragraph == o.paragraph;
    }
    bool operator==(const RtfMemoryRun& o) const {
        return start == o.start && end == o.end && SameFormat(o);
    }
};

class RtfMemorySink : public PgRtfSink {
public:
    void InsertText(const char* bytes, size_t count) override {
        // Only the formatting of the copy matters; both offsets are set from the text size before
        // and after the append.
        RtfMemoryRun run = current_;
        run.start = static_cast<int32_t>(text.size());
        text.append(bytes, count);
        run.end = static_cast<int32_t>(text.size());
        // Inserting "ab" and then "cd" in one format gives a single run 0-4; a style change
        // between them gives 0-2 and 2-4.
        if (!runs.empty() && runs.back().end == run.start && runs.back().SameFormat(run))
            runs.back().end = run.end;
        else
            runs.push_back(run);
    }
    // Affects only text inserted later. Applying an equal style again still counts as a call but
    // does not split the run.
    void ApplyStyle(const PgRtfStyle& style, const char* fontName) override {
        current_.style = style;
        current_.hasFont = fontName != nullptr;
        current_.font = fontName ? fontName : "";
        ++styleCalls;
    }
    void ApplyParagraph(const PgRtfParagraph& paragraph) override {
        current_.paragraph = paragraph;
    }
    int32_t InsertionPoint() override { return static_cast<int32_t>(text.size()); }
    // The right edge is the text size in bytes, so it grows with each non-empty insertion.
    PgRtfRect ProgressRect() override { return {0, 0, static_cast<int32_t>(text.size()), 0}; }
    void TranslateMacintosh(char* bytes, size_t count) override {
        // Enough of the Macintosh set for the tests: the quotes and 0xD5.
        for (size_t i = 0; i < count; ++i) {
            // Made unsigned first, because where char is signed these bytes would be negative and
            // miss the range test.
            const uint8_t c = static_cast<uint8_t>(bytes[i]);
            if (c >= 0xD2 && c <= 0xD5) {
                // Indexed by distance from 0xD2: 0xD5 gives index 3, which is 0x92.
                static const uint8_t kMap[] = {0x93, 0x94, 0x91, 0x92};
                bytes[i] = static_cast<char>(kMap[c - 0xD2]);
            }
        }
    }
    void MapFontName(char*) override {}
    bool AttachLink(const PgRtfHyperlink& link) override {
        links.push_back(link);
        return true;
    }
    // Units equal points here, so tests see the reader's numbers unscaled.
    int32_t PointsToUnits(int32_t points) override { return points; }
    // Only counted, since InsertText has already joined equal neighbours.
    void MergeRuns() override { ++merges; }

    std::string text;
    std::vector<RtfMemoryRun> runs;
    std::vector<PgRtfHyperlink> links;
    int styleCalls = 0;
    int merges = 0;

private:
    // Format for the next insertion; its own offsets are never used.
    RtfMemoryRun current_;
};

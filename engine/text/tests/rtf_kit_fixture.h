// Kit objects for the reader and writer tests: memory and globals per test, a link bridge
// that keeps links as style-run values, and dumps of text, runs and paragraph records.
#pragma once

#include "pg_rtf_font_lookup.h"
#include "pg_rtf_kit_text.h"
#include "pgkit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Links are kept here; a run's link value is its index + 1.
class TestLinkBridge : public PgRtfLinkBridge {
public:
    bool AttachLink(KitRef object, const PgRtfHyperlink& link) override;
    bool DescribeLink(intptr_t linkValue, PgRtfHyperlink& out) override;
    // Makes the text [start, end) of object a link.
    void AddLink(KitRef object, PgRtfHyperlink link);
    std::vector<PgRtfHyperlink> links;
    bool refuse = false;
};

class RtfKitTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;
    KitRef NewObject(const std::string& text = "");
    // Reads rtf at the object's insertion point; answers the failure code (0 none).
    int32_t Read(KitRef object, const std::string& rtf);
    // The RTF of object (faces looked up through lookup; null: a fixed answer for every face).
    std::string Write(KitRef object, PgRtfFontLookup lookup = nullptr);
    // Sets fields of style over [a, b); mask names them.
    void SetStyle(KitRef object, int32_t a, int32_t b, const KitStyle& style, const KitStyle& mask);
    void SetFont(KitRef object, int32_t a, int32_t b, const char* face);
    void SetPar(KitRef object, int32_t a, int32_t b, const KitPar& par, const KitPar& mask);

    KitMemGlobals mem{};
    KitGlobals globals{};
    TestLinkBridge bridge;
};

std::string KitText(KitRef object);
// One line per style run: offsets, font face, size, colours, style entries, paragraph fields.
// withLinkValues false: a link run shows only its tag.
std::string KitRuns(KitRef object, bool withLinkValues = true);
KitStyle ZeroStyle();
KitPar ZeroPar();
// Answers every face as a swiss font, character set 0, variable pitch.
bool FixedFontLookup(PgRtfFontEnumInfo& info);

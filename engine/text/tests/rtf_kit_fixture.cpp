/*
 * Gives each test its own kit memory and globals, and wraps the kit calls for inserting,
 * formatting and dumping text. A test makes an object, formats it or reads RTF into it, then
 * compares the strings from the text dump, the run dump or the writer. Reads and writes share one
 * link bridge, so a link attached by a read can be described again by a later write on the same
 * fixture.
 */
#include "rtf_kit_fixture.h"

#include "pg_rtf_control_word_table.h"
#include "pg_rtf_reader.h"
#include "pg_rtf_writer.h"
#include "vq_exception.h"
#include "vq_memory_stream.h"

#include <cstring>
#include <sstream>

// Refusal comes before any change, so neither the list nor the object's styles are touched.
bool TestLinkBridge::AttachLink(KitRef object, const PgRtfHyperlink& link) {
    if (refuse)
        return false;
    AddLink(object, link);
    return true;
}

void TestLinkBridge::AddLink(KitRef object, PgRtfHyperlink link) {
    links.push_back(link);
    KitStyle style = ZeroStyle(), mask = ZeroStyle();
    style.linkTag = 2;
    // Taken after the push, so values start at 1: the first link gets 1, and DescribeLink(1) looks
    // in links[0].
    style.linkValue = static_cast<intptr_t>(links.size());
    // All bits set selects a field; the zeros elsewhere in the mask leave the run's other
    // formatting alone.
    mask.linkTag = -1;
    mask.linkValue = -1;
    const select_pair range{link.start, link.end};
    pgSetStyleInfo(object, &range, &style, &mask, 0);
}

bool TestLinkBridge::DescribeLink(intptr_t linkValue, PgRtfHyperlink& out) {
    // Zero and values past the list are refused before the subtraction below. On success only
    // kind, data and colours are filled in; start and end stay as the caller had them.
    if (linkValue < 1 || static_cast<size_t>(linkValue) > links.size())
        return false;
    const PgRtfHyperlink& l = links[static_cast<size_t>(linkValue - 1)];
    out.kind = l.kind;
    out.data1 = l.data1;
    out.data2 = l.data2;
    out.color = l.color;
    out.hasColor = l.hasColor;
    out.visitedColor = l.visitedColor;
    out.hasVisitedColor = l.hasVisitedColor;
    return true;
}

void RtfKitTest::SetUp() {
    // Memory must come up first because the globals are set up on it; TearDown goes in reverse
    // order.
    pgMemStartup(&mem, 0);
    pgInit(&globals, &mem);
}

void RtfKitTest::TearDown() {
    pgShutdown(&globals);
    pgMemShutdown(&mem);
}

KitRef RtfKitTest::NewObject(const std::string& text) {
    KitRef object = pgNew(&globals, 0, 0, 0, 0, 0);
    // ASSERT_NE needs a void function, so this helper can only use EXPECT_NE.
    EXPECT_NE(object, 0u);
    if (!text.empty())
        pgInsert(object, text.data(), static_cast<int32_t>(text.size()), 0, 2, 0, 0);
    // Puts the caret before the text, so a Read lands at offset 0 unless the test moves the
    // selection.
    pgSetSelection(object, 0, 0, 0, 0);
    return object;
}

int32_t RtfKitTest::Read(KitRef object, const std::string& rtf) {
    try {
        PgRtfReader reader(new PgRtfKitText(object, &bridge), 0);
        VqMemoryStream stream;
        stream.Write(rtf.data(), static_cast<uint32_t>(rtf.size()));
        reader.Read(stream);
    } catch (const PgRtfException& e) {
        return e.code;
    }
    return 0;
}

std::string RtfKitTest::Write(KitRef object, PgRtfFontLookup lookup) {
    PgRtfWriter writer(new PgRtfKitText(object, &bridge), std::nullopt,
                       lookup ? lookup : FixedFontLookup);
    VqMemoryStream stream;
    writer.Write(stream);
    // The explicit length keeps zero bytes in the output.
    return std::string(reinterpret_cast<const char*>(stream.Data()), stream.Length());
}

void RtfKitTest::SetStyle(KitRef object, int32_t a, int32_t b, const KitStyle& style,
                          const KitStyle& mask) {
    const select_pair range{a, b};
    // A failure here ends only this helper, not the test that called it.
    ASSERT_NE(pgSetStyleInfo(object, &range, &style, &mask, 0), 0);
}

void RtfKitTest::SetFont(KitRef object, int32_t a, int32_t b, const char* face) {
    KitFont font, mask;
    std::memset(&font, 0, sizeof font);
    std::memset(&mask, 0, sizeof mask);
    // Copying at most 63 bytes into the cleared record leaves byte 63 zero, so a longer face is
    // cut but still terminated.
    std::strncpy(reinterpret_cast<char*>(font.name), face, 63);
    font.flags = KIT_FONT_C_STRING;
    std::memset(mask.name, 0xFF, sizeof mask.name);
    mask.flags = 0xFFFF;
    const select_pair range{a, b};
    ASSERT_NE(pgSetFontInfo(object, &range, &font, &mask, 0), 0);
}

void RtfKitTest::SetPar(KitRef object, int32_t a, int32_t b, const KitPar& par,
                        const KitPar& mask) {
    const select_pair range{a, b};
    ASSERT_NE(pgSetParInfo(object, &range, &par, &mask, 0), 0);
}

std::string KitText(KitRef object) {
    const int32_t n = pgTextSize(object);
    text_block* block = pgFindTextBlock(object, 0, nullptr, 0, 0);
    if (!block)
        return "<no block>";
    const char* bytes = static_cast<const char*>(UseMemory(block->text));
    // Copied while the block is in use, since the pointer must not be relied on after UnuseMemory.
    std::string out(bytes, bytes + n);
    UnuseMemory(block->text);
    return out;
}

std::string KitRuns(KitRef object, bool withLinkValues) {
    // The first call, with no buffer, answers the count that sizes the vector for the second.
    std::vector<KitFont> fonts(static_cast<size_t>(pgGetFontRecords(object, nullptr, 0)));
    pgGetFontRecords(object, fonts.data(), static_cast<int32_t>(fonts.size()));
    std::ostringstream out;
    KitStyleWalk walk;
    pgPrepareStyleWalk(object, 0, &walk, 1);
    while (pgWalkNextStyle(&walk) >= 0) {
        const KitStyle& s = walk.style;
        std::string face;
        if (s.fontIndex < fonts.size()) {
            const KitFont& f = fonts[s.fontIndex];
            // A face is either zero-terminated or led by a length byte, depending on the flag. A
            // font index past the table leaves the face blank.
            face = (f.flags & KIT_FONT_C_STRING)
                       ? std::string(reinterpret_cast<const char*>(f.name),
                                     strnlen(reinterpret_cast<const char*>(f.name), 64))
                       : std::string(reinterpret_cast<const char*>(f.name + 1), f.name[0]);
        }
        // Size and colours print in hex, so a stored 24 shows as 18; decimal is restored before
        // the link fields.
        out << walk.offset << "-" << walk.runEnd << " " << face << " " << std::hex << s.pointSize
            << " fg" << pgColorToOS(&s.foreColor) << " bg" << pgColorToOS(&s.backColor) << std::dec
            << " link" << s.linkTag << ":" << (withLinkValues ? s.linkValue : 0) << " [";
        // An entry of 1 prints as its index alone: entry 0 at 1 and entry 5 at 3 give "0,5=3,".
        for (int i = 0; i < 32; ++i)
            if (s.styles[i])
                out << i << (s.styles[i] != 1 ? "=" + std::to_string(s.styles[i]) : "") << ",";
        out << "] just" << walk.par.justification << " sp" << walk.par.spacing << " lh"
            << walk.par.lineHeight << "\n";
    }
    pgPrepareStyleWalk(object, 0, nullptr, 0);
    return out.str();
}

KitStyle ZeroStyle() {
    KitStyle s;
    std::memset(&s, 0, sizeof s);
    return s;
}

KitPar ZeroPar() {
    KitPar p;
    std::memset(&p, 0, sizeof p);
    return p;
}

bool FixedFontLookup(PgRtfFontEnumInfo& info) {
    // The answer ignores the face, so written RTF does not depend on the fonts installed.
    info.found = true;
    info.familyWord = kRtfWordFSwiss;
    info.charSet = 0;
    info.pitch = 2;
    return true;
}

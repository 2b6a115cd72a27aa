// The RTF reader into a kit object: fonts, character sets, links, progress, the command-list
// form, and a stream that arrives in pieces.
#include "pg_rtf_reader.h"
#include "rtf_kit_fixture.h"
#include "vq_exception.h"
#include "vq_memory_stream.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using RtfReaderKit = RtfKitTest;

// Bold splits the four characters at offset 2, so the face is looked for in both runs: once where
// \f0 stands alone and once where \b follows it.
TEST_F(RtfReaderKit, FontZeroInABodyWithoutColourTableKeepsItsFace) {
    KitRef o = NewObject();
    ASSERT_EQ(Read(o, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0 ab\\f0\\b cd}"), 0);
    EXPECT_EQ(KitText(o), "abcd");
    const std::string runs = KitRuns(o);
    EXPECT_NE(runs.find("0-2 Arial"), std::string::npos) << runs;
    EXPECT_NE(runs.find("2-4 Arial"), std::string::npos) << runs;
}

// The same byte D5 is read under two character sets. \mac turns it into 92, the mark it stands for
// there, while \pc leaves it as D5. \lquote arrives as 91.
TEST_F(RtfReaderKit, MacintoshBytesGoThroughTheKitsMap) {
    KitRef mac = NewObject();
    ASSERT_EQ(Read(mac, "{\\rtf1\\mac \\'d5\\lquote}"), 0);
    EXPECT_EQ(KitText(mac), "\x92\x91");
    KitRef pc = NewObject();
    ASSERT_EQ(Read(pc, "{\\rtf1\\pc \\'d5}"), 0);
    EXPECT_EQ(KitText(pc), "\xD5");
}

TEST_F(RtfReaderKit, InsertsAtTheInsertionPoint) {
    KitRef o = NewObject("[]");
    // An empty selection at offset 1 puts the caret between the brackets, so the closing bracket
    // has to end up behind everything read.
    pgSetSelection(o, 1, 1, 0, 0);
    ASSERT_EQ(Read(o, "{\\rtf1 ab\\par cd}"), 0);
    EXPECT_EQ(KitText(o), "[ab\rcd]");
}

TEST_F(RtfReaderKit, FailuresRaiseTheirCodeAndKeepWhatWasInserted) {
    // Each row holds the input, the code Read answers with and the text left in the object
    // afterwards. In the second row "ab" was inserted before the empty font table raised 2, so it
    // stays while "x" never arrives. The third row ends in the middle of a control word, which is
    // no failure.
    const struct {
        const char* rtf;
        int32_t code;
        const char* text;
    } cases[] = {
        {"{\\rtf2 x}", 1, ""},
        {"{\\rtf1 ab{\\colortbl;}{\\fonttbl}x}", 2, "ab"},
        {"{\\rtf1 ab\\aaaaaaaa", 0, "ab"},
    };
    for (const auto& c : cases) {
        KitRef o = NewObject();
        EXPECT_EQ(Read(o, c.rtf), c.code) << c.rtf;
        EXPECT_EQ(KitText(o), c.text) << c.rtf;
    }
    KitRef deep = NewObject();
    // 10001 opening braces with nothing closing them nest too deeply, which has a code of its own,
    // 4.
    EXPECT_EQ(Read(deep, std::string(10001, '{')), 4);
    KitRef longWord = NewObject();
    // A control word of 8191 letters is too long and gives 3. The "a" ahead of it was already
    // inserted and stays.
    EXPECT_EQ(Read(longWord, "{\\rtf1 a\\" + std::string(8191, 'w') + "}"), 3);
    EXPECT_EQ(KitText(longWord), "a");
}

TEST_F(RtfReaderKit, LinksAttachAfterTheNextInsertionOrAtTheEnd) {
    KitRef o = NewObject();
    {
        // The inner scope matters: destroying the reader is what ends the document, and the checks
        // below it depend on that.
        PgRtfReader reader(new PgRtfKitText(o, &bridge), 0);
        // The outer group is left open and nothing follows "here", so no later insertion can
        // trigger the attachment of the link.
        const std::string rtf = "{\\rtf1 ab{\\vqlink5{\\*\\vqlinkinfotxt abc}here}";
        reader.ReadBytes(rtf.data(), rtf.size());
        EXPECT_TRUE(bridge.links.empty());
    }
    ASSERT_EQ(bridge.links.size(), 1u);
    EXPECT_EQ(bridge.links[0].kind, 5);
    EXPECT_EQ(bridge.links[0].data1, "abc");
    // "ab" takes offsets 0 to 2 and "here" 2 to 6. The link's data "abc" is not part of the text
    // and moves no offset.
    EXPECT_EQ(bridge.links[0].start, 2);
    EXPECT_EQ(bridge.links[0].end, 6);
    EXPECT_NE(KitRuns(o).find("2-6 Times New Roman c0000 fg0 bg10101 link2:1"), std::string::npos)
        << KitRuns(o);

    // A link the text refuses is dropped, and the reading goes on.
    bridge.refuse = true;
    KitRef p = NewObject();
    EXPECT_EQ(Read(p, "{\\rtf1{\\vqlink1 x}y}"), 0);
    EXPECT_EQ(KitText(p), "xy");
    // The count is still that of the first half, so the refused link left nothing in the bridge.
    EXPECT_EQ(bridge.links.size(), 1u);
}

TEST_F(RtfReaderKit, ProgressSeesEveryInsertion) {
    KitRef o = NewObject();
    // The callback is a lambda without captures, so what it sees travels through the user pointer
    // into this record.
    struct Seen {
        int calls = 0;
        KitRef object = 0;
    } seen;
    {
        PgRtfReader reader(
            new PgRtfKitText(o, &bridge), 0,
            [](void* user, KitRef object, const KitRect&, const KitRect&) {
                auto* s = static_cast<Seen*>(user);
                ++s->calls;
                s->object = object;
            },
            &seen);
        const std::string rtf = "{\\rtf1 ab\\b cd\\b0 ef}";
        reader.ReadBytes(rtf.data(), rtf.size());
    }
    // The bold words cut the text into "ab", "cd" and "ef", and each piece is one insertion with
    // one call.
    EXPECT_EQ(seen.calls, 3);
    EXPECT_EQ(seen.object, o);
}

// A progress callback that reads again with the same reader gets VqBufferInUse; the outer
// read goes on undisturbed.
TEST_F(RtfReaderKit, AReadFromInsideItsOwnProgressIsRefused) {
    KitRef o = NewObject();
    // Holds the reader the callback calls back into and the number of calls that were refused.
    struct Nested {
        PgRtfReader* reader = nullptr;
        int refused = 0;
    } nested;
    {
        PgRtfReader reader(
            new PgRtfKitText(o, &bridge), 0,
            [](void* user, KitRef, const KitRect&, const KitRect&) {
                auto* n = static_cast<Nested*>(user);
                // The many open groups would upset the outer read's nesting, and "zz" would show
                // up in the text, if any of this were taken in.
                const std::string more = "{\\rtf1 {{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{{ zz}";
                try {
                    n->reader->ReadBytes(more.data(), more.size());
                } catch (const VqBufferInUse&) {
                    ++n->refused;
                }
            },
            &nested);
        // The reader exists only after its callback has been given, so its address is filled in
        // here, before the first byte is read.
        nested.reader = &reader;
        const std::string rtf = "{\\rtf1 ab{\\b cd{\\i ef}}gh}";
        reader.ReadBytes(rtf.data(), rtf.size());
    }
    // The outer text comes in as "ab", "cd", "ef" and "gh". Each insertion calls the callback
    // once, and each call is refused.
    EXPECT_EQ(nested.refused, 4);
    EXPECT_EQ(KitText(o), "abcdefgh");
}

TEST_F(RtfReaderKit, TheCommandListFormTakesTheInsertions) {
    // Stands in for a command list: it gathers the inserted bytes and counts the style changes
    // without touching the object.
    struct Commands : PgRtfCommandSink {
        void AddStyleChange(KitRef) override { ++styleChanges; }
        void AddInsertion(KitRef, const char* bytes, size_t count) override {
            inserted.append(bytes, count);
        }
        int styleChanges = 0;
        std::string inserted;
    } commands;
    KitRef o = NewObject();
    {
        // With a sink as the last argument the insertions go to it, which is why the object's own
        // text is still empty at the end.
        PgRtfReader reader(new PgRtfKitText(o, &bridge), 0, nullptr, nullptr, &commands);
        const std::string rtf = "{\\rtf1\\qc ab\\par cd}";
        reader.ReadBytes(rtf.data(), rtf.size());
    }
    EXPECT_EQ(commands.inserted, "ab\rcd");
    EXPECT_EQ(KitText(o), "");
    EXPECT_EQ(commands.styleChanges, 2); // the style, then the changed paragraph
}

// A reader kept while its stream grows reads one document: every feed gives the text, runs,
// paragraph records and links of one feed.
TEST_F(RtfReaderKit, ChunkFeedsThroughAGrowingStream) {
    const std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}"
        "{\\colortbl\\red0\\green0\\blue0;\\red255\\green255\\blue255;\\red9\\green8\\blue7;}"
        "\\qc\\sl360\\slmult1 ab\\par cd\\b bold\\b0  \\'e9x\\tab{\\super up}\\f1\\fs21 mono\\par"
        "\\qr{\\vqlink7 link{\\*\\vqlinkinfotxt data}\\vqlinkcred1}\\cf2\\cb1 tail\\{\\}\\\\ end}";
    // Each cut is the end offset of one piece. The pieces are appended to one stream, and the same
    // reader reads it after each of them. The result joins text and runs into one string, so a
    // single comparison covers both. A bridge of its own keeps each feed's links apart from those
    // of the others.
    const auto feed = [&](const std::vector<size_t>& cuts, std::vector<PgRtfHyperlink>& links) {
        TestLinkBridge own;
        KitRef o = NewObject();
        {
            PgRtfReader reader(new PgRtfKitText(o, &own), 0);
            VqMemoryStream stream;
            size_t written = 0;
            std::vector<size_t> all = cuts;
            // The full length is the last cut, so the remainder is always written; with no cuts at
            // all the document goes in as one piece.
            all.push_back(rtf.size());
            for (size_t cut : all) {
                // Reading shares the stream's position with writing, so each piece is placed
                // explicitly behind the last one.
                stream.Seek(static_cast<uint32_t>(written));
                stream.Write(rtf.data() + written, static_cast<uint32_t>(cut - written));
                written = cut;
                reader.Read(stream);
            }
        }
        // Taken after the reader is gone, since a link may be attached only when the reader ends.
        links = own.links;
        return KitText(o) + "|" + KitRuns(o, false);
    };
    std::vector<PgRtfHyperlink> wholeLinks;
    const std::string whole = feed({}, wholeLinks);
    // Without this check, a reader that lost the link in every feed would still pass the
    // comparisons below.
    ASSERT_EQ(wholeLinks.size(), 1u);
    std::vector<std::vector<size_t>> feeds(2);
    // The first feed cuts after every byte, so control words, hex escapes and group marks are all
    // split somewhere.
    for (size_t i = 1; i < rtf.size(); ++i)
        feeds[0].push_back(i);
    for (size_t i = 7; i < rtf.size(); i += 7)
        feeds[1].push_back(i);
    // A fixed seed gives the same cuts on each run, so a failure can be repeated.
    std::mt19937 random(4);
    for (int k = 0; k < 5; ++k) {
        std::vector<size_t> cuts;
        // Pieces are 1 to 50 bytes long, since the remainder 0 to 49 has 1 added; a piece is never
        // empty.
        for (size_t at = 1 + random() % 50; at < rtf.size(); at += 1 + random() % 50)
            cuts.push_back(at);
        feeds.push_back(cuts);
    }
    for (const auto& cuts : feeds) {
        std::vector<PgRtfHyperlink> links;
        EXPECT_EQ(feed(cuts, links), whole) << cuts.size();
        EXPECT_EQ(links, wholeLinks);
    }
}

} // namespace

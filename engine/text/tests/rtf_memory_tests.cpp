// The RTF reader and writer when memory runs out: every allocation of a read and of a write is
// refused in turn (the blocks of new and of the text kit included). Each refusal gives
// VqAllocationException and nothing else; a failed read leaves the text, its runs and its
// paragraph records as they were; a failed write leaves the text unlocked and unchanged; the
// kit's memory comes back whole; and a run that no refusal struck gives the whole result.
#include "kit_object.h"
#include "pg_rtf_reader.h"
#include "pg_rtf_writer.h"
#include "rtf_kit_fixture.h"
#include "vq_alloc.h"
#include "vq_exception.h"
#include "vq_memory_stream.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Fonts, colours, character and paragraph formatting, a superscript group, a link, document
// information, a picture placeholder and escapes.
const char kDocument[] =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times New Roman;}}"
    "{\\colortbl\\red0\\green0\\blue0;\\red200\\green10\\blue10;\\red255\\green255\\blue255;}"
    "{\\info{\\title A title}{\\author Someone}}"
    "\\pard\\qc\\sl480 Centred \\b bold\\b0 , \\i italic\\i0 , \\ul under\\ulnone\\par"
    "\\ql\\f1\\fs21\\cf1 Red ten and a half{\\super up}\\'e9\\{\\}\\\\\\tab end\\par"
    "{\\vqlink5{\\*\\vqlinkinfotxt abc}here} after {\\pict 0123}\\cb2 white}";

// Out-of-memory runs: with the hook refusing request failAt, answers whether the step raised
// VqAllocationException; any other exception fails the test.
struct Refusal {
    // from: this request and every later one are refused, not this one alone.
    template <class Step> bool Run(size_t failAt, Step step, bool from = false) {
        VqAllocHook hook;
        (from ? hook.failFrom : hook.failAt) = failAt;
        VqAllocHook::Install(&hook);
        bool refused = false;
        try {
            step();
        } catch (const VqAllocationException&) {
            refused = true;
        } catch (const std::exception& e) {
            ADD_FAILURE() << "request " << failAt << ": " << typeid(e).name();
        } catch (...) {
            ADD_FAILURE() << "request " << failAt << ": an exception outside the engine's family";
        }
        VqAllocHook::Remove();
        reached = hook.requests >= failAt;
        return refused;
    }
    bool reached = false; // the refused request was made
};

class RtfMemory : public RtfKitTest {
protected:
    // The text the document is read into: two paragraphs, the first centred, the caret
    // between them unless a selection is given.
    KitRef Target(int32_t selStart = 4, int32_t selEnd = 4) {
        KitRef object = NewObject("head\rtail");
        KitPar par = ZeroPar(), mask = ZeroPar();
        par.justification = 1;
        mask.justification = -1;
        SetPar(object, 0, 4, par, mask);
        pgSetSelection(object, selStart, selEnd, 0, 0);
        return object;
    }

    static bool Sound(KitRef object) {
        pgkit::KitObject& o = pgkit::KitObject::From(object);
        return o.CheckInvariants() && o.lines.CheckInvariants();
    }

    static bool Unlocked(KitRef object) {
        const int32_t size = pgTextSize(object);
        if (pgInsert(object, "x", 1, size, 2, 0, 0) == 0)
            return false;
        const select_pair added{size, size + 1};
        return pgDelete(object, &added, 0) != 0;
    }

    // Reads the document into a new target at every refusal in turn, from the first request
    // until a run completes without one.
    void ReadAtEveryRefusal(int32_t selStart, int32_t selEnd) {
        const size_t kitBytes = mem.allocatedBytes;
        const int32_t kitObjects = mem.liveObjects;
        KitRef whole = Target(selStart, selEnd);
        ASSERT_EQ(Read(whole, kDocument), 0);
        const std::string wholeText = KitText(whole), wholeRuns = KitRuns(whole, false);
        pgDispose(whole);

        int refusals = 0;
        for (size_t failAt = 1;; ++failAt) {
            KitRef object = Target(selStart, selEnd);
            const std::string text = KitText(object), runs = KitRuns(object);
            int32_t a = 0, b = 0;
            pgGetSelection(object, &a, &b);
            auto* adaptor = new PgRtfKitText(object, &bridge);
            VqMemoryStream stream;
            stream.Write(kDocument, sizeof kDocument - 1);
            Refusal refusal;
            const bool refused = refusal.Run(failAt, [&] {
                PgRtfReader reader(adaptor, 0);
                reader.Read(stream);
            });
            EXPECT_TRUE(Sound(object)) << failAt;
            if (refused) {
                ++refusals;
                EXPECT_EQ(KitText(object), text) << failAt;
                EXPECT_EQ(KitRuns(object), runs) << failAt;
                int32_t a2 = 0, b2 = 0;
                pgGetSelection(object, &a2, &b2);
                EXPECT_EQ(a2, a) << failAt;
                EXPECT_EQ(b2, b) << failAt;
            } else {
                EXPECT_EQ(KitText(object), wholeText) << failAt;
                // A link whose attachment ran out of memory is dropped; the rest is whole.
                if (!refusal.reached) {
                    EXPECT_EQ(KitRuns(object, false), wholeRuns) << failAt;
                }
            }
            pgDispose(object);
            EXPECT_EQ(mem.allocatedBytes, kitBytes) << failAt;
            EXPECT_EQ(mem.liveObjects, kitObjects) << failAt;
            if (::testing::Test::HasFailure() || !refusal.reached)
                break;
        }
        EXPECT_GT(refusals, 50);
    }
};

TEST_F(RtfMemory, AReadThatRunsOutOfMemoryLeavesTheTextAsItWas) {
    ReadAtEveryRefusal(4, 4);
}

TEST_F(RtfMemory, AReadOverASelectionThatRunsOutOfMemoryPutsTheSelectionBack) {
    ReadAtEveryRefusal(2, 7);
}

// When memory stays short, taking a read back may fail too: the read still raises
// VqAllocationException, the text stays sound, and nothing is leaked.
TEST_F(RtfMemory, AReadWhileMemoryStaysShortRaisesAndLeavesASoundText) {
    const size_t kitBytes = mem.allocatedBytes;
    const int32_t kitObjects = mem.liveObjects;
    for (size_t failFrom = 1;; ++failFrom) {
        KitRef object = Target(2, 7);
        auto* adaptor = new PgRtfKitText(object, &bridge);
        VqMemoryStream stream;
        stream.Write(kDocument, sizeof kDocument - 1);
        Refusal refusal;
        const bool refused = refusal.Run(
            failFrom,
            [&] {
                PgRtfReader reader(adaptor, 0);
                reader.Read(stream);
            },
            true);
        // A layout that could not follow a change is made again at the next query.
        pgTotalTextHeight(object, 1);
        EXPECT_TRUE(Sound(object)) << failFrom;
        EXPECT_TRUE(refused || !refusal.reached) << failFrom;
        pgDispose(object);
        EXPECT_EQ(mem.allocatedBytes, kitBytes) << failFrom;
        EXPECT_EQ(mem.liveObjects, kitObjects) << failFrom;
        if (::testing::Test::HasFailure() || !refusal.reached)
            break;
    }
}

// A progress callback that edits the text before the reader runs out of memory: the reader
// cannot tell its own bytes apart any more and leaves the text as it stands, sound.
TEST_F(RtfMemory, AReadWhoseCallbackEditedTheTextLeavesItAsItStands) {
    for (size_t failAt = 1;; ++failAt) {
        KitRef object = Target();
        auto* adaptor = new PgRtfKitText(object, &bridge);
        VqMemoryStream stream;
        stream.Write(kDocument, sizeof kDocument - 1);
        Refusal refusal;
        const bool refused = refusal.Run(failAt, [&] {
            PgRtfReader reader(
                adaptor, 0,
                [](void*, KitRef text, const KitRect&, const KitRect&) {
                    pgInsert(text, "!", 1, 0, 2, 0, 0);
                },
                nullptr);
            reader.Read(stream);
        });
        pgTotalTextHeight(object, 1);
        EXPECT_TRUE(pgkit::KitObject::From(object).CheckInvariants()) << failAt;
        EXPECT_TRUE(pgkit::KitObject::From(object).lines.CheckInvariants()) << failAt;
        if (refused) {
            EXPECT_EQ(KitText(object).find("head"), KitText(object).find_first_not_of('!'))
                << failAt;
        }
        pgDispose(object);
        if (::testing::Test::HasFailure() || !refusal.reached)
            break;
    }
}

// A reader that ran out of memory takes back only its own Read: what earlier Reads of the
// same stream inserted stays, and it reads nothing more.
TEST_F(RtfMemory, AFailedReadOfAnArrivingStreamKeepsTheEarlierReadsAndEnds) {
    const std::string document = kDocument;
    const size_t half = document.find("Red");
    for (size_t failAt = 1;; ++failAt) {
        KitRef object = NewObject();
        VqMemoryStream stream;
        stream.Write(document.data(), static_cast<uint32_t>(half));
        PgRtfReader reader(new PgRtfKitText(object, &bridge), 0);
        reader.Read(stream);
        const std::string first = KitText(object), firstRuns = KitRuns(object);
        stream.Seek(stream.Length());
        stream.Write(document.data() + half, static_cast<uint32_t>(document.size() - half));
        Refusal refusal;
        const bool refused = refusal.Run(failAt, [&] { reader.Read(stream); });
        EXPECT_TRUE(Sound(object)) << failAt;
        if (refused) {
            EXPECT_EQ(KitText(object), first) << failAt;
            EXPECT_EQ(KitRuns(object), firstRuns) << failAt;
            EXPECT_THROW(reader.Read(stream), VqAllocationException);
            EXPECT_EQ(KitText(object), first) << failAt;
        }
        if (::testing::Test::HasFailure() || !refusal.reached)
            break;
    }
}

TEST_F(RtfMemory, AWriteThatRunsOutOfMemoryRaisesAndLeavesTheTextUnlocked) {
    KitRef object = Target();
    ASSERT_EQ(Read(object, kDocument), 0);
    const std::string text = KitText(object), runs = KitRuns(object);
    const std::string whole = Write(object, FixedFontLookup);
    int refusals = 0;
    for (size_t failAt = 1;; ++failAt) {
        auto* adaptor = new PgRtfKitText(object, &bridge);
        VqMemoryStream out;
        Refusal refusal;
        const bool refused = refusal.Run(failAt, [&] {
            PgRtfWriter writer(adaptor, std::nullopt, FixedFontLookup);
            writer.Write(out);
        });
        EXPECT_EQ(KitText(object), text) << failAt;
        EXPECT_EQ(KitRuns(object), runs) << failAt;
        EXPECT_TRUE(Sound(object)) << failAt;
        EXPECT_TRUE(Unlocked(object)) << failAt;
        if (refused)
            ++refusals;
        else
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), out.Length()), whole)
                << failAt;
        if (::testing::Test::HasFailure() || !refusal.reached)
            break;
    }
    EXPECT_GE(refusals, 5);
}

} // namespace

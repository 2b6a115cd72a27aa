// Property requests answered by real texts: which requests reach a text, the answers of each
// request class, and how the answers of several items merge.
#include "fake_engine_services.h"
#include "fake_item_commands.h"
#include "fake_text_commands.h"
#include "kit_text_page.h"
#include "pg_rtf_writer.h"
#include "style_bits.h"
#include "text_defaults_record.h"
#include "text_scene.h"
#include "vq_alloc.h"
#include "vq_command_stack.h"
#include "vq_frame_container.h"
#include "vq_item_iterators.h"
#include "vq_command_list.h"
#include "vq_memory_stream.h"
#include "vq_property_blocks.h"
#include "vq_property_request.h"
#include "vq_selection.h"
#include "vq_separator.h"
#include "vq_text_hyper_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <new>
#include <string>

namespace {

// The default field mask of -1 sets all bits, so no item kind is filtered out unless a test
// narrows it. Sets carry 77 as their undo name, and tests look for that number again in recorded
// commands, such as "columnStyle 6 77"; gets carry 0xFFFF. The answered count stays at its initial
// value, and Dispatch returns it after the walk.
PropertyRequest Request(int32_t requestClass, void* data, int get, int32_t fieldMask = -1) {
    PropertyRequest request;
    request.fieldMask = fieldMask;
    request.requestClass = requestClass;
    request.data = data;
    request.get = get;
    request.undoName = get ? 0xFFFF : 77;
    return request;
}

// Reads the whole stream wherever the last write left its position. The string gets its size from
// Length first, and an empty stream skips the read. Afterwards the position is at the end, so a
// caller that wants to read again has to seek.
std::string Contents(VqStream& stream) {
    std::string bytes(stream.Length(), '\0');
    stream.Seek(0);
    if (!bytes.empty())
        stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

// Runs the RTF writer directly over a range, with no request involved. The export tests compare a
// request's output with this, so they check the range and the stream handling of the request
// without fixing the RTF itself.
std::string WriterOutput(VqKitText& text, int32_t start, int32_t end) {
    VqMemoryStream stream;
    PgRtfWriter writer(new PgRtfKitText(text), select_pair{start, end});
    writer.Write(stream);
    return Contents(stream);
}

// A link that counts the requests it is offered.
class CountingLink : public VqTextHyperLink {
public:
    using VqTextHyperLink::VqTextHyperLink;
    // The count goes up before the base class decides, so a request the link declines is counted
    // too. That separates being offered a request, seen in offered, from answering it, seen in the
    // request's answered count.
    bool HandleRequest(PropertyRequest& request) override {
        ++offered;
        return VqTextHyperLink::HandleRequest(request);
    }
    int offered = 0;
};

// Each test gets a fresh scene, builds its texts, picks the selected items with SelectItems and
// sends a request in one of two ways. Dispatch goes through the document and so depends on the
// selection and the field mask; a direct HandleRequest on a text skips that walk and tests one
// text's answer by itself.
class TextRequests : public ::testing::Test {
protected:
    VqSelection& Selection() { return scene.document->GetSelection(); }
    // Selects the items, the first alone, the others added.
    void SelectItems(std::initializer_list<VqItem*> items) {
        // The list must hold at least one item, because its first element is read without a check.
        VqItem* alone = *items.begin();
        Selection().Select(alone, 0);
        // An item selected already only becomes the first: the others leave one by one.
        VqItemList selected = Selection().GetItems();
        // The loop walks a list object of its own, because Deselect changes the selection while
        // the loop is running.
        VqItemListIterator it(&selected);
        for (VqItem* item = it.First(); item; item = it.Next())
            if (item != alone)
                Selection().Deselect(item);
        // Mode 0 selects an item alone and mode 1 adds to what is selected. For {a, b} this gives
        // Select(a, 0) and then Select(b, 1), which leaves both selected with a first.
        bool first = true;
        for (VqItem* item : items) {
            Selection().Select(item, first ? 0 : 1);
            first = false;
        }
    }
    // Returns how many times the request was answered, not whether it succeeded: two selected
    // texts that both answer give 2. Some fields are filled or applied without an answer, so tests
    // check the data block as well as this number.
    int32_t Dispatch(PropertyRequest& request) {
        scene.document->DispatchPropertyRequest(request);
        return request.answered;
    }
    // The range is start inclusive and end exclusive: 5 to 11 in "some linked words" covers
    // "linked". It is set before the text gets the link. The text holds the link from then on, and
    // the returned pointer is for reading the counts while the link is alive.
    CountingLink* AddLink(VqKitText& text, int32_t start, int32_t end) {
        auto* link = new CountingLink(&text);
        link->SetRange(start, end);
        text.AddHyperlink(link);
        return link;
    }

    TextScene scene;
    // Records the commands that texts ask for. Tests that read the log clear it just before the
    // request under test, so that formatting done during the setup does not show up in it.
    FakeTextCommands textCommands;
};

// ---- Reaching texts ----

TEST_F(TextRequests, KindBitsAndTheLinkBit) {
    // The mask for a walk (argument 0) depends on the selection, because it adds the link bit when
    // the selection meets a link. The mask for a broadcast (argument 1) names just the kind of the
    // text, whatever is selected.
    VqKitText* main = scene.AddMainText("the main text");
    VqKitText* plain = scene.AddText(VqRect(10, 10, 300, 60), "plain words");
    VqKitText* linked = scene.AddText(VqRect(10, 100, 300, 150), "some linked words");
    AddLink(*linked, 5, 11);
    VqKitText caption;
    caption.isContainerText = 1;

    struct Case {
        VqKitText* text;
        int32_t start, end;
        int32_t walk, broadcast;
    };
    // The link covers characters 5 to 10. Selection 0 to 5 stops before character 5 and shares
    // nothing with it, 0 to 6 shares character 5, and 10 to 17 shares character 10. A caret counts
    // when it is strictly inside, so 7 does and 11, the link's end, does not.
    const Case cases[] = {
        {main, 0, 3, kKindMainText, kKindMainText},
        {plain, 0, 3, kKindOtherText, kKindOtherText},
        {&caption, 0, 0, kKindContainerText, kKindContainerText},
        {linked, 0, 5, kKindOtherText, kKindOtherText}, // touches the link's start only
        {linked, 0, 6, kKindOtherText | kKindTextHyperlink, kKindOtherText},
        {linked, 7, 7, kKindOtherText | kKindTextHyperlink, kKindOtherText}, // caret inside
        {linked, 11, 11, kKindOtherText, kKindOtherText},                    // caret at its end
        {linked, 10, 17, kKindOtherText | kKindTextHyperlink, kKindOtherText},
    };
    for (const Case& c : cases) {
        c.text->SetSelection(c.start, c.end, 0);
        EXPECT_EQ(c.text->GetRequestMask(0), c.walk) << c.start << " " << c.end;
        EXPECT_EQ(c.text->GetRequestMask(1), c.broadcast) << c.start << " " << c.end;
    }
}

TEST_F(TextRequests, FieldMaskOneReachesOnlyTheMainTextAndEightOnlyLinkedSelections) {
    VqKitText* main = scene.AddMainText("the main text");
    VqKitText* plain = scene.AddText(VqRect(10, 10, 300, 60), "plain words");
    VqKitText* linked = scene.AddText(VqRect(10, 100, 300, 150), "some linked words");
    VqKitText* away = scene.AddText(VqRect(10, 200, 300, 250), "some linked words");
    AddLink(*linked, 5, 11);
    AddLink(*away, 5, 11);
    // Both texts have a link at 5 to 11, but only this selection, 6 to 8, lies in it. The other
    // one, 12 to 17, starts after the link has ended, so the request for linked selections finds
    // one text and not two.
    linked->SetSelection(6, 8, 0);
    away->SetSelection(12, 17, 0);
    SelectItems({main, plain, linked, away});

    // A count request needs no data block: the number of answers is the result. With four items
    // selected, the field mask alone brings it down to one.
    PropertyRequest count = Request(kRequestCount, nullptr, 1, kKindMainText);
    EXPECT_EQ(Dispatch(count), 1);
    PropertyRequest links = Request(kRequestCount, nullptr, 1, kKindTextHyperlink);
    EXPECT_EQ(Dispatch(links), 1);
    // A survey collects the kinds of every item it reaches.
    int32_t kinds = 0;
    // A field mask of 0 together with a data pointer turns the count into a survey: the kinds
    // found are gathered into the integer instead of being used as a filter. The check below looks
    // at the low byte only.
    PropertyRequest survey = Request(kRequestCount, &kinds, 1, 0);
    Dispatch(survey);
    EXPECT_EQ(kinds & 0xFF, kKindMainText | kKindOtherText | kKindTextHyperlink);
}

// The request asks for frames, which a text is not, so the single answer has to come from the
// container that the caption points to. BeginRequest is the step that passes it on, before the
// text handles anything itself.
TEST_F(TextRequests, AContainersTextOffersTheRequestToItsOwner) {
    VqFrameContainer frame;
    VqKitText caption;
    caption.isContainerText = 1;
    caption.ownerContainer = &frame;
    PropertyRequest request = Request(kRequestCount, nullptr, 1, kKindFrame);
    caption.BeginRequest(request);
    EXPECT_EQ(request.answered, 1);
    // Any other text offers nothing.
    VqKitText* plain = scene.AddText(VqRect(10, 10, 300, 60), "plain");
    PropertyRequest other = Request(kRequestCount, nullptr, 1, kKindFrame);
    plain->BeginRequest(other);
    EXPECT_EQ(other.answered, 0);
    // The link to the owner is cut before the locals are destroyed. The caption is declared after
    // the frame and so is destroyed first, with no owner set by then.
    caption.ownerContainer = nullptr;
}

// The caret at 0 is inside neither link, yet both are offered the request and both answer. The
// broadcast in EndRequest goes by the text's list of links and leaves the selection out, unlike
// the link requests of class 102 further down.
TEST_F(TextRequests, EndRequestBroadcastsToEveryLinkOfTheText) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 300, 60), "one two three four");
    CountingLink* a = AddLink(*text, 0, 3);
    CountingLink* b = AddLink(*text, 8, 13);
    text->SetSelection(0, 0, 0);
    PropertyRequest request = Request(kRequestCount, nullptr, 1, kKindTextHyperlink);
    text->EndRequest(request);
    EXPECT_EQ(a->offered, 1);
    EXPECT_EQ(b->offered, 1);
    EXPECT_EQ(request.answered, 2);
}

// ---- Class 3 ----

TEST_F(TextRequests, AHideSetHidesThePlainTextsParentAndAGetHidesNothing) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 300, 60), "inside a group");
    SelectItems({text});
    VqMiscProp get;
    // The block starts out with kHide in it, so a get that acted on the value would hide
    // something. The answer overwrites it with kIsShown, which proves that the field was written.
    get.asked = VqMiscProp::kVisibility;
    get.hideKind = VqMiscProp::kHide;
    PropertyRequest asked = Request(kRequestMisc, &get, 1);
    Dispatch(asked);
    EXPECT_FALSE(scene.page->IsHidden());
    EXPECT_FALSE(text->IsHidden());
    EXPECT_EQ(get.hideKind, VqMiscProp::kIsShown) << "the get reports, it does not act";

    // The same field with get set to 0 is a command. It moves up from the text to its page, takes
    // the text out of the selection and leaves one step on the document's command stack, which the
    // undo below reverses.
    VqMiscProp set;
    set.asked = VqMiscProp::kVisibility;
    set.hideKind = VqMiscProp::kHide;
    PropertyRequest hide = Request(kRequestMisc, &set, 0);
    EXPECT_GE(Dispatch(hide), 1);
    EXPECT_TRUE(scene.page->IsHidden()) << "the group goes";
    EXPECT_FALSE(text->IsHidden()) << "not the text itself";
    EXPECT_EQ(set.asked, VqMiscProp::kVisibility) << "the mask bit is put back";
    EXPECT_FALSE(Selection().Contains(text));
    scene.document->GetCommandStack().Undo();
    EXPECT_FALSE(scene.page->IsHidden());
}

// For a main text the hide stops at the text. Passing it up, as a plain text does, would reach the
// document here and hide everything with it.
TEST_F(TextRequests, AMainTextHidesItselfNotTheDocument) {
    VqKitText* main = scene.AddMainText("main");
    SelectItems({main});
    VqMiscProp set;
    set.asked = VqMiscProp::kVisibility;
    set.hideKind = VqMiscProp::kHide;
    PropertyRequest hide = Request(kRequestMisc, &set, 0);
    Dispatch(hide);
    EXPECT_FALSE(scene.document->IsHidden());
    EXPECT_TRUE(main->IsHidden());
}

// A text adds its formats to the shared word with an OR and never removes another item's bits. Bit
// 0x20 in seen tells whether somebody answered before, and bit 0x20 in same tells whether the
// answers agree.
TEST_F(TextRequests, ExportFormatsWordOfBit0x20) {
    VqKitText* a = scene.AddText(VqRect(10, 10, 300, 60), "a");
    VqKitText* b = scene.AddText(VqRect(10, 100, 300, 150), "b");
    struct Case {
        int32_t seenBefore;
        int32_t wordBefore;
        bool same;
    };
    // The first answer sets seen and same; a later one clears same when another item put a
    // format of its own into the word.
    const Case cases[] = {
        {0, 0, true},
        {0x20, 0x300000, true},
        {0x20, 0x400, false},
        {0x20, 0x01000000, false},
    };
    // Each case plays a later answer by preparing the block as an earlier item would have left it.
    // With 0x400 in the word the text makes it 0x300400 and the same bit is off; with 0x300000 the
    // OR changes nothing and the bit is on.
    for (const Case& c : cases) {
        VqMiscProp block;
        block.asked = VqMiscProp::kExportFormats;
        block.seen = c.seenBefore;
        block.exportFormats = c.wordBefore;
        PropertyRequest request = Request(kRequestMisc, &block, 1);
        EXPECT_TRUE(a->HandleRequest(request));
        EXPECT_EQ(block.exportFormats, c.wordBefore | 0x300000);
        EXPECT_EQ((block.same & 0x20) != 0, c.same) << std::hex << c.wordBefore;
        EXPECT_NE(block.seen & 0x20, 0);
    }
    // Two texts, one word: the same bit stays.
    SelectItems({a, b});
    VqMiscProp block;
    block.asked = VqMiscProp::kExportFormats;
    PropertyRequest request = Request(kRequestMisc, &block, 1);
    EXPECT_EQ(Dispatch(request), 2);
    EXPECT_EQ(block.exportFormats, 0x300000);
    EXPECT_NE(block.same & 0x20, 0);
}

// The range, the has-selection flag and the framing flag describe one text's selection, so they
// are answered only while that text is the sole selected item. The end of the test selects two
// items and finds all three untouched.
TEST_F(TextRequests, SelectionRangeAndFramingOfTheOnlySelectedText) {
    VqKitText* main = scene.AddMainText("0123456789");
    VqKitText* plain = scene.AddText(VqRect(10, 10, 300, 60), "abcdef");
    main->SetSelection(2, 6, 0);
    SelectItems({main});

    VqMiscProp block;
    block.asked = VqMiscProp::kRange | VqMiscProp::kHasTextSelection | VqMiscProp::kCanFrame;
    PropertyRequest get = Request(kRequestMisc, &block, 1);
    EXPECT_EQ(Dispatch(get), 1);
    EXPECT_EQ(block.rangeStart, 2);
    EXPECT_EQ(block.rangeEnd, 6);
    // The range has a seen and a same word of its own beside the block's general ones. The value 3
    // means that the two low bits are both set.
    EXPECT_EQ(block.rangeSeen, 3);
    EXPECT_EQ(block.rangeSame, 3);
    EXPECT_NE(block.seen & VqMiscProp::kRange, 0);
    EXPECT_EQ(block.hasTextSelection, 1);
    EXPECT_EQ(block.canFrame, 1);

    // A caret, a range alone (no answer), and a set of the range.
    main->SetSelection(4, 4, 0);
    // A caret is still an answer: the flag is 0 and its seen bit is set. The seen bit is how a
    // caller tells "no text is selected" from "nobody answered", where the field also may hold 0.
    VqMiscProp caret;
    caret.asked = VqMiscProp::kHasTextSelection;
    PropertyRequest caretGet = Request(kRequestMisc, &caret, 1);
    Dispatch(caretGet);
    EXPECT_EQ(caret.hasTextSelection, 0);
    EXPECT_NE(caret.seen & VqMiscProp::kHasTextSelection, 0);

    // A set of the range does its work but leaves the answered count at 0. A caller must not take
    // the 0 as a sign that the selection stayed as it was.
    VqMiscProp range;
    range.asked = VqMiscProp::kRange;
    range.rangeStart = 1;
    range.rangeEnd = 8;
    PropertyRequest rangeSet = Request(kRequestMisc, &range, 0);
    EXPECT_EQ(Dispatch(rangeSet), 0) << "the range does not answer";
    int32_t start = 0;
    int32_t end = 0;
    main->GetSelection(start, end);
    EXPECT_EQ(start, 1);
    EXPECT_EQ(end, 8);

    // A plain text cannot become a frame.
    SelectItems({plain});
    // For a plain text the framing flag is checked as 0. That differs from the case of two items
    // below, where the seen word stays 0 and the flag means nothing.
    VqMiscProp frame;
    frame.asked = VqMiscProp::kCanFrame;
    PropertyRequest frameGet = Request(kRequestMisc, &frame, 1);
    Dispatch(frameGet);
    EXPECT_EQ(frame.canFrame, 0);

    // With two selected items, the selection fields stay unanswered.
    SelectItems({main, plain});
    VqMiscProp two;
    two.asked = VqMiscProp::kRange | VqMiscProp::kHasTextSelection | VqMiscProp::kCanFrame;
    PropertyRequest twoGet = Request(kRequestMisc, &two, 1);
    EXPECT_EQ(Dispatch(twoGet), 0);
    EXPECT_EQ(two.seen, 0);
    EXPECT_EQ(two.rangeSeen, 0);
}

// The texts are asked directly through HandleRequest, so a text that is not selected can be asked
// too. A refusal is an answer of 0 and not a missing one: the call returns true in all three
// cases.
TEST_F(TextRequests, SeparatorsAreForTheOnlySelectedPlainText) {
    VqKitText* plain = scene.AddText(VqRect(10, 10, 300, 60), "abc");
    VqKitText* other = scene.AddText(VqRect(10, 100, 300, 150), "def");
    VqKitText caption;
    caption.isContainerText = 1;
    SelectItems({plain});
    struct Case {
        VqKitText* text;
        int32_t can;
    };
    for (const Case& c : {Case{plain, 1}, Case{other, 0}, Case{&caption, 0}}) {
        VqMiscProp block;
        block.asked = VqMiscProp::kCanMakeSeparator;
        PropertyRequest get = Request(kRequestMisc, &block, 1);
        EXPECT_TRUE(c.text->HandleRequest(get));
        EXPECT_EQ(block.canMakeSeparator, c.can);
    }
    // Two texts both answer "no".
    SelectItems({plain, other});
    // Two refusals are two equal answers, so the same bit stays set. The caller can take the 0 as
    // valid for the whole selection.
    VqMiscProp block;
    block.asked = VqMiscProp::kCanMakeSeparator;
    PropertyRequest get = Request(kRequestMisc, &block, 1);
    EXPECT_EQ(Dispatch(get), 2);
    EXPECT_EQ(block.canMakeSeparator, 0);
    EXPECT_NE(block.same & VqMiscProp::kCanMakeSeparator, 0);
}

// ---- Class 4 ----

TEST_F(TextRequests, ExportsPlainTextWithCrLfAndRtfAsTheWriterWritesIt) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 300, 100), "first line\rsecond line");
    text->SetSelection(3, 3, 0);
    struct Case {
        int32_t start, end;
        uint16_t format;
        std::string want; // empty: the writer's RTF of the range
    };
    // The paragraph break is character 10. Selection 6 to 14 is "line", the break and "sec", eight
    // characters, and comes out as nine bytes, because a lone carriage return is written as a
    // carriage return and a line feed.
    const Case cases[] = {
        {3, 3, 8, "first line\r\nsecond line"},
        {6, 14, 8, "line\r\nsec"},
        {3, 3, 28, ""},
        {6, 14, 28, ""},
    };
    for (const Case& c : cases) {
        text->SetSelection(c.start, c.end, 0);
        VqMemoryStream out;
        // The stream is not empty at the start. The comparison below is exact, so it also proves
        // that the export drops the old contents instead of appending to them or leaving a tail of
        // them behind.
        out.Write("old contents that go", 20);
        VqImportExportProp block;
        block.asked = VqImportExportProp::kExport;
        block.stream = &out;
        block.exportFormat = c.format;
        PropertyRequest request = Request(kRequestImportExport, &block, 0);
        EXPECT_TRUE(text->HandleRequest(request));
        EXPECT_EQ(block.done, 1);
        const int32_t start = c.start == c.end ? 0 : c.start;
        const int32_t end = c.start == c.end ? text->GetTextSize() : c.end;
        const std::string want = c.want.empty() ? WriterOutput(*text, start, end) : c.want;
        EXPECT_EQ(Contents(out), want) << c.start << " " << c.end << " " << c.format;
        // For RTF both sides of the comparison come from the same writer, so an error in it would
        // go unnoticed. These two checks look at the output itself, at how it opens and how it
        // closes.
        if (c.format == 28) {
            EXPECT_EQ(want.rfind("{\\rtf", 0), 0u);
            EXPECT_EQ(want.back() == '}' || want.back() == '\n', true);
        }
    }
}

// The return value does not tell whether an export took place, because the text answers either
// way. The done field does, but a 1 put there beforehand means that another item has already
// exported and the stream must be left as it is. Formats 3 and 0 leave done at 0.
TEST_F(TextRequests, AnExportIsDoneOnceAndOnlyForKnownFormats) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 300, 100), "abc");
    struct Case {
        uint16_t format;
        int32_t doneBefore;
    };
    for (const Case& c : {Case{8, 1}, Case{28, 1}, Case{3, 0}, Case{0, 0}}) {
        VqMemoryStream out;
        out.Write("keep", 4);
        VqImportExportProp block;
        block.asked = VqImportExportProp::kExport;
        block.stream = &out;
        block.exportFormat = c.format;
        block.done = c.doneBefore;
        PropertyRequest request = Request(kRequestImportExport, &block, 0);
        EXPECT_TRUE(text->HandleRequest(request)) << "the text answers in every case";
        EXPECT_EQ(block.done, c.doneBefore);
        EXPECT_EQ(Contents(out), "keep");
    }
    // A get exports nothing; no stream exports nothing.
    VqImportExportProp none;
    none.asked = VqImportExportProp::kExport;
    none.exportFormat = 8;
    PropertyRequest set = Request(kRequestImportExport, &none, 0);
    EXPECT_TRUE(text->HandleRequest(set));
    EXPECT_EQ(none.done, 0);
    VqMemoryStream out;
    VqImportExportProp got;
    got.asked = VqImportExportProp::kExport;
    got.stream = &out;
    got.exportFormat = 8;
    PropertyRequest get = Request(kRequestImportExport, &got, 1);
    EXPECT_FALSE(text->HandleRequest(get));
    EXPECT_EQ(out.Length(), 0u);
}

// ---- Class 5 ----

VqWindowsLogFont FontBlock() {
    VqWindowsLogFont block;
    block.seen = 0;
    return block;
}

TEST_F(TextRequests, TheFirstFontAnswerFillsEveryFieldAndLaterOnesClearTheirBits) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 300, 100), "Hello font");
    text->SelectAll(0);
    LOGFONTA lf{};
    lf.lfHeight = -16;
    lf.lfWeight = FW_BOLD;
    std::strcpy(lf.lfFaceName, "Arial");
    text->SetLogFont(&lf, 0, 0, 0);
    SelectItems({text});

    VqWindowsLogFont first = FontBlock();
    PropertyRequest get = Request(kRequestFont, &first, 1);
    EXPECT_EQ(Dispatch(get), 1);
    // The mask has one bit for each of the fourteen fields of a LOGFONT, from 0x1 for the height
    // to 0x2000 for the face name, which together make 0x3FFF.
    EXPECT_EQ(first.seen, 0x3FFF);
    EXPECT_EQ(first.same, 0x3FFF);
    EXPECT_STREQ(first.font.lfFaceName, "Arial");
    EXPECT_EQ(first.font.lfHeight, -16);
    EXPECT_EQ(first.font.lfWeight, FW_BOLD);

    // A block answered before by another item with one field apart.
    struct Case {
        void (*change)(VqLogFontA&);
        int32_t bit;
    };
    // Each change has to differ from what the text reports, otherwise the bit would stay set. The
    // last two names share a beginning with "Arial", one longer and one shorter, so comparing only
    // a common prefix of the names would fail here.
    const Case cases[] = {
        {[](VqLogFontA& f) { f.lfHeight = -30; }, 0x1},
        {[](VqLogFontA& f) { f.lfWidth = 5; }, 0x2},
        {[](VqLogFontA& f) { f.lfEscapement = 900; }, 0x4},
        {[](VqLogFontA& f) { f.lfOrientation = 900; }, 0x8},
        {[](VqLogFontA& f) { f.lfWeight = FW_NORMAL; }, 0x10},
        {[](VqLogFontA& f) { f.lfItalic = 1; }, 0x20},
        {[](VqLogFontA& f) { f.lfUnderline = 1; }, 0x40},
        {[](VqLogFontA& f) { f.lfStrikeOut = 1; }, 0x80},
        {[](VqLogFontA& f) { f.lfCharSet = 77; }, 0x100},
        {[](VqLogFontA& f) { f.lfOutPrecision = 9; }, 0x200},
        {[](VqLogFontA& f) { f.lfClipPrecision = 9; }, 0x400},
        {[](VqLogFontA& f) { f.lfQuality = 9; }, 0x800},
        {[](VqLogFontA& f) { f.lfPitchAndFamily = 0x31; }, 0x1000},
        {[](VqLogFontA& f) { std::strcpy(f.lfFaceName, "Courier New"); }, 0x2000},
        {[](VqLogFontA& f) { std::strcpy(f.lfFaceName, "Arial Black"); }, 0x2000},
        {[](VqLogFontA& f) { std::strcpy(f.lfFaceName, "Aria"); }, 0x2000},
    };
    // The block claims a full earlier answer with one field changed. For the height the expected
    // result is 0x3FFF without 0x1, which is 0x3FFE: one difference clears its own bit and leaves
    // the other thirteen alone.
    for (const Case& c : cases) {
        VqWindowsLogFont block;
        block.seen = 0x3FFF;
        block.same = 0x3FFF;
        block.font = first.font;
        c.change(block.font);
        PropertyRequest later = Request(kRequestFont, &block, 1);
        EXPECT_EQ(Dispatch(later), 1);
        EXPECT_EQ(block.same, 0x3FFF & ~c.bit) << std::hex << c.bit;
        EXPECT_EQ(block.seen, 0x3FFF);
    }
}

// The font is answered as a whole or not at all. Two faces in the selection are enough to leave
// even the other fields unfilled, with no answer and seen at 0. A set has no such limit and gives
// the whole selection one font.
TEST_F(TextRequests, MixedFacesLeaveTheFontUnansweredAndASetAppliesTheFont) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 300, 100), "abcdef");
    text->SetSelection(0, 3, 0);
    text->SetTextFace("Arial", 0, 0);
    text->SetSelection(3, 6, 0);
    text->SetTextFace("Courier New", 0, 0);
    text->SelectAll(0);
    SelectItems({text});
    VqWindowsLogFont mixed = FontBlock();
    PropertyRequest get = Request(kRequestFont, &mixed, 1);
    EXPECT_EQ(Dispatch(get), 0);
    EXPECT_EQ(mixed.seen, 0);
    EXPECT_EQ(mixed.font.lfFaceName[0], 0);

    VqWindowsLogFont set;
    set.font.lfHeight = -24;
    std::strcpy(set.font.lfFaceName, "Times New Roman");
    set.font.lfWeight = FW_NORMAL;
    textCommands.log.clear();
    PropertyRequest apply = Request(kRequestFont, &set, 0);
    EXPECT_EQ(Dispatch(apply), 1);
    LOGFONTA back{};
    EXPECT_EQ(text->GetLogFont(&back), 1);
    EXPECT_STREQ(back.lfFaceName, "Times New Roman");
    EXPECT_EQ(back.lfHeight, -24);
    ASSERT_FALSE(textCommands.log.empty());
    EXPECT_EQ(textCommands.log.front(), "style 15") << "undoable";
    scene.document->GetCommandStack().Undo();
    // The selection goes back to the first three characters before the face is read, since the
    // undo brings back two faces and only this part is Arial throughout.
    text->SetSelection(0, 3, 0);
    char face[32];
    text->GetTextFace(face, sizeof face);
    EXPECT_STREQ(face, "Arial");
}

// ---- Class 101 ----

TEST_F(TextRequests, TheOnlySelectedTextAnswersItsCharacterAndParagraphFields) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 300, 100), "some words here");
    text->SelectAll(0);
    text->SetTextFace("Arial", 0, 0);
    text->SetTypeSize(14, 0, 0);
    text->SetTextColor(0x0000FF, 0, 0);
    text->SetJustification(3, 0);
    // Only the first four characters become bold, so that the style word has one mixed bit while
    // the other fields are uniform over the whole selection.
    text->SetSelection(0, 4, 0);
    text->SetTextStyles(StyleBits::kBold, StyleBits::kBold, 0, 0, 0);
    text->SelectAll(0);
    SelectItems({text});

    TextDefaultsRecord block;
    block.fieldMask = TextDefaultsRecord::kStyles | TextDefaultsRecord::kFace |
                      TextDefaultsRecord::kTypeSize | TextDefaultsRecord::kTextColor |
                      TextDefaultsRecord::kBackColor | TextDefaultsRecord::kJustification |
                      TextDefaultsRecord::kLineSpacing | TextDefaultsRecord::kLeading;
    PropertyRequest get = Request(kRequestTextFormat, &block, 1);
    EXPECT_EQ(Dispatch(get), 1);
    EXPECT_EQ(block.filledFlags, block.fieldMask);
    // Styles are compared with what the text itself reports, as both the word and its own same
    // word. Bold is therefore mixed in styleSame, bit by bit, and not in the block's sameFlags.
    uint32_t sameWord = 0;
    EXPECT_EQ(block.styleWord, text->GetTextStyles(&sameWord));
    EXPECT_EQ(block.styleSame, sameWord);
    EXPECT_EQ(block.styleSame & StyleBits::kBold, 0u) << "bold is mixed";
    EXPECT_STREQ(block.faceName, "Arial");
    EXPECT_EQ(block.typeSize, 14);
    EXPECT_EQ(block.textColor, 0x0000FFu);
    EXPECT_EQ(block.justification, 3);
    EXPECT_EQ(block.lineSpacing, 0x10000);
    const uint32_t same = TextDefaultsRecord::kFace | TextDefaultsRecord::kTypeSize |
                          TextDefaultsRecord::kTextColor | TextDefaultsRecord::kBackColor |
                          TextDefaultsRecord::kJustification | TextDefaultsRecord::kLineSpacing |
                          TextDefaultsRecord::kLeading;
    EXPECT_EQ(block.sameFlags, same) << "the styles' detail is in their own same word";

    // Mixed sizes clear the size's same bit; the first value stays.
    text->SetSelection(0, 4, 0);
    text->SetTypeSize(20, 0, 0);
    text->SelectAll(0);
    TextDefaultsRecord mixed;
    mixed.fieldMask = TextDefaultsRecord::kTypeSize;
    PropertyRequest mixedGet = Request(kRequestTextFormat, &mixed, 1);
    Dispatch(mixedGet);
    EXPECT_EQ(mixed.filledFlags, TextDefaultsRecord::kTypeSize);
    EXPECT_EQ(mixed.sameFlags & TextDefaultsRecord::kTypeSize, 0u);

    // A later answer that differs clears the same bit.
    TextDefaultsRecord later;
    later.fieldMask = TextDefaultsRecord::kFace | TextDefaultsRecord::kJustification;
    later.filledFlags = later.fieldMask;
    later.sameFlags = later.fieldMask;
    std::strcpy(later.faceName, "arial"); // names compare case-sensitively
    later.justification = 3;
    PropertyRequest laterGet = Request(kRequestTextFormat, &later, 1);
    Dispatch(laterGet);
    EXPECT_EQ(later.sameFlags, static_cast<uint32_t>(TextDefaultsRecord::kJustification));
    EXPECT_STREQ(later.faceName, "arial");
}

TEST_F(TextRequests, SetsOfCharacterFieldsAreUndoableSteps) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 300, 100), "some words here");
    text->SelectAll(0);
    SelectItems({text});
    TextDefaultsRecord block;
    block.fieldMask = TextDefaultsRecord::kStyles | TextDefaultsRecord::kFace |
                      TextDefaultsRecord::kTypeSize | TextDefaultsRecord::kTextColor |
                      TextDefaultsRecord::kLineSpacing;
    // The mask picks the style bits to change and the word gives their new values. Only italic is
    // in the mask here, so the other styles of the text are not part of the request.
    block.styleWord = StyleBits::kItalic;
    block.styleMask = StyleBits::kItalic;
    std::strcpy(block.faceName, "Courier New");
    block.typeSize = 18;
    block.textColor = 0x00FF00;
    block.lineSpacing = 0x20000;
    textCommands.log.clear();
    PropertyRequest set = Request(kRequestTextFormat, &block, 0);
    EXPECT_EQ(Dispatch(set), 1);
    uint32_t same = 0;
    EXPECT_EQ(text->GetTextStyles(&same) & StyleBits::kItalic, StyleBits::kItalic);
    char face[32];
    text->GetTextFace(face, sizeof face);
    EXPECT_STREQ(face, "Courier New");
    int16_t points = 0;
    int32_t sameSize = 0;
    text->GetTypeSize(&points, &sameSize);
    EXPECT_EQ(points, 18);
    uint32_t rgb = 0;
    int32_t sameColor = 0;
    text->GetTextColor(&rgb, &sameColor);
    EXPECT_EQ(rgb, 0x00FF00u);
    int32_t spacing = 0;
    int32_t sameSpacing = 0;
    text->GetLineSpacing(&spacing, &sameSpacing);
    EXPECT_EQ(spacing, 0x20000);
    // Five fields in the mask give five style commands, one for each. They still form a single
    // step for the user, which is why one Undo below takes back face, size and italic together.
    EXPECT_EQ(std::count(textCommands.log.begin(), textCommands.log.end(), "style 15"), 5);
    // The request is one undo step.
    scene.document->GetCommandStack().Undo();
    text->GetTextFace(face, sizeof face);
    EXPECT_STRNE(face, "Courier New");
    text->GetTypeSize(&points, &sameSize);
    EXPECT_NE(points, 18);
    EXPECT_EQ(text->GetTextStyles(&same) & StyleBits::kItalic, 0u);
}

// Columns belong to a text as a whole and can be set and merged over several texts. Character
// fields depend on a selection within one text and are skipped as soon as two texts are selected.
TEST_F(TextRequests, WithTwoTextsSelectedOnlyTheColumnFieldsAnswer) {
    VqKitText* a = scene.AddText(VqRect(10, 10, 300, 100), "first");
    VqKitText* b = scene.AddText(VqRect(10, 200, 300, 300), "second");
    a->SelectAll(0);
    b->SelectAll(0);
    SelectItems({a, b});

    TextDefaultsRecord character;
    character.fieldMask = TextDefaultsRecord::kTypeSize | TextDefaultsRecord::kFace;
    PropertyRequest get = Request(kRequestTextFormat, &character, 1);
    EXPECT_EQ(Dispatch(get), 0);
    EXPECT_EQ(character.filledFlags, 0u);

    // The mask mixes a column field with a character field. Both texts answer because of the
    // column count, and the type size is silently left out, so an answer does not mean that every
    // requested field was applied.
    TextDefaultsRecord set;
    set.fieldMask = TextDefaultsRecord::kColumnCount | TextDefaultsRecord::kTypeSize;
    set.columnCount = 3;
    set.typeSize = 30;
    textCommands.log.clear();
    PropertyRequest apply = Request(kRequestTextFormat, &set, 0);
    EXPECT_EQ(Dispatch(apply), 2);
    EXPECT_EQ(a->GetColumns(), 3);
    EXPECT_EQ(b->GetColumns(), 3);
    int16_t points = 0;
    int32_t same = 0;
    a->GetTypeSize(&points, &same);
    EXPECT_NE(points, 30);
    // The gap stays each text's own.
    int32_t count = 0;
    int32_t gap = 0;
    a->GetColumns(count, gap);
    EXPECT_EQ(gap, 4);

    // The pair of column values merges over both texts.
    b->ApplyColumns(2, 10);
    TextDefaultsRecord columns;
    columns.fieldMask = TextDefaultsRecord::kColumnCount | TextDefaultsRecord::kColumnGap;
    PropertyRequest columnGet = Request(kRequestTextFormat, &columns, 1);
    EXPECT_EQ(Dispatch(columnGet), 2);
    EXPECT_TRUE(columns.columnCount == 2 || columns.columnCount == 3) << columns.columnCount;
    EXPECT_EQ(columns.filledFlags, columns.fieldMask);
    EXPECT_EQ(columns.sameFlags, 0u);
}

// The column style is a record within the record, with filled and same words of its own. Both
// levels have to agree: the outer same bit survives only if none of the inner fields differs.
TEST_F(TextRequests, ColumnStylesMergeFieldByFieldInsideTheirRecord) {
    VqKitText* a = scene.AddText(VqRect(10, 10, 300, 100), "first");
    VqKitText* b = scene.AddText(VqRect(10, 200, 300, 300), "second");
    ColumnStyleRecord style;
    style.mask =
        ColumnStyleRecord::kRuleKind | ColumnStyleRecord::kRuleWidth | ColumnStyleRecord::kColor1;
    style.ruleKind = 3;
    style.ruleWidth = 2;
    style.color1 = 0x112233;
    a->SetColumnStyle(style);
    style.ruleKind = 5;
    b->SetColumnStyle(style);
    SelectItems({a, b});

    TextDefaultsRecord block;
    block.fieldMask = TextDefaultsRecord::kColumnStyle;
    // The caller's words at 4 and 8 may hold anything before the first answer.
    PropertyRequest get = Request(kRequestTextFormat, &block, 1);
    EXPECT_EQ(Dispatch(get), 2);
    // Eight fields make 0x17F; bit 0x80 is not among them. Both texts got the same rule width and
    // colour and differ in the rule kind, so that is the one bit missing from the inner same word.
    const int32_t fields = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x100;
    EXPECT_EQ(block.columnStyle.filled, fields);
    EXPECT_EQ(block.columnStyle.same, fields & ~ColumnStyleRecord::kRuleKind);
    EXPECT_TRUE(block.columnStyle.ruleKind == 3 || block.columnStyle.ruleKind == 5);
    EXPECT_EQ(block.columnStyle.ruleWidth, 2);
    EXPECT_EQ(block.columnStyle.color1, 0x112233u);
    EXPECT_EQ(block.filledFlags, static_cast<uint32_t>(TextDefaultsRecord::kColumnStyle));
    EXPECT_EQ(block.sameFlags & TextDefaultsRecord::kColumnStyle, 0u);

    // One text: every field the same.
    SelectItems({a});
    TextDefaultsRecord one;
    one.fieldMask = TextDefaultsRecord::kColumnStyle;
    PropertyRequest oneGet = Request(kRequestTextFormat, &one, 1);
    Dispatch(oneGet);
    EXPECT_EQ(one.columnStyle.same, fields);
    EXPECT_NE(one.sameFlags & TextDefaultsRecord::kColumnStyle, 0u);

    // A set runs the column-style command with the request's undo name.
    TextDefaultsRecord set;
    set.fieldMask = TextDefaultsRecord::kColumnStyle;
    set.columnStyle.mask = ColumnStyleRecord::kRuleKind;
    set.columnStyle.ruleKind = 6;
    textCommands.log.clear();
    PropertyRequest apply = Request(kRequestTextFormat, &set, 0);
    EXPECT_EQ(Dispatch(apply), 1);
    EXPECT_EQ(textCommands.log, std::vector<std::string>{"columnStyle 6 77"});
    ColumnStyleRecord back;
    a->GetColumnStyle(back);
    EXPECT_EQ(back.ruleKind, 6);
}

// ---- Class 102 ----

TEST_F(TextRequests, LinkRequestsReachOnlyTheLinksOfTheRangeLessAFinalBreak) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 400, 200), "abc\rdefgh ijkl");
    CountingLink* first = AddLink(*text, 0, 3);
    CountingLink* overBreak = AddLink(*text, 3, 7);
    CountingLink* last = AddLink(*text, 10, 14);
    SelectItems({text});
    struct Case {
        int32_t start, end;
        int first, overBreak, last;
    };
    // Range 0 to 4 ends with the break and is cut to 0 to 3, so the second link, which starts at
    // 3, is not met. Range 0 to 5 ends with the letter after the break, is not cut, and meets it.
    // The caret at 3 is the end of one link and the start of the next, and inside neither.
    const Case cases[] = {
        {0, 4, 1, 0, 0},                   // the break at 3 ends the range early
        {0, 5, 1, 1, 0},  {4, 4, 0, 1, 0}, // a caret inside a link
        {3, 3, 0, 0, 0},                   // a caret at a link's edge
        {8, 14, 0, 0, 1}, {0, 14, 1, 1, 1},
    };
    for (const Case& c : cases) {
        first->offered = overBreak->offered = last->offered = 0;
        text->SetSelection(c.start, c.end, 0);
        HyperlinkInfo info{};
        foHyperlinkProp block;
        block.asked = foHyperlinkProp::kKind;
        block.info = &info;
        PropertyRequest get = Request(kRequestHyperlink, &block, 1);
        Dispatch(get);
        EXPECT_EQ(first->offered, c.first) << c.start << " " << c.end;
        EXPECT_EQ(overBreak->offered, c.overBreak) << c.start << " " << c.end;
        EXPECT_EQ(last->offered, c.last) << c.start << " " << c.end;
    }
    // Another selected item besides: the text passes nothing on.
    VqKitText* other = scene.AddText(VqRect(10, 300, 400, 400), "x");
    // The selection inside the text covers all three links, so it is the second selected item that
    // stops the request from being passed on.
    SelectItems({text, other});
    text->SetSelection(0, 14, 0);
    first->offered = overBreak->offered = last->offered = 0;
    foHyperlinkProp block;
    block.asked = foHyperlinkProp::kRemove;
    PropertyRequest get = Request(kRequestHyperlink, &block, 1, kKindOtherText);
    Dispatch(get);
    EXPECT_EQ(first->offered + overBreak->offered + last->offered, 0);
}

} // namespace

namespace {

// ---- Hostile callers and hosts ----

TEST_F(TextRequests, BlocksWithoutDataAreLeftAlone) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 300, 100), "abc");
    SelectItems({text});
    for (int32_t requestClass : {3, 4, 5, 101, 102, 104}) {
        for (int get : {0, 1}) {
            PropertyRequest request = Request(requestClass, nullptr, get);
            EXPECT_FALSE(text->HandleRequest(request)) << requestClass << " " << get;
        }
    }
    EXPECT_EQ(scene.TextOf(*text), "abc");
}

TEST_F(TextRequests, RangesFromTheHostStayInsideTheText) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 300, 100), "0123456789");
    SelectItems({text});
    struct Case {
        int32_t start, end, wantStart, wantEnd;
    };
    // Both ends are limited to 0 to 10, the size of the text, each on its own. Range 12 to 40 lies
    // wholly behind the text and becomes a caret at 10. The extreme integers make sure that
    // limiting the values does not overflow.
    const Case cases[] = {
        {-5, 1 << 30, 0, 10},
        {INT32_MIN, INT32_MAX, 0, 10},
        {3, 7, 3, 7},
        {12, 40, 10, 10},
    };
    for (const Case& c : cases) {
        VqMiscProp block;
        block.asked = VqMiscProp::kRange;
        block.rangeStart = c.start;
        block.rangeEnd = c.end;
        PropertyRequest set = Request(kRequestMisc, &block, 0);
        Dispatch(set);
        // The starting values of -1 cannot be a valid result, so a GetSelection that wrote nothing
        // would fail the checks.
        int32_t start = -1;
        int32_t end = -1;
        text->GetSelection(start, end);
        EXPECT_EQ(start, c.wantStart) << c.start << " " << c.end;
        EXPECT_EQ(end, c.wantEnd) << c.start << " " << c.end;
    }
}

TEST_F(TextRequests, AFaceWithoutTerminatorIsReadWithinItsField) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 300, 100), "abc");
    text->SelectAll(0);
    SelectItems({text});
    TextDefaultsRecord set;
    set.fieldMask = TextDefaultsRecord::kFace;
    // The name fills its field to the last byte with no terminating zero, so reading it as an
    // ordinary string would run past the field. What comes back is 31 characters, followed by a
    // terminator.
    std::memset(set.faceName, 'F', sizeof set.faceName);
    PropertyRequest apply = Request(kRequestTextFormat, &set, 0);
    EXPECT_EQ(Dispatch(apply), 1);
    TextDefaultsRecord get;
    get.fieldMask = TextDefaultsRecord::kFace;
    PropertyRequest read = Request(kRequestTextFormat, &get, 1);
    Dispatch(read);
    EXPECT_EQ(std::string(get.faceName), std::string(31, 'F'));
}

TEST_F(TextRequests, ALinkHandlerThatDeletesAnotherLinkIsNotAnAccessToIt) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 400, 100), "one two three");
    CountingLink* first = AddLink(*text, 0, 3);
    CountingLink* second = AddLink(*text, 4, 7);
    // Deletes its victim the first time it is called and then clears the pointer, so a second call
    // deletes nothing. The owner is fetched from the victim beforehand, and the victim leaves the
    // text's list before it is freed.
    struct Deleter : VqTextHyperLink {
        using VqTextHyperLink::VqTextHyperLink;
        bool HandleRequest(PropertyRequest&) override {
            if (victim) {
                VqKitText* owner = victim->GetText();
                owner->RemoveHyperlink(victim);
                delete victim;
                victim = nullptr;
            }
            return true;
        }
        VqTextHyperLink* victim = nullptr;
    };
    // The deleter comes first in the list: the walk reaches it before its victim.
    text->RemoveHyperlink(first);
    text->RemoveHyperlink(second);
    auto* deleter = new Deleter(text);
    deleter->SetRange(8, 13);
    text->AddHyperlink(deleter);
    text->AddHyperlink(first);
    text->AddHyperlink(second);
    deleter->victim = second;
    // The selection spans all three links, so all are due to be offered the request when the walk
    // starts. The second link is gone before its turn, and the first must still get its request
    // after the deletion.
    text->SetSelection(0, 13, 0);
    SelectItems({text});
    foHyperlinkProp block;
    block.asked = foHyperlinkProp::kRemove;
    PropertyRequest get = Request(kRequestHyperlink, &block, 1);
    Dispatch(get);
    EXPECT_EQ(deleter->victim, nullptr);
    EXPECT_EQ(first->offered, 1);
    EXPECT_EQ(text->hyperlinks->GetCount(), 2u);

    // The same through the broadcast at the end of a walk.
    deleter->victim = first;
    PropertyRequest all = Request(kRequestCount, nullptr, 1, kKindTextHyperlink);
    text->EndRequest(all);
    EXPECT_EQ(text->hyperlinks->GetCount(), 1u);
}

// A set of several fields reports to the host while it is running, and the host may delete the
// text during such a report. The set has to notice this before touching the next field, since
// going on would use a freed object.
TEST(TextRequestHosts, AHostThatTakesTheTextAwayAtAReportEndsTheSet) {
    KitTextPage kit;
    FakeEngineServices services;
    FakeTextCommands textCommands;
    {
        foDocumentDefaults handle;
        std::unique_ptr<foDocument> shown = kit.NewDocument(services, 600, 800, &handle);
        foDocument& document = *shown;
        auto* text = new VqKitText(0, document.GetOwnWindow());
        document.AddChild(text);
        text->SetBounds(VqRect(10, 10, 300, 100), 0, 0);
        ASSERT_TRUE(text->IsAttached());
        text->SetText("doomed words", -1);
        text->SelectAll(0);
        document.GetSelection().Select(text, 0);
        // The host hears the text's settings (event 500) and deletes the text.
        int reports = 0;
        // The hook is installed only after the text has its words and selection, so reports from
        // the setup cannot trigger it. Within it the order matters: the selection moves to the
        // document first, then the text leaves its parent, and only then is it deleted.
        services.onHost = [&](uint16_t event, void*) {
            if (event != 500)
                return;
            ++reports;
            document.GetSelection().Select(&document, 0);
            document.RemoveChild(text);
            delete text;
        };
        // The reference follows the item and becomes null when the item is destroyed. This lets
        // the test ask whether the text is gone without touching the old pointer.
        VqItem::VqItemRef ref(text);
        TextDefaultsRecord block;
        block.fieldMask = TextDefaultsRecord::kStyles | TextDefaultsRecord::kFace |
                          TextDefaultsRecord::kTypeSize | TextDefaultsRecord::kColumnCount |
                          TextDefaultsRecord::kColumnStyle;
        block.styleWord = StyleBits::kBold;
        block.styleMask = StyleBits::kBold;
        std::strcpy(block.faceName, "Arial");
        block.typeSize = 20;
        block.columnCount = 2;
        PropertyRequest request = Request(kRequestTextFormat, &block, 0);
        EXPECT_TRUE(text->HandleRequest(request));
        EXPECT_EQ(ref.Get(), nullptr);
        // Five fields are requested, and a second report would mean that the set had carried on
        // after the first one deleted the text.
        EXPECT_EQ(reports, 1) << "nothing ran on the text after it went";
        // The hook refers to locals of this block, so it is cleared before they and the document
        // go away.
        services.onHost = nullptr;
    }
}

} // namespace

namespace {

// Runs step with allocation n refused for n = 1, 2, ... until it runs without meeting one;
// check sees whether the step failed and must find the state sound either way.
void EachRefusal(const std::function<void()>& step, const std::function<void(bool)>& check) {
    for (size_t n = 1; n < 5000; ++n) {
        VqAllocHook hook;
        hook.failAt = n;
        VqAllocHook::Install(&hook);
        bool failed = false;
        try {
            step();
        } catch (const VqException&) {
            failed = true;
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        // The hook is removed before the check runs, so allocations made by the check are neither
        // refused nor counted.
        VqAllocHook::Remove();
        check(failed);
        if (!failed && hook.requests < n)
            return;
    }
    ADD_FAILURE() << "the step never ran without a refusal";
}

TEST_F(TextRequests, ExportsAndGetsUnderRefusedAllocations) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 300, 100), "first line\rsecond {line}");
    text->SetSelection(0, 0, 0);
    SelectItems({text});
    // The baseline is taken after the setup. Every round, failed or not, must come back to this
    // number of live kit blocks; a higher number would be a leak on an error path.
    const int32_t blocks = scene.kit.mem.liveBlocks;
    for (uint16_t format : {uint16_t{8}, uint16_t{28}}) {
        // The expected output comes from a run without refusals, in its own scope so that its
        // stream and block are gone before the rounds begin. The braces in the text have to be
        // escaped in RTF, so the escaping runs under refusals too.
        std::string want;
        {
            VqMemoryStream out;
            VqImportExportProp block;
            block.asked = VqImportExportProp::kExport;
            block.stream = &out;
            block.exportFormat = format;
            PropertyRequest request = Request(kRequestImportExport, &block, 0);
            text->HandleRequest(request);
            want = Contents(out);
        }
        VqMemoryStream out;
        std::unique_ptr<VqImportExportProp> block;
        EachRefusal(
            [&] {
                out.SetLength(0);
                out.Write("keep", 4);
                // The old block is dropped before the new one is allocated. If that very
                // allocation is refused, the pointer stays null, and the check below takes this as
                // the case where the request was never made.
                block.reset();
                block = std::make_unique<VqImportExportProp>();
                block->asked = VqImportExportProp::kExport;
                block->stream = &out;
                block->exportFormat = format;
                PropertyRequest request = Request(kRequestImportExport, block.get(), 0);
                text->HandleRequest(request);
            },
            [&](bool failed) {
                if (!block) {
                    EXPECT_TRUE(failed);
                } else if (failed) {
                    // A failed export must not claim to be done, or a later item would skip its
                    // own export. In a round without an exception the output has to be complete,
                    // even if a refusal was absorbed on the way.
                    EXPECT_EQ(block->done, 0);
                } else {
                    EXPECT_EQ(block->done, 1);
                    EXPECT_EQ(Contents(out), want);
                }
                EXPECT_EQ(scene.kit.mem.liveBlocks, blocks);
            });
    }
    TextDefaultsRecord block;
    EachRefusal(
        [&] {
            // The record is cleared in each round, otherwise fields filled by an earlier round
            // would make the text compare instead of fill.
            block = {};
            block.fieldMask = 0x1FFFF;
            PropertyRequest get = Request(kRequestTextFormat, &block, 1);
            text->HandleRequest(get);
        },
        [&](bool) { EXPECT_EQ(scene.kit.mem.liveBlocks, blocks); });
    EXPECT_EQ(scene.TextOf(*text), "first line\rsecond {line}");
}

} // namespace

namespace {

// Records the separator commands a text makes; they do nothing (the command itself has tests
// of its own).
class SeparatorRecorder : public FakeTextCommands {
public:
    // Returns a plain command with the given undo name and no effect on the text. It still goes
    // through the document's command stack like a real one, which lets the test count it there.
    VqCommand* NewInsertSeparatorCommand(VqKitText* text, int16_t undoNameId) override {
        separators.push_back({text, undoNameId});
        return new VqCommand(undoNameId);
    }
    std::vector<std::pair<VqKitText*, int16_t>> separators;
};

// The field that a get uses to ask whether a separator is possible works as the order to make one
// in a set.
TEST_F(TextRequests, ASeparatorSetRunsTheSeparatorCommand) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 300, 200), "above below");
    VqKitText* other = scene.AddText(VqRect(10, 300, 300, 400), "x");
    text->SetSelection(5, 5, 0);
    // The recorder is not handed to anybody: creating it is enough for texts to use it in place of
    // the fixture's own commands. It has to exist before the request is sent.
    SeparatorRecorder recorder;
    SelectItems({text});
    VqMiscProp block;
    block.asked = VqMiscProp::kCanMakeSeparator;
    PropertyRequest set = Request(kRequestMisc, &block, 0);
    EXPECT_EQ(Dispatch(set), 1);
    using Made = std::vector<std::pair<VqKitText*, int16_t>>;
    EXPECT_EQ(recorder.separators, (Made{{text, 77}}));
    EXPECT_EQ(scene.document->GetCommandStack().UndoStack().GetCount(), 1u);

    // Not the only selected item: a set makes nothing, and the text still answers.
    SelectItems({text, other});
    recorder.separators.clear();
    VqMiscProp again;
    again.asked = VqMiscProp::kCanMakeSeparator;
    PropertyRequest second = Request(kRequestMisc, &again, 0);
    // Both texts answer although neither makes a separator, so the count cannot be used to tell
    // whether one was made.
    EXPECT_EQ(Dispatch(second), 2);
    EXPECT_TRUE(recorder.separators.empty());
}

TEST_F(TextRequests, LinkCreationIsAnsweredOverAFreeRangeAndAddsTheCommand) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 400, 100), "make a link here\r");
    AddLink(*text, 0, 4);
    SelectItems({text});
    struct Case {
        int32_t start, end, can;
    };
    // The existing link covers 0 to 4, and 4 to 11 starts just where it ends. The final paragraph
    // mark is character 16 and is cut from the range: 16 to 17 leaves nothing to link, while 12 to
    // 17 still leaves "here".
    const Case cases[] = {
        {7, 11, 1},  {4, 11, 1}, // touching a link is fine
        {2, 6, 0},               // overlapping one is not
        {12, 12, 0},             // a caret
        {16, 17, 0},             // only the final paragraph mark
        {12, 17, 1},
    };
    for (const Case& c : cases) {
        text->SetSelection(c.start, c.end, 0);
        foCreatorDestroyerProp block;
        block.asked = foCreatorDestroyerProp::kCanCreate;
        PropertyRequest get = Request(kRequestHyperlinkCreation, &block, 1);
        EXPECT_EQ(Dispatch(get), 1) << c.start << " " << c.end;
        EXPECT_EQ(block.canCreate, c.can) << c.start << " " << c.end;
        EXPECT_NE(block.seen & foCreatorDestroyerProp::kCanCreate, 0);
    }

    std::string target = "http://example.invalid/";
    HyperlinkInfo info{};
    info.kind = 3;
    info.length1 = static_cast<uint32_t>(target.size());
    // The record points into the string's buffer and does not own it, so the string has to stay
    // alive and unchanged for as long as the record is in use.
    info.data1 = reinterpret_cast<uint8_t*>(target.data());
    // Over a range that cannot take a link: nothing is added, no answer.
    text->SetSelection(2, 6, 0);
    auto list = std::make_unique<VqCommandList>(33);
    foCreatorDestroyerProp refused;
    refused.asked = foCreatorDestroyerProp::kCanCreate;
    refused.info = &info;
    refused.commandList = list.get();
    PropertyRequest none = Request(kRequestHyperlinkCreation, &refused, 0);
    // A get over the same range is answered with 0 in canCreate, but a set that cannot be carried
    // out gives no answer at all. The caller's list stays empty.
    EXPECT_EQ(Dispatch(none), 0);
    EXPECT_EQ(list->GetCount(), 0u);

    text->SetSelection(7, 11, 0);
    foCreatorDestroyerProp create;
    create.asked = foCreatorDestroyerProp::kCanCreate;
    create.info = &info;
    create.commandList = list.get();
    textCommands.log.clear();
    PropertyRequest set = Request(kRequestHyperlinkCreation, &create, 0);
    EXPECT_EQ(Dispatch(set), 1);
    // The set does not create the link. It adds a command to the caller's list, and the link
    // exists only after that list has been executed.
    EXPECT_EQ(list->GetCount(), 1u);
    EXPECT_EQ(textCommands.log, std::vector<std::string>{"link 3"});
    // The host runs the list: the link is made over the selection.
    scene.document->ExecuteCommand(list.release());
    ASSERT_EQ(text->hyperlinks->GetCount(), 2u);
    VqTList<VqTextHyperLink> found;
    // The caret at 8 is inside the new link and well away from the old one, so exactly one link is
    // found. The result list is emptied once the range has been read, since the link goes on
    // belonging to the text.
    text->FindHyperlinksInRange(found, 8, 8);
    ASSERT_EQ(found.GetCount(), 1u);
    int32_t start = 0;
    int32_t end = 0;
    VqTListIterator<VqTextHyperLink>(found).First()->GetRange(start, end);
    found.RemoveAll();
    EXPECT_EQ(start, 7);
    EXPECT_EQ(end, 11);
}

} // namespace

namespace {

// Tabs are handled beside the answer: a set changes them and a get fills the fields and flags, yet
// the answered count stays 0 both times. A caller interested in tabs has to look at filledFlags
// instead.
TEST_F(TextRequests, TabsAloneChangeTheTabsWithoutAnAnswer) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 300, 200), "one\ttwo\rthree");
    text->SetSelection(0, 2, 0);
    SelectItems({text});
    TextDefaultsRecord set;
    set.fieldMask = TextDefaultsRecord::kTabs;
    set.tabKind = 2;
    set.tabValue1 = 46;           // the leader
    set.tabValue2 = 72 * 0x10000; // the position
    PropertyRequest apply = Request(kRequestTextFormat, &set, 0);
    EXPECT_EQ(Dispatch(apply), 0);
    ASSERT_EQ(text->TabCount(), 1);
    KitTab tab{};
    ASSERT_EQ(text->GetTabList(&tab, nullptr), 1);
    // The kinds are numbered differently on the two sides: 2 in the record arrives as 1 in the
    // text's tab.
    EXPECT_EQ(tab.kind, 1);
    EXPECT_EQ(tab.position, 72 * 0x10000);
    EXPECT_EQ(tab.leader, 46);
    EXPECT_EQ(tab.reference, 0);

    TextDefaultsRecord get;
    get.fieldMask = TextDefaultsRecord::kTabs;
    PropertyRequest read = Request(kRequestTextFormat, &get, 1);
    EXPECT_EQ(Dispatch(read), 0);
    EXPECT_EQ(get.tabCount, 1);
    EXPECT_EQ(get.filledFlags, static_cast<uint32_t>(TextDefaultsRecord::kTabs));
    EXPECT_EQ(get.sameFlags, static_cast<uint32_t>(TextDefaultsRecord::kTabs));
    // A later answer with another count clears the same bit.
    get.tabCount = 3;
    PropertyRequest again = Request(kRequestTextFormat, &get, 1);
    Dispatch(again);
    EXPECT_EQ(get.sameFlags, 0u);
    EXPECT_EQ(get.tabCount, 3);

    // With another field the text answers.
    TextDefaultsRecord both;
    both.fieldMask = TextDefaultsRecord::kTabs | TextDefaultsRecord::kTypeSize;
    PropertyRequest mixed = Request(kRequestTextFormat, &both, 1);
    EXPECT_EQ(Dispatch(mixed), 1);
}

// Two mask bits work together: kIndent says that the selector is given as an input, and kIndent2
// asks for the value. Only the second is reported as filled and same, even when both are in the
// mask.
TEST_F(TextRequests, IndentsFollowTheirSelector) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 300, 200), "first\rsecond");
    text->SelectAll(0);
    SelectItems({text});
    struct Case {
        uint16_t selector;
        int32_t value;
    };
    for (const Case& c : {Case{1, 0x80000}, Case{2, 0x50000}, Case{3, 0x30000}}) {
        TextDefaultsRecord set;
        set.fieldMask = TextDefaultsRecord::kIndent | TextDefaultsRecord::kIndent2;
        set.indentSelector = c.selector;
        set.indentValue = c.value;
        PropertyRequest apply = Request(kRequestTextFormat, &set, 0);
        EXPECT_EQ(Dispatch(apply), 1);
        int32_t same = 0;
        EXPECT_EQ(text->GetIndent(c.selector, &same), c.value) << c.selector;

        TextDefaultsRecord get;
        get.fieldMask = TextDefaultsRecord::kIndent | TextDefaultsRecord::kIndent2;
        get.indentSelector = c.selector;
        PropertyRequest read = Request(kRequestTextFormat, &get, 1);
        EXPECT_EQ(Dispatch(read), 1);
        EXPECT_EQ(get.indentValue, c.value);
        EXPECT_EQ(get.filledFlags, static_cast<uint32_t>(TextDefaultsRecord::kIndent2));
        EXPECT_EQ(get.sameFlags, static_cast<uint32_t>(TextDefaultsRecord::kIndent2));
    }
    // One paragraph indented differently: not the same any more.
    text->SetSelection(0, 2, 0);
    text->SetIndent(1, 0x10000, 0, 0);
    text->SelectAll(0);
    TextDefaultsRecord get;
    get.fieldMask = TextDefaultsRecord::kIndent2;
    get.indentSelector = 1;
    PropertyRequest read = Request(kRequestTextFormat, &get, 1);
    Dispatch(read);
    EXPECT_EQ(get.sameFlags & TextDefaultsRecord::kIndent2, 0u);
    // The selector alone is an input: it answers and changes nothing.
    TextDefaultsRecord selector;
    selector.fieldMask = TextDefaultsRecord::kIndent;
    PropertyRequest input = Request(kRequestTextFormat, &selector, 0);
    EXPECT_EQ(Dispatch(input), 1);
    EXPECT_EQ(selector.filledFlags, 0u);
}

// As with separators, only a set acts here. It goes through the command stack, so one undo takes
// the character out again.
TEST_F(TextRequests, AColumnBreakSetInsertsTheBreakCharacter) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 300, 200), "leftright");
    text->SetSelection(4, 4, 0);
    SelectItems({text});
    VqMiscProp get;
    get.asked = VqMiscProp::kColumnBreak;
    PropertyRequest ask = Request(kRequestMisc, &get, 1);
    EXPECT_EQ(Dispatch(ask), 0) << "a get does nothing";
    EXPECT_EQ(scene.TextOf(*text), "leftright");

    VqMiscProp set;
    set.asked = VqMiscProp::kColumnBreak;
    PropertyRequest apply = Request(kRequestMisc, &set, 0);
    EXPECT_EQ(Dispatch(apply), 1);
    // The break character is a setting of the text's kit record and not a fixed value, so the
    // expected string is built from what the record holds.
    VqKitText::PgRecUser head(text->GetKitObject(), 1);
    const char mark = static_cast<char>(head->globals->columnBreakChar);
    EXPECT_EQ(scene.TextOf(*text), std::string("left") + mark + "right");
    scene.document->GetCommandStack().Undo();
    EXPECT_EQ(scene.TextOf(*text), "leftright");
}

TEST_F(TextRequests, AnImportRequestAnswersWithTheImport) {
    VqKitText* text = scene.AddText(VqRect(10, 10, 300, 200), "ab");
    text->SetSelection(1, 1, 0);
    // The block names no format for an import. The engine services report it from the data, and
    // the fake is told here to say 8, the same number that stands for plain text in an export.
    scene.services.sniffedFormat = 8; // plain text
    VqMemoryStream source;
    source.Write("xyz\r\n", 5);
    source.Seek(0);
    VqImportExportProp block;
    block.asked = VqImportExportProp::kImport;
    block.stream = &source;
    PropertyRequest request = Request(kRequestImportExport, &block, 0);
    EXPECT_TRUE(text->HandleRequest(request));
    EXPECT_EQ(block.done, 1);
    // The five bytes become four characters, as the carriage return and line feed shrink to a
    // single paragraph break. They go in at the caret, between "a" and "b".
    EXPECT_EQ(scene.TextOf(*text), "axyz\rb");
    // Done already: no answer, nothing read.
    source.Seek(0);
    PropertyRequest again = Request(kRequestImportExport, &block, 0);
    EXPECT_FALSE(text->HandleRequest(again));
    EXPECT_EQ(scene.TextOf(*text), "axyz\rb");
}

} // namespace

namespace {

TEST_F(TextRequests, AFramingSetMovesOnlyTheMainTextsSelection) {
    VqKitText* main = scene.AddMainText("main words");
    VqKitText* plain = scene.AddText(VqRect(10, 10, 300, 100), "plain");
    struct Case {
        VqKitText* text;
        int32_t answered, moves;
    };
    // A move makes a frame of the selected characters and deletes them through the item
    // commands' text deletion.
    FakeItemCommands commands;
    // Counts the frames among the document's direct children. The test compares the number before
    // and after each request, so frames made by an earlier case do not matter.
    auto frames = [&] {
        const VqItemList children = scene.document->GetChildren();
        VqItemListIterator it(&children);
        int count = 0;
        for (VqItem* child = it.First(); child; child = it.Next())
            count += dynamic_cast<VqFrameContainer*>(child) != nullptr;
        return count;
    };
    for (const Case& c : {Case{main, 1, 1}, Case{plain, 0, 0}}) {
        const int before = frames();
        c.text->SetSelection(0, 4, 0);
        SelectItems({c.text});
        VqMiscProp block;
        block.asked = VqMiscProp::kCanFrame;
        // In a set, a 1 in the framing field orders the move. For the main text the four selected
        // characters leave the text and one frame appears; the plain text gives no answer and
        // keeps its words.
        block.canFrame = 1;
        PropertyRequest set = Request(kRequestMisc, &block, 0);
        EXPECT_EQ(Dispatch(set), c.answered);
        EXPECT_EQ(frames() - before, c.moves);
    }
    EXPECT_EQ(scene.TextOf(*main), " words");
    EXPECT_EQ(scene.TextOf(*plain), "plain");
}

} // namespace

// Link targets and the link base: the target record's copies and archive form (damaged input
// included), the list of every link, the colour chain, the host notice and the requests of
// class 102 over several links.
#include "link_fixture.h"

#include "archive_bytes.h"
#include "fake_document.h"
#include "hyperlink_info_holder.h"
#include "vq_alloc.h"
#include "vq_archive.h"
#include "vq_class_info.h"
#include "vq_command_stack.h"
#include "vq_exception.h"

#include <cstring>
#include <functional>
#include <vector>

namespace {

// Uses the stored length, so zero bytes inside the block are kept. The length test also keeps an
// empty record's null data1 away from the std::string constructor.
std::string Block1(const HyperlinkInfoHolder& holder) {
    const HyperlinkInfo& info = holder.Peek();
    return info.length1 ? std::string(reinterpret_cast<const char*>(info.data1), info.length1)
                        : std::string();
}

// Builds a record through the holder's setters, which take a pointer and a length. The tests
// compare against these values after a step has succeeded or failed; flags are left alone, so a
// test that needs them sets them itself.
HyperlinkInfoHolder Holder(uint16_t kind, const std::string& one, const std::string& two) {
    HyperlinkInfoHolder holder;
    holder.Get().kind = kind;
    holder.SetData1(one.data(), static_cast<uint32_t>(one.size()));
    holder.SetData2(two.data(), static_cast<uint32_t>(two.size()));
    return holder;
}

// ---- Targets ----

TEST(LinkTarget, ArchiveFormBytesAndBack) {
    const HyperlinkInfoHolder written = Holder(2, "abc", "");
    // Serialize works in both directions and is therefore not const, hence the cast for this
    // write.
    const Bytes bytes = WriteBytes(
        [&](VqArchive& a) { const_cast<HyperlinkInfoHolder&>(written).Serialize(a, 0); });
    // Kind 2 gives 12, length 3 gives 13, then come the three letters, and the empty second block
    // is a lone length 0, written as 10. The flags have no byte here.
    EXPECT_EQ(bytes, Hex("12 13 61 62 63 10"));

    // The target starts with other values in its fields, so one that the read skipped would show.
    // Kind 9 must become 2, and "older" must give way to a null block of length 0, while flags 1
    // must stay.
    HyperlinkInfoHolder read = Holder(9, "old", "older");
    read.Get().flags = 1;
    ReadBytes(bytes, [&](VqArchive& a) { read.Serialize(a, 0); });
    EXPECT_EQ(read.Peek().kind, 2);
    EXPECT_EQ(Block1(read), "abc");
    EXPECT_EQ(read.Length2(), 0u);
    EXPECT_EQ(read.Peek().data2, nullptr);
    EXPECT_EQ(read.Peek().flags, 1) << "the flags are not stored";
}

TEST(LinkTarget, AnotherClassVersionRaisesBeforeReading) {
    HyperlinkInfoHolder holder = Holder(5, "keep", "");
    VqMemoryStream stream;
    // The bytes are a valid record, so the class version 1 passed below is the reason for the
    // failure. The stream position of 0 afterwards proves that the version is checked before the
    // kind is read.
    Fill(stream, Hex("12 13 61 62 63 10"));
    VqArchive archive(&stream, 1, VqArchive::kDocument);
    EXPECT_THROW(holder.Serialize(archive, 1), VqException);
    EXPECT_EQ(stream.Tell(), 0u);
    EXPECT_EQ(holder.Peek().kind, 5);
    EXPECT_EQ(Block1(holder), "keep");
}

TEST(LinkTarget, LengthsPastTheEndAreCorruptBeforeAnyAllocation) {
    // Writes the numbers with the archive's own WriteVarInt, so the damaged cases differ from good
    // input in their values and not in how the numbers are encoded.
    const auto number = [](int32_t n) {
        return WriteBytes([&](VqArchive& a) { a.WriteVarInt(n, 0); });
    };
    const auto cat = [](std::vector<Bytes> parts) {
        Bytes out;
        for (const Bytes& p : parts)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Each case claims a length that the remaining bytes can't hold: the first says 4 with three
    // bytes left, the last says 2 with one left. The block 2 cases come after a valid block 1, so
    // they fail when part of the record has already been read.
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"block 1 one byte short", cat({number(2), number(4), Hex("61 62 63")})},
        {"block 1 of 256 MB", cat({number(2), number(0x10000000), Hex("61 62 63 10")})},
        {"block 1 negative", cat({number(2), number(-5), Hex("61 62 63 10")})},
        {"block 2 past the end", cat({number(2), number(1), Hex("61"), number(0x7FFFFFF0)})},
        {"block 2 one byte short", cat({number(2), number(0), number(2), Hex("61")})},
    };
    for (const auto& c : cases) {
        HyperlinkInfoHolder holder = Holder(7, "keep", "this");
        // The hook lives on the stack and is installed by address, so it has to be removed before
        // the loop body ends. EXPECT_THROW catches whatever the read throws, which means Remove is
        // reached even when the type is wrong.
        VqAllocHook hook;
        VqAllocHook::Install(&hook);
        EXPECT_THROW(ReadBytes(c.bytes, [&](VqArchive& a) { holder.Serialize(a, 0); }),
                     VqCorruptArchive)
            << c.what;
        VqAllocHook::Remove();
        // A length of 0x10000000 trusted before the check would ask for 256 MB and show up here.
        // The limit is above zero because small allocations during the read are acceptable.
        EXPECT_LT(hook.largest, 4096u) << c.what;
        EXPECT_EQ(holder.Peek().kind, 7) << c.what;
        EXPECT_EQ(Block1(holder), "keep") << c.what;
        EXPECT_EQ(holder.Length2(), 4u) << c.what;
    }
}

TEST(LinkTarget, EveryTruncationFailsAndKeepsTheRecord) {
    const Bytes whole =
        WriteBytes([](VqArchive& a) { Holder(3, "abcdef", "xyz").Serialize(a, 0); });
    // Stops one byte short of the whole record, as the full length would succeed. Cut 0 leaves
    // nothing to read; the last cut loses the final byte of "xyz", when kind and block 1 have
    // already been read. The old values must survive that too, so a read may not store its fields
    // before both blocks are in.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        HyperlinkInfoHolder holder = Holder(7, "keep", "");
        const Bytes part(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
        // Accepts any exception, unlike the length cases above, which insist on VqCorruptArchive.
        EXPECT_ANY_THROW(ReadBytes(part, [&](VqArchive& a) { holder.Serialize(a, 0); }))
            << "cut at " << cut;
        EXPECT_EQ(holder.Peek().kind, 7);
        EXPECT_EQ(Block1(holder), "keep");
    }
}

TEST(LinkTarget, GetDataHonoursTheCallersCapacity) {
    const HyperlinkInfoHolder holder = Holder(2, "hello", "world");
    // The copied length is the smaller of capacity and block size. Capacity 2 gives "he" and
    // leaves six marks untouched; capacity 8 gives "hello" and fills the other three bytes with
    // zeros; capacity 5 has no room for a terminator and adds none.
    const struct {
        uint32_t capacity;
        std::string buffer; // after the call, all 8 bytes
        uint32_t length;
    } cases[] = {
        {2, std::string("he") + "######", 2},
        {8, std::string("hello\0\0\0", 8), 5},
        {5, std::string("hello###", 8), 5},
    };
    for (const auto& c : cases) {
        for (int block = 1; block <= 2; ++block) {
            char buffer[8];
            std::memset(buffer, '#', sizeof buffer);
            // The length goes in as the buffer's capacity and comes back as the number of block
            // bytes copied, so it must be set again before each call.
            uint32_t length = c.capacity;
            if (block == 1) {
                holder.GetData1(buffer, length);
            } else {
                holder.GetData2(buffer, length);
            }
            // The table is written for block 1. Block 2 is also five bytes long, so just the
            // copied letters are exchanged: with capacity 2, "he######" becomes "wo######", and
            // the padding and marks stay as they are.
            std::string expected = c.buffer;
            if (block == 2)
                expected.replace(0, std::min<size_t>(c.capacity, 5),
                                 std::string("world").substr(0, std::min<size_t>(c.capacity, 5)));
            EXPECT_EQ(std::string(buffer, 8), expected) << "capacity " << c.capacity;
            EXPECT_EQ(length, c.length) << "capacity " << c.capacity;
        }
    }
}

TEST(LinkTarget, DeepCopiesSurviveTheirSource) {
    // Held by pointer so that the source can be destroyed in the middle of the test. A copy that
    // shared its blocks would be left with freed memory in the checks after the reset.
    auto source = std::make_unique<HyperlinkInfoHolder>(Holder(4, "target", "shown"));
    source->Get().flags = 1;
    HyperlinkInfoHolder copy(*source);
    // A plain record does not free its blocks by itself, so the copy made here has to be released
    // with FreeHyperlinkInfoBlocks. That call also clears pointer and length, leaving a record
    // that reads as empty.
    HyperlinkInfo raw{};
    CopyHyperlinkInfo(raw, source->Peek());
    EXPECT_NE(copy.Peek().data1, source->Peek().data1);
    source.reset();
    EXPECT_EQ(copy.Peek().kind, 4);
    EXPECT_EQ(Block1(copy), "target");
    EXPECT_TRUE(copy.SameData2("shown", 5));
    EXPECT_EQ(copy.Peek().flags, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(raw.data1), raw.length1), "target");
    FreeHyperlinkInfoBlocks(raw);
    EXPECT_EQ(raw.data1, nullptr);
    EXPECT_EQ(raw.length1, 0u);
}

TEST(LinkTarget, CopiesOfItselfAndBadRecords) {
    HyperlinkInfoHolder holder = Holder(2, "abc", "de");
    holder = holder.Peek(); // aliases its own blocks
    EXPECT_EQ(Block1(holder), "abc");
    // The new data lies inside the block being replaced: one byte into "abc", length 2, gives
    // "bc". The setter must copy before it frees the old block, otherwise it would read released
    // memory.
    holder.SetData1(holder.Peek().data1 + 1, 2);
    EXPECT_EQ(Block1(holder), "bc");

    // A length without a block must be refused before anything is stored. Kind 9 is there to show
    // that: it would be visible in the holder if the fields were assigned one after the other.
    HyperlinkInfo bad{};
    bad.kind = 9;
    bad.length1 = 100; // with no block
    EXPECT_THROW(holder = bad, VqException);
    EXPECT_EQ(holder.Peek().kind, 2);
    EXPECT_EQ(Block1(holder), "bc");
    EXPECT_THROW(holder.SetData2(nullptr, 3), VqException);
    EXPECT_EQ(holder.Length2(), 2u);
}

TEST(LinkTarget, RefusedMemoryLeavesTheRecordWhole) {
    const Bytes bytes =
        WriteBytes([](VqArchive& a) { Holder(3, "abcdef", "xyz").Serialize(a, 0); });
    const HyperlinkInfoHolder other = Holder(6, "other", "blocks");
    // Three ways to replace the record's contents: assignment, setting one block, and reading from
    // an archive. Their new first blocks are "other", "longer block" and "abcdef", none of them
    // equal to "keep", so success and failure can be told apart by block 1.
    const std::function<void(HyperlinkInfoHolder&)> steps[] = {
        [&](HyperlinkInfoHolder& h) { h = other; },
        [&](HyperlinkInfoHolder& h) { h.SetData1("longer block", 12); },
        [&](HyperlinkInfoHolder& h) { ReadBytes(bytes, [&](VqArchive& a) { h.Serialize(a, 0); }); },
    };
    for (const auto& step : steps) {
        // Moves the refused allocation along from one run to the next, so a step that allocates
        // several times is also stopped after part of its work. A fresh holder per run keeps one
        // failure from affecting the next.
        for (size_t failAt = 1; failAt < 8; ++failAt) {
            HyperlinkInfoHolder holder = Holder(7, "keep", "me");
            VqAllocHook hook;
            hook.failAt = failAt;
            VqAllocHook::Install(&hook);
            bool failed = false;
            try {
                step(holder);
            } catch (const VqException&) {
                failed = true;
            }
            VqAllocHook::Remove();
            if (failed) {
                EXPECT_EQ(holder.Peek().kind, 7);
                EXPECT_EQ(Block1(holder), "keep");
                EXPECT_TRUE(holder.SameData2("me", 2));
            } else {
                // Reached when the step got by without meeting the refused allocation. It must
                // then have done its work, so a swallowed memory failure that left the old block
                // in place would be caught.
                EXPECT_NE(Block1(holder), "keep");
            }
        }
    }
}

// ---- Links ----

class Links : public LinkTest {};

// A link that counts its appearance updates and can run a step meanwhile.
class CountingLink : public VqHyperLink {
public:
    void UpdateAppearance() override {
        // Counted before the step runs, since the object may no longer exist when the step
        // returns. For the same reason nothing after the step touches a member.
        ++updates;
        // A copy: the step may delete this link.
        if (auto step = onUpdate)
            step();
    }
    int updates = 0;
    std::function<void()> onUpdate;
};

TEST_F(Links, ANewHotspotHasTheEmptyTargetAndJoinsTheList) {
    // The list is shared by the links of all documents, so the tests compare with the count at the
    // start and don't assume an empty list.
    const size_t before = VqHyperLink::CountAll();
    {
        VqHotspotHyperLink hotspot;
        EXPECT_EQ(hotspot.Info().Peek().kind, 2);
        EXPECT_EQ(hotspot.Info().Length1(), 0u);
        EXPECT_EQ(hotspot.Info().Peek().data1, nullptr);
        EXPECT_EQ(hotspot.Info().Length2(), 0u);
        EXPECT_EQ(hotspot.GetFlags(), 0);
        EXPECT_FALSE(hotspot.HasOwnColor());
        EXPECT_EQ(VqHyperLink::CountAll(), before + 1);
        // A new link joins at the tail. The walk tests below depend on this order, because links
        // are then visited in the order they were made.
        EXPECT_EQ(VqHyperLink::AllHyperlinks().GetTail()->data, &hotspot);
    }
    EXPECT_EQ(VqHyperLink::CountAll(), before);
    // CheckInvariants answers null when the list is sound, so this shows that the destructor
    // unlinked the hotspot properly and did not just lower the count.
    EXPECT_EQ(VqHyperLink::AllHyperlinks().CheckInvariants(), nullptr);
}

// Sets one level of the chain after another and checks that the nearer one wins: browser, then
// document, then the link itself. Normal and visited colours are stored apart but follow the same
// order.
TEST_F(Links, ColoursComeFromTheLinkThenTheDocumentThenTheBrowser) {
    services.browserInfo.linkColor = 0x0000FF;
    services.browserInfo.visitedColor = 0x00FFFF;
    VqHotspotHyperLink* hotspot = AddHotspot({10, 10, 50, 30});
    EXPECT_EQ(hotspot->GetColor(), 0x0000FFu);
    EXPECT_EQ(hotspot->GetVisitedColor(), 0x00FFFFu);
    SetLinkColors(0x112233, 0x445566);
    EXPECT_EQ(hotspot->GetColor(), 0x112233u);
    EXPECT_EQ(hotspot->GetVisitedColor(), 0x445566u);
    hotspot->SetOwnColor(0x010203);
    hotspot->SetOwnVisitedColor(0x040506);
    EXPECT_EQ(hotspot->GetColor(), 0x010203u);
    EXPECT_EQ(hotspot->GetVisitedColor(), 0x040506u);
    hotspot->ClearOwnColor();
    EXPECT_EQ(hotspot->GetColor(), 0x112233u);

    // A link without a document gets a fixed colour, although the browser colours were set above.
    // The same goes for a link in a FakeDocument, which does not supply the link colours of the
    // fixture's document.
    VqHotspotHyperLink loose;
    EXPECT_EQ(loose.GetColor(), VqHyperLink::kDetachedColor);
    EXPECT_EQ(loose.GetVisitedColor(), 0x008000u);
    FakeDocument other;
    auto* inPlainDocument = Place(new VqHotspotHyperLink(), {0, 0, 10, 10});
    other.AddChild(inPlainDocument);
    EXPECT_EQ(inPlainDocument->GetColor(), 0x008000u);
}

TEST_F(Links, TheDocumentsOwnLinkSettings) {
    services.browserInfo.linkStyle = 4;
    // Without colours of its own the document answers 0 and not the browser's colour. Since 0 is a
    // valid colour as well, a caller has to ask HasHyperlinkColor to tell the two apart. The style
    // is different: it falls back to the value in the services.
    EXPECT_FALSE(document->HasHyperlinkColor());
    EXPECT_EQ(document->GetHyperlinkColor(), 0u);
    EXPECT_EQ(document->GetVisitedHyperlinkColor(), 0u);
    EXPECT_EQ(document->GetHyperlinkStyle(), 4u) << "the engine-wide style";
    SetLinkColors(0x0A0B0C, 0x0D0E0F);
    document->SetHyperlinkStyle(3);
    EXPECT_TRUE(document->HasHyperlinkColor());
    EXPECT_TRUE(document->HasVisitedHyperlinkColor());
    EXPECT_EQ(document->GetHyperlinkColor(), 0x0A0B0Cu);
    EXPECT_EQ(document->GetVisitedHyperlinkColor(), 0x0D0E0Fu);
    EXPECT_EQ(document->GetHyperlinkStyle(), 3u);
}

TEST_F(Links, UpdateAllAppearancesReachesTheLinksOfEveryDocument) {
    VqKitText* first = AddText("hello world");
    VqTextHyperLink* firstLink = AddTextLink(first, 0, 5);
    std::unique_ptr<foDocument> second = kit.NewDocument(services, 400, 600);
    VqKitText* other = AddText("second text", {0, 0, 300, 200}, second.get());
    // Characters 7 to 11 of "second text" are the word "text". Position 8 is thus inside the link
    // and follows the new colour, while position 0 lies outside it and must keep 0.
    VqTextHyperLink* otherLink = AddTextLink(other, 7, 11);
    EXPECT_EQ(ColorAt(*first, 0), services.browserInfo.linkColor);

    services.browserInfo.linkColor = 0x00AA00;
    // The text holds the colour it was given when the link last updated it, so a changed browser
    // setting has no effect until UpdateAllAppearances has run.
    EXPECT_EQ(ColorAt(*first, 0), 0xFF0000u) << "nothing changes before the walk";
    VqHyperLink::UpdateAllAppearances();
    EXPECT_EQ(ColorAt(*first, 0), 0x00AA00u);
    EXPECT_EQ(ColorAt(*other, 8), 0x00AA00u);
    EXPECT_EQ(ColorAt(*other, 0), 0u);
    (void)firstLink;
    (void)otherLink;
}

TEST_F(Links, TheWalkSurvivesLinksDeletedAndMadeMeanwhile) {
    const size_t before = VqHyperLink::CountAll();
    auto* a = new CountingLink();
    auto* b = new CountingLink();
    auto* c = new CountingLink();
    CountingLink* made = nullptr;
    bool bDeleted = false;
    // While a is being visited, its neighbour b disappears, a new link is added and a itself is
    // deleted. A walk that had saved a pointer to the next link, or went on from a, would use
    // freed memory. The deletion of a comes last in the step.
    a->onUpdate = [&] {
        delete b;
        bDeleted = true;
        made = new CountingLink();
        delete a; // itself
    };
    VqHyperLink::UpdateAllAppearances();
    EXPECT_TRUE(bDeleted);
    EXPECT_EQ(c->updates, 1);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->updates, 1) << "a link made during the walk joins its tail";
    // Four links were made and two deleted, which leaves c and made on top of the count at the
    // start.
    EXPECT_EQ(VqHyperLink::CountAll(), before + 2);
    EXPECT_EQ(VqHyperLink::AllHyperlinks().CheckInvariants(), nullptr);
    delete c;
    delete made;
    EXPECT_EQ(VqHyperLink::CountAll(), before);
}

TEST_F(Links, AFailingLinkDoesNotStopTheWalk) {
    // Declared before the other link, so it stands earlier in the list and is visited first. The
    // later link still has to be updated, and the exception must reach the caller once the walk is
    // through.
    CountingLink failing;
    failing.onUpdate = [] { throw VqNullObject(); };
    CountingLink after;
    EXPECT_THROW(VqHyperLink::UpdateAllAppearances(), VqNullObject);
    EXPECT_EQ(after.updates, 1);
}

TEST_F(Links, RefusedMemoryMakesNoLink) {
    VqHyperLink::AllHyperlinks(); // the list exists
    const size_t before = VqHyperLink::CountAll();
    for (size_t failAt = 1; failAt < 40; ++failAt) {
        VqAllocHook hook;
        hook.failAt = failAt;
        VqAllocHook::Install(&hook);
        // Stays null when the constructor throws, so it tells the two outcomes apart. A failed
        // link must leave no entry in the list; a finished one adds one entry, which the delete
        // takes away again.
        VqHotspotHyperLink* made = nullptr;
        try {
            made = new VqHotspotHyperLink();
        } catch (const VqException&) {
        } catch (const std::bad_alloc&) {
        }
        VqAllocHook::Remove();
        EXPECT_EQ(VqHyperLink::CountAll(), before + (made ? 1 : 0)) << failAt;
        delete made;
    }
    EXPECT_EQ(VqHyperLink::CountAll(), before);
}

TEST_F(Links, NotifyHostHandsACopyAndSurvivesAHostileHost) {
    VqHotspotHyperLink* hotspot = AddHotspot({0, 0, 20, 20});
    SetTarget(*hotspot, 2, "http://a", "A");
    services.hostAnswers[2] = 5;
    HyperlinkInfo* seen = nullptr;
    // Changes the record after it has been handed over. If NotifyHost freed the blocks through
    // this record afterwards, it would pass 0x1234 to the allocator.
    services.onHost = [&](int16_t, void* data) {
        seen = static_cast<HyperlinkInfo*>(data);
        // A hostile host scribbles over the record it was given.
        seen->data1 = reinterpret_cast<uint8_t*>(0x1234);
        seen->length1 = 0xFFFFFFFF;
        seen->data2 = nullptr;
    };
    services.hostEvents.clear();
    EXPECT_EQ(hotspot->NotifyHost(2), 5);
    ASSERT_EQ(services.hostEvents.size(), 1u);
    EXPECT_EQ(services.hostEvents[0].data1, "http://a");
    EXPECT_EQ(services.hostEvents[0].data2, "A");
    // Just the address is compared, as the record may be gone once NotifyHost has returned.
    EXPECT_NE(seen, &hotspot->Info().Get()) << "the host gets a copy";
    EXPECT_EQ(Data1(*hotspot), "http://a");

    VqHotspotHyperLink loose;
    // Without a document there is no host to reach, and the call throws instead of returning an
    // answer.
    EXPECT_THROW(loose.NotifyHost(2), VqNullObject);
}

TEST_F(Links, TheRegistryMakesPlainLinksAndHotspots) {
    for (int32_t id : {VqHyperLink::kClassId, VqHotspotHyperLink::kClassId}) {
        // Starts at 7 so that the 0 expected below must have been written by CreateObject.
        uint16_t version = 7;
        std::unique_ptr<VqObject> object(ClassInfo::CreateObject(ClassKey(id), &version));
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(version, 0);
        EXPECT_EQ(object->GetClassInfo().Id(), id);
        // The clone must report the class id of its source; a Clone inherited unchanged from the
        // plain link would turn a hotspot into a plain link.
        std::unique_ptr<VqObject> clone(object->Clone());
        EXPECT_EQ(clone->GetClassInfo().Id(), id);
    }
}

// ---- Requests ----

class LinkRequests : public LinkTest {
protected:
    void SetUp() override {
        LinkTest::SetUp();
        a = AddHotspot({10, 10, 60, 40});
        b = AddHotspot({80, 10, 130, 40});
    }
    // Offers the request to both links in turn, as the dispatcher does for a selection.
    void Offer(PropertyRequest& request) {
        // Both links write into the same block. The first answer fills the value and sets its seen
        // bit; a later link that disagrees clears the same bit and leaves the first value
        // standing.
        EXPECT_TRUE(a->HandleRequest(request));
        EXPECT_TRUE(b->HandleRequest(request));
    }
    VqHotspotHyperLink* a = nullptr;
    VqHotspotHyperLink* b = nullptr;
};

TEST_F(LinkRequests, EqualKindsAgreeAndDifferentBlocksDoNot) {
    // Both blocks are five bytes long, so the disagreement has to be found in the bytes and not in
    // the lengths.
    SetTarget(*a, 7, "first");
    SetTarget(*b, 7, "other");
    char buffer[16] = {};
    HyperlinkInfo info{};
    info.data1 = reinterpret_cast<uint8_t*>(buffer);
    // Goes in as the capacity, 16, and comes back as 5, the length of the first link's block.
    info.length1 = sizeof buffer;
    foHyperlinkProp block;
    block.asked = foHyperlinkProp::kKind | foHyperlinkProp::kData1 | foHyperlinkProp::kFlags;
    block.info = &info;
    PropertyRequest request = Request(block, 1);
    Offer(request);
    EXPECT_EQ(info.kind, 7);
    EXPECT_EQ(std::string(buffer, info.length1), "first");
    // The bits for kind, block 1 and flags are 0x01, 0x02 and 0x08, together 0x0B. Block 2 was not
    // asked for, so 0x04 must stay clear.
    EXPECT_EQ(block.seen, 0x0B);
    EXPECT_TRUE(block.same & foHyperlinkProp::kKind);
    EXPECT_FALSE(block.same & foHyperlinkProp::kData1);
    EXPECT_TRUE(block.same & foHyperlinkProp::kFlags);
}

TEST_F(LinkRequests, ThroughTheDocumentsDispatcher) {
    SetTarget(*a, 3, "x");
    SetTarget(*b, 4, "x");
    document->GetSelection().Select(a, 0);
    document->GetSelection().Select(b, 1);
    HyperlinkInfo info{};
    foHyperlinkProp block;
    block.asked = foHyperlinkProp::kKind;
    block.info = &info;
    PropertyRequest request = Request(block, 1);
    request.fieldMask = kKindHotspot;
    document->DispatchPropertyRequest(request);
    // The dispatcher counts the links that answered. The kinds 3 and 4 then clear the agreement
    // bit, just as with requests offered by hand.
    EXPECT_EQ(request.answered, 2);
    EXPECT_TRUE(block.seen & foHyperlinkProp::kKind);
    EXPECT_FALSE(block.same & foHyperlinkProp::kKind);
}

TEST_F(LinkRequests, ColourAgreement) {
    // Lies outside the 24-bit colours, so it can stand for a link without its own colour.
    constexpr uint32_t none = 0xFFFFFFFF;
    // The order of the links matters. An own colour followed by a link without one counts as
    // disagreement, but a link without one followed by an own colour does not, because nothing had
    // been answered yet. With no own colour at all, seen stays clear and the value stays 0.
    const struct {
        uint32_t a, b;
        bool seen, same;
        uint32_t value;
    } cases[] = {
        {0x0000FF, 0x0000FF, true, true, 0x0000FF},
        {0x0000FF, 0x00FF00, true, false, 0x0000FF},
        {0x0000FF, none, true, false, 0x0000FF},
        {none, 0x00FF00, true, true, 0x00FF00}, // the first own colour answers
        {none, none, false, true, 0},
    };
    for (const auto& c : cases) {
        // The two links are kept for the whole table, so colours from the previous case must be
        // dropped first.
        for (VqHyperLink* link : {static_cast<VqHyperLink*>(a), static_cast<VqHyperLink*>(b)}) {
            link->ClearOwnColor();
            link->ClearOwnVisitedColor();
        }
        if (c.a != none) {
            a->SetOwnColor(c.a);
            a->SetOwnVisitedColor(c.a);
        }
        if (c.b != none) {
            b->SetOwnColor(c.b);
            b->SetOwnVisitedColor(c.b);
        }
        foHyperlinkProp block;
        block.asked = foHyperlinkProp::kNormalColor | foHyperlinkProp::kVisitedColor;
        PropertyRequest request = Request(block, 1);
        Offer(request);
        for (int32_t bit : {0x10, 0x20}) {
            EXPECT_EQ((block.seen & bit) != 0, c.seen) << std::hex << c.a << " " << c.b;
            EXPECT_EQ((block.same & bit) != 0, c.same) << std::hex << c.a << " " << c.b;
        }
        EXPECT_EQ(block.normalColor, c.value);
        EXPECT_EQ(block.visitedColor, c.value);
    }
}

TEST_F(LinkRequests, SetsStoreTheTargetAndCutBlocksTo512) {
    const std::string long1(600, 'x');
    const std::string two = "display";
    HyperlinkInfo info{};
    info.kind = 11;
    info.data1 = reinterpret_cast<uint8_t*>(const_cast<char*>(long1.data()));
    info.length1 = 600;
    info.data2 = reinterpret_cast<uint8_t*>(const_cast<char*>(two.data()));
    info.length2 = static_cast<uint32_t>(two.size());
    info.flags = 1;
    foHyperlinkProp block;
    // Asks for the four stored parts together: kind, both blocks and flags. Block 1 is 600 bytes
    // long and gets cut to 512, while the 7 bytes of block 2 are stored whole.
    block.asked = 0x0F;
    block.info = &info;
    PropertyRequest request = Request(block, 0);
    EXPECT_TRUE(a->HandleRequest(request));
    EXPECT_EQ(a->Info().Peek().kind, 11);
    EXPECT_EQ(a->Info().Length1(), 512u);
    EXPECT_EQ(Data1(*a), long1.substr(0, 512));
    EXPECT_TRUE(a->Info().SameData2(two.data(), 7));
    EXPECT_EQ(a->GetFlags(), 1);
}

TEST_F(LinkRequests, RemovalSetMakesAnOrphanCommandAndItsGetAnswersOnBit80) {
    VqCommandList list;
    foHyperlinkProp block;
    block.asked = foHyperlinkProp::kRemove;
    // With a list supplied, the command is collected there, and the caller runs it through Do and
    // takes it back through Undo.
    block.commandList = &list;
    PropertyRequest set = Request(block, 0, 2002);
    EXPECT_TRUE(a->HandleRequest(set));
    ASSERT_EQ(commands.made.size(), 1u);
    EXPECT_EQ(commands.made[0].kind, "orphan");
    EXPECT_EQ(commands.made[0].undoNameId, 2002);
    EXPECT_EQ(commands.made[0].item, a);
    EXPECT_EQ(list.GetCount(), 1u);
    list.Do();
    // The removed link is detached but still exists, so the pointer stays usable and Undo can
    // return the same object to its document.
    EXPECT_EQ(a->GetParent(0), nullptr);
    list.Undo();
    EXPECT_EQ(a->GetParent(0), document.get());

    foHyperlinkProp get;
    get.asked = foHyperlinkProp::kRemove;
    PropertyRequest request = Request(get, 1);
    Offer(request);
    EXPECT_EQ(get.removable, 1);
    EXPECT_EQ(get.seen, foHyperlinkProp::kRemove);
    EXPECT_TRUE(get.same & foHyperlinkProp::kRemove);
    EXPECT_EQ(get.same, -1) << "bit 0x04 stays as it was";
    // Plays the part of an earlier link that answered 0. The link still answers 1, so the
    // agreement bit for removal is cleared and the others are left alone.
    get.removable = 0; // a later link that disagrees
    EXPECT_TRUE(a->HandleRequest(request));
    EXPECT_FALSE(get.same & foHyperlinkProp::kRemove);
    EXPECT_TRUE(get.same & foHyperlinkProp::kData2);
}

TEST_F(LinkRequests, ColourSetsRunAtOnceAndUndo) {
    foHyperlinkProp block;
    block.asked = foHyperlinkProp::kNormalColor;
    // In a set request the seen bit says that a colour is supplied. Without it, an asked colour
    // means that the link's own colour is to be dropped, as the second request below does.
    block.seen = foHyperlinkProp::kNormalColor;
    block.normalColor = 0x123456;
    PropertyRequest request = Request(block, 0, 40);
    EXPECT_TRUE(a->HandleRequest(request));
    ASSERT_EQ(commands.made.size(), 1u);
    EXPECT_EQ(commands.made[0].kind, "hyperlinkStyle");
    EXPECT_EQ(commands.made[0].linkKind, 0);
    EXPECT_EQ(commands.made[0].undoNameId, 40);
    EXPECT_EQ(a->GetColor(), 0x123456u) << "executed at once";

    foHyperlinkProp drop;
    drop.asked = foHyperlinkProp::kNormalColor | foHyperlinkProp::kVisitedColor;
    PropertyRequest dropping = Request(drop, 0, 41);
    EXPECT_TRUE(a->HandleRequest(dropping));
    // One command from the first request and two from the second, one per asked colour. Link kind
    // 0 sets the normal colour; 2 and 3 drop the normal and the visited one.
    ASSERT_EQ(commands.made.size(), 3u);
    EXPECT_EQ(commands.made[1].linkKind, 2);
    EXPECT_EQ(commands.made[2].linkKind, 3);
    EXPECT_FALSE(a->HasOwnColor());
    // Takes back the two dropping commands, last one first. The command that set the colour
    // remains in force, so 0x123456 is back.
    document->GetCommandStack().Undo();
    document->GetCommandStack().Undo();
    EXPECT_TRUE(a->HasOwnColor()) << "undo restores the colour";
    EXPECT_EQ(a->GetColor(), 0x123456u);
}

// A hotspot that goes away as soon as its look changes.
class VanishingHotspot : public VqHotspotHyperLink {
public:
    void UpdateAppearance() override {
        // Acts only while the link has a parent, and leaves the parent's child list before
        // deleting itself, so the parent keeps no pointer to freed memory.
        if (VqItem* parent = GetParent(0)) {
            parent->RemoveChild(this);
            delete this;
        }
    }
};

TEST_F(LinkRequests, ALinkTakenAwayByItsFirstColourCommandGetsNoSecond) {
    auto* vanishing = Place(new VanishingHotspot(), {0, 0, 10, 10});
    document->AddChild(vanishing);
    const size_t links = VqHyperLink::CountAll();
    foHyperlinkProp block;
    block.asked = foHyperlinkProp::kNormalColor | foHyperlinkProp::kVisitedColor;
    // Supplies both colours, which would normally give two commands. Running the first one deletes
    // the link, so HandleRequest must notice that before it makes the second.
    block.seen = block.asked;
    PropertyRequest request = Request(block, 0, 40);
    // The pointer is dangling after this call, so the checks below use the link count and the
    // recorded commands.
    vanishing->HandleRequest(request);
    EXPECT_EQ(VqHyperLink::CountAll(), links - 1);
    ASSERT_EQ(commands.made.size(), 1u);
    EXPECT_EQ(commands.made[0].linkKind, 0);
}

TEST_F(LinkRequests, SelectedStateOfClassThree) {
    document->GetSelection().Select(a, 0);
    VqMiscProp block;
    block.asked = VqMiscProp::kCanArrange;
    PropertyRequest request;
    request.requestClass = kRequestMisc;
    request.data = &block;
    request.get = 1;
    a->HandleRequest(request);
    EXPECT_EQ(block.canArrange, 1);
    EXPECT_TRUE(block.same & 0x2000);
    // This link is not selected, so its answer differs from the 1 already in the block, and the
    // agreement bit 0x2000 is cleared.
    b->HandleRequest(request);
    EXPECT_TRUE(block.seen & 0x2000);
    EXPECT_FALSE(block.same & 0x2000);
}

} // namespace

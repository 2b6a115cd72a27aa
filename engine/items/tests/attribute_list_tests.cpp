// The attribute list, its archive form, the registry and corrupt input.
#include "archive_bytes.h"
#include "fake_engine_services.h"
#include "vq_attribute_list.h"
#include "vq_attribute_registry.h"
#include "vq_color_attributes.h"
#include "vq_container_attributes.h"
#include "vq_exception.h"
#include "vq_geometry_lock_attributes.h"
#include "vq_item_attributes.h"
#include "vq_layout_attributes.h"
#include "vq_screen_attributes.h"
#include "vq_text_attributes.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A test attribute class: any identifier, a number payload, persistence chosen.
class TestAttribute : public VqAttribute {
public:
    // The identifier decides how a list stores the attribute: the tests use one below 128 and one
    // above it, and only the latter gets a length in front.
    TestAttribute(int16_t id, int32_t value, int persistent = 1)
        : value(value), id_(id), persistent_(persistent) {}
    int16_t GetId() const override { return id_; }
    VqAttribute* Clone() const override { return new TestAttribute(*this); }
    int IsPersistent() const override { return persistent_; }
    // One method serves both directions, so reading and writing cannot drift apart in field order.
    // The number is stored with 16 added, so 0 becomes the byte 10.
    void Serialize(VqArchive& archive) override {
        if (archive.IsLoading())
            value = archive.ReadVarInt(0);
        else
            archive.WriteVarInt(value, 0);
    }
    int32_t value;

private:
    int16_t id_;
    int persistent_;
};

// Walks the list from its head, so the result shows both which attributes are held and their exact
// order.
std::vector<int> IdsOf(const VqAttributeList& list) {
    std::vector<int> ids;
    VqAttributeListIterator it(list);
    for (VqAttribute* a = it.First(); a; a = it.Next())
        ids.push_back(a->GetId());
    return ids;
}

TEST(AttributeList, AddWithAndWithoutReplaceAndNthLookups) {
    VqAttributeList list;
    auto* a = new TestAttribute(20, 1);
    auto* b = new TestAttribute(20, 2);
    auto* c = new TestAttribute(20, 3);
    // With 0 as second argument, Add puts the attribute at the head and leaves others of the same
    // identifier in place. After the four calls the order is d, c, b, a.
    list.Add(a, 0);
    list.Add(b, 0);
    list.Add(c, 0);
    auto* d = new TestAttribute(20, 4);
    list.Add(d, 0);
    EXPECT_EQ(list.GetCount(), 4u);
    // The second argument counts matches from the head, starting at 1: 1 gives d, the last one
    // added, and 4 gives a. Both 0 and a number past the last match give null.
    EXPECT_EQ(list.Find(20, 1), d);
    EXPECT_EQ(list.Find(20, 2), c);
    EXPECT_EQ(list.Find(20, 4), a);
    EXPECT_EQ(list.Find(20, 5), nullptr);
    EXPECT_EQ(list.Find(20, 0), nullptr);
    EXPECT_EQ(list.Detach(20, 5), nullptr);
    EXPECT_EQ(list.GetCount(), 4u);

    auto* fresh = new TestAttribute(20, 9);
    // With 1, Add first drops every attribute of that identifier, here all four, so the count
    // falls from 4 to 1. The pointers a to d must not be used after this.
    list.Add(fresh, 1);
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.Find(20, 1), fresh);
    // The held attribute set again stays alive and at the head.
    list.Add(new TestAttribute(21, 0), 0);
    // The order before this call is 21, 20. Replacing must not delete the very object being added,
    // and it moves that object back to the head; reading its value below relies on it still being
    // alive.
    list.Add(fresh, 1);
    EXPECT_EQ(IdsOf(list), (std::vector<int>{20, 21}));
    EXPECT_EQ(static_cast<TestAttribute*>(list.Find(20, 1))->value, 9);

    // Detach takes the attribute out without deleting it. Ownership passes to the caller, which is
    // why the test deletes it.
    VqAttribute* detached = list.Detach(21, 1);
    ASSERT_NE(detached, nullptr);
    EXPECT_EQ(list.GetCount(), 1u);
    delete detached;
}

TEST(AttributeList, CopyHoldsTheReverseOrder) {
    FakeEngineServices services;
    VqAttributeList list;
    list.Add(new VqHyperLinkStyleAttribute(1), 0);
    list.Add(new VqFaceColorAttribute(), 0);
    list.Add(new VqBackColorAttribute(), 0);
    EXPECT_EQ(IdsOf(list), (std::vector<int>{12, 40, 57}));
    // The copy holds clones, not shared pointers, so each list can delete its own. Its order is
    // the source's turned round, so copying a copy gives the first order back.
    VqAttributeList copy(list);
    EXPECT_EQ(IdsOf(copy), (std::vector<int>{57, 40, 12}));
    EXPECT_NE(copy.Find(57, 1), list.Find(57, 1));
}

TEST(AttributeList, IteratorSurvivesRemovalOfItsAttribute) {
    VqAttributeList list;
    for (int i = 0; i < 4; ++i)
        list.Add(new TestAttribute(static_cast<int16_t>(30 + i), i), 0);
    VqAttributeListIterator it(list);
    std::vector<int> seen;
    // Each attribute is detached and deleted before Next() is called, so the iterator must not
    // depend on the current attribute to find the following one. The last one added, 33, comes
    // first.
    for (VqAttribute* a = it.First(); a; a = it.Next()) {
        seen.push_back(a->GetId());
        delete list.Detach(a->GetId(), 1);
    }
    EXPECT_EQ(seen, (std::vector<int>{33, 32, 31, 30}));
    EXPECT_EQ(list.GetCount(), 0u);
}

// ---- Golden bytes ----

TEST(AttributeBytes, GoldenPayloadsAndReadBack) {
    FakeEngineServices services;
    struct Case {
        const char* name;
        VqAttribute* attribute;
        // Each number is stored with 16 added, seven bits to a byte, lowest first. For the colour,
        // 255 + 16 = 271 gives 8F 02, 0 gives 10 and 128 + 16 = 144 gives 90 01. The style
        // attributes pack their fields into one word, and a value that needs its own number
        // follows it: thickness 9 as 19, extent 50 as 42, line count 5 as 15.
        const char* bytes;
    } cases[] = {
        {"colour", new VqColorAttribute(255, 0, 128), "8F 02 10 90 01"},
        {"border kind 2", new VqBorderStyleAttribute(1, 1, 2, 1, 0x1111), "D1 44"},
        {"border thickness 9", new VqBorderStyleAttribute(1, 9, 2, 1, 0x1111), "D1 42 19"},
        {"border kind 1 sides", new VqBorderStyleAttribute(1, 1, 1, 1, 0x1101), "D0 45 91 22"},
        {"default line", new VqLineStyleAttribute(), "91 12"},
        {"line extent 50", new VqLineStyleAttribute(2, 1, 2, 1, 1, 1, 50), "91 92 02 42"},
        {"line count 5", new VqLineStyleAttribute(2, 1, 2, 5, 1, 1, 100), "91 0A 15"},
    };
    for (const Case& c : cases) {
        const Bytes bytes = WriteBytes([&](VqArchive& a) { c.attribute->Serialize(a); });
        EXPECT_EQ(bytes, Hex(c.bytes)) << c.name;
        // The registry makes a fresh object from the identifier alone, as a list does when
        // reading. Writing that object again must give the same bytes, which proves that no stored
        // field was lost, without naming the fields of each class.
        VqAttribute* back = CreateAttribute(c.attribute->GetId());
        ASSERT_NE(back, nullptr) << c.name;
        ReadBytes(bytes, [&](VqArchive& a) { back->Serialize(a); });
        EXPECT_EQ(WriteBytes([&](VqArchive& a) { back->Serialize(a); }), bytes) << c.name;
        delete back;
        delete c.attribute;
    }
}

TEST(AttributeBytes, ReadBackValuesAreTheWrittenOnes) {
    VqBorderStyleAttribute border;
    ReadBytes(Hex("D1 44"), [&](VqArchive& a) { border.Serialize(a); });
    EXPECT_EQ(border.kind, 2);
    EXPECT_EQ(border.variant, 1);
    EXPECT_EQ(border.thickness, 1);
    EXPECT_EQ(border.lineCount, 1);
    // This record is a single packed word with no number for the sides, yet all four read as set.
    // The kind 1 record below carries them: 91 22 is 0x1111, less 16 gives 0x1101.
    EXPECT_EQ(border.sides, 0x1111);
    VqBorderStyleAttribute sides;
    ReadBytes(Hex("D0 45 91 22"), [&](VqArchive& a) { sides.Serialize(a); });
    EXPECT_EQ(sides.kind, 1);
    EXPECT_EQ(sides.sides, 0x1101);
    // Kind 1 with no sides comes back with all four.
    VqBorderStyleAttribute none(1, 1, 1, 1, 0);
    VqBorderStyleAttribute back;
    ReadBytes(WriteBytes([&](VqArchive& a) { none.Serialize(a); }),
              [&](VqArchive& a) { back.Serialize(a); });
    EXPECT_EQ(back.sides, 0x1111);
    VqLineStyleAttribute line;
    ReadBytes(Hex("91 92 02 42"), [&](VqArchive& a) { line.Serialize(a); });
    EXPECT_EQ(line.extent, 50);
    EXPECT_EQ(line.kind, 2);
    EXPECT_EQ(line.thickness, 2);
    VqColorAttribute color;
    ReadBytes(Hex("8F 02 10 90 01"), [&](VqArchive& a) { color.Serialize(a); });
    // Red is in the low byte and blue in the high one: 255, 0, 128 becomes 0x8000FF.
    EXPECT_EQ(color.GetColorRef(), 0x8000FFu);
}

TEST(AttributeBytes, KindAndVariantOutOfRangeStayInTheirBits) {
    // Kind 12 is written as 8 (the simple tool, as any other kind), variant 0 as 1: the word
    // keeps its other fields.
    VqBorderStyleAttribute border(0, 1, 12, 1, 0x1111);
    VqBorderStyleAttribute back;
    ReadBytes(WriteBytes([&](VqArchive& a) { border.Serialize(a); }),
              [&](VqArchive& a) { back.Serialize(a); });
    EXPECT_EQ(back.kind, 8);
    EXPECT_EQ(back.variant, 1);
    EXPECT_EQ(back.thickness, 1);
    EXPECT_EQ(back.lineCount, 1);
    // The first two arguments are out of range and are brought back to kind 8 and variant 1.
    // Thickness 3 and line count 2 lie in the same word and must come through unchanged.
    VqLineStyleAttribute line(9, 20, 3, 2, 1, 1, 100);
    VqLineStyleAttribute lineBack;
    ReadBytes(WriteBytes([&](VqArchive& a) { line.Serialize(a); }),
              [&](VqArchive& a) { lineBack.Serialize(a); });
    EXPECT_EQ(lineBack.kind, 8);
    EXPECT_EQ(lineBack.variant, 1);
    EXPECT_EQ(lineBack.thickness, 3);
    EXPECT_EQ(lineBack.lineCount, 2);
}

// An independent LEB128 of value + 16 (non-negative values).
Bytes Leb128(uint32_t value) {
    Bytes out;
    // The archive's offset of 16 comes first. For 300 the sum is 316, or 0x13C: the low seven bits
    // 0x3C with the continuation bit give BC, and the remaining 2 gives 02.
    value += 16;
    do {
        uint8_t byte = value & 0x7F;
        // The shift comes before the test, so the continuation bit is set only if higher bits are
        // still to be written.
        value >>= 7;
        if (value)
            byte |= 0x80;
        out.push_back(byte);
    } while (value);
    return out;
}

TEST(AttributeBytes, RandomNumbersMatchAnIndependentEncoding) {
    // The fixed seed gives the same numbers on each run, so a failure can be repeated.
    std::mt19937 random(77);
    for (int i = 0; i < 100; ++i) {
        // The first 50 values stay below 300 and cover the step from one byte to two, which lies
        // at 112 because 112 + 16 = 128. The others reach almost to the top of the range but leave
        // room to add 16 without overflow.
        const int32_t value = static_cast<int32_t>(random() % (i < 50 ? 300u : 0x7FFFFF00u));
        VqCoordinateUnitAttribute unit;
        unit.SetUnit(value);
        const Bytes bytes = WriteBytes([&](VqArchive& a) { unit.Serialize(a); });
        EXPECT_EQ(bytes, Leb128(static_cast<uint32_t>(value))) << value;
        VqCoordinateUnitAttribute back;
        ReadBytes(bytes, [&](VqArchive& a) { back.Serialize(a); });
        EXPECT_EQ(back.GetUnit(), value);
    }
}

TEST(AttributeListBytes, EmptyAndNonPersistentListsWriteZero) {
    VqAttributeList list;
    // The whole output is the count: 0 + 16 = 10 in hex.
    EXPECT_EQ(WriteBytes([&](VqArchive& a) { list.Serialize(a); }), Hex("10"));
    list.Add(new VqBackColorAttribute(), 0);
    list.Add(new VqLockSizeAttribute(), 0);
    // The list now holds two attributes, but neither is persistent. The count must cover stored
    // attributes only, or a reader would look for records that were never written.
    EXPECT_EQ(WriteBytes([&](VqArchive& a) { list.Serialize(a); }), Hex("10"));
    VqAttributeList read;
    ReadBytes(Hex("10"), [&](VqArchive& a) { read.Serialize(a); });
    EXPECT_EQ(read.GetCount(), 0u);
}

TEST(AttributeListBytes, PersistentAttributesRoundTripInOrder) {
    VqAttributeList list;
    list.Add(new VqHyperLinkStyleAttribute(5), 0);
    list.Add(new VqBackColorAttribute(), 0); // not stored
    list.Add(new VqTextAlignAttribute(1, 2), 0);
    list.Add(new VqFontAttribute("Arial", 14), 0);
    list.Add(new VqScreenResolutionAttribute(96, 120, 8), 0);
    const Bytes bytes = WriteBytes([&](VqArchive& a) { list.Serialize(a); });
    VqAttributeList read;
    read.Add(new foIPFontTokenAttribute(3), 0); // reading appends to what is there
    ReadBytes(bytes, [&](VqArchive& a) { read.Serialize(a); });
    // The list was written from its head as 17, 30, 31, 57, and reading adds each one at the tail,
    // behind the 53 already there. Adding at the head instead would turn the order round.
    EXPECT_EQ(IdsOf(read), (std::vector<int>{53, 17, 30, 31, 57}));
    auto* font = static_cast<VqFontAttribute*>(read.Find(30, 1));
    EXPECT_STREQ(font->face.Text(), "Arial");
    EXPECT_EQ(font->size, 14u);
    auto* align = static_cast<VqTextAlignAttribute*>(read.Find(31, 1));
    EXPECT_EQ(align->horizontal, 1);
    EXPECT_EQ(align->vertical, 2);
    auto* res = static_cast<VqScreenResolutionAttribute*>(read.Find(17, 1));
    EXPECT_EQ(res->GetSecond(), 120);
    EXPECT_EQ(static_cast<VqHyperLinkStyleAttribute*>(read.Find(57, 1))->style, 5);
}

// ---- Registry and corrupt input ----

TEST(AttributeRegistry, ThirtyFourClassesAndNoOthers) {
    const int ids[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 30, 31, 32, 40, 41,
                       42, 43, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 59, 60};
    FakeEngineServices services;
    for (int id : ids) {
        const AttributeRegistration* record = FindAttributeClass(static_cast<int16_t>(id));
        ASSERT_NE(record, nullptr) << id;
        // Creator() returns the function and the second pair of brackets calls it. The caller owns
        // the new attribute.
        VqAttribute* made = record->Creator()();
        EXPECT_EQ(made->GetId(), id);
        VqAttribute* clone = made->Clone();
        EXPECT_EQ(clone->GetId(), id);
        EXPECT_EQ(clone->IsSame(*made), 1);
        delete clone;
        delete made;
    }
    // These identifiers lie in the gaps between the registered ones and beyond both ends.
    for (int id : {0, 9, 22, 29, 33, 39, 44, 58, 61, 127, 128, 200})
        EXPECT_EQ(FindAttributeClass(static_cast<int16_t>(id)), nullptr) << id;
    // At least 34, not exactly: other tests in this program add registrations that stay for the
    // rest of the process, and the order in which tests run may vary.
    EXPECT_GE(AttributeClassCount(), 34u);
}

// Makes an attribute with identifier 1000 whatever identifier it is registered under.
VqAttribute* CreateBigAttribute() {
    return new TestAttribute(1000, 0);
}

TEST(AttributeRegistry, TheSixtyFifthRegistrationRaises) {
    // Static and never emptied, so the added registrations outlive this test. The tests after it
    // run with a full table.
    static std::vector<AttributeRegistration*> extra;
    while (AttributeClassCount() < AttributeRegistration::kTableSize)
        extra.push_back(new AttributeRegistration(static_cast<int16_t>(1000 + extra.size()),
                                                  CreateBigAttribute));
    // The table holds 64 records. The refused registration must leave the count as it is and 2000
    // unknown.
    EXPECT_THROW(AttributeRegistration(2000, CreateBigAttribute), VqException);
    EXPECT_EQ(AttributeClassCount(), 64u);
    EXPECT_NE(FindAttributeClass(1000), nullptr);
    EXPECT_EQ(FindAttributeClass(2000), nullptr);
}

TEST(AttributeListBytes, UnknownIdentifiers) {
    // Id 58 below 128: VqUnknownAttribute carrying 58.
    VqAttributeList list;
    try {
        // Count 2, then 57 with style 5, then 58. Identifiers below 128 are stored without a
        // length, so the reader cannot tell where an unknown one ends and has to raise.
        ReadBytes(Hex("12 49 15 4A"), [&](VqArchive& a) { list.Serialize(a); });
        ADD_FAILURE() << "no exception";
    } catch (const VqUnknownAttribute& e) {
        EXPECT_EQ(e.id, 58);
    }
    EXPECT_EQ(list.GetCount(), 1u); // the record read before stays

    // Id 200 with length 3 is skipped; the record after it is read.
    VqAttributeList skip;
    // D8 01 is 216, less 16 gives 200, and 13 gives length 3. The three bytes AA BB CC are passed
    // over and do not become an attribute, so only 57 is in the list.
    ReadBytes(Hex("12 D8 01 13 AA BB CC 49 15"), [&](VqArchive& a) { skip.Serialize(a); });
    EXPECT_EQ(IdsOf(skip), (std::vector<int>{57}));
    EXPECT_EQ(static_cast<VqHyperLinkStyleAttribute*>(skip.Find(57, 1))->style, 5);

    // Lengths -1 and past the end are corrupt.
    for (const char* bytes : {"11 D8 01 0F", "11 D8 01 14 AA", "11 D8 01 F0 FF FF FF 0F"}) {
        VqAttributeList bad;
        // Each input holds one record of identifier 200. The first has length -1, the second
        // claims 4 bytes where 1 is left, and the third reads as -32 in 32 bits.
        EXPECT_THROW(ReadBytes(Hex(bytes), [&](VqArchive& a) { bad.Serialize(a); }),
                     VqCorruptArchive)
            << bytes;
    }
    // A count beyond the bytes left is corrupt too.
    VqAttributeList many;
    // FF 7F is 16383, less 16 gives 16367 attributes, while only two bytes remain.
    EXPECT_THROW(ReadBytes(Hex("FF 7F 49 15"), [&](VqArchive& a) { many.Serialize(a); }),
                 VqCorruptArchive);
}

TEST(AttributeListBytes, LengthPrefixedClassesWriteTheirLength) {
    static AttributeRegistration* big = nullptr;
    // The table may be full already if the test that fills it ran first, and a new registration
    // would then raise. That test leaves 1000 registered, so this one uses what it finds.
    if (!FindAttributeClass(1000))
        big = new AttributeRegistration(1000, CreateBigAttribute);
    VqAttributeList list;
    list.Add(new TestAttribute(1000, 300), 0);
    list.Add(new VqHyperLinkStyleAttribute(2), 0);
    const Bytes bytes = WriteBytes([&](VqArchive& a) { list.Serialize(a); });
    // count 2; 57 and its number; 1000 (F8 07), length 2, 300 + 16 = 316 (BC 02).
    EXPECT_EQ(bytes, Hex("12 49 12 F8 07 12 BC 02"));
    VqAttributeList read;
    ReadBytes(bytes, [&](VqArchive& a) { read.Serialize(a); });
    EXPECT_EQ(IdsOf(read), (std::vector<int>{57, 1000}));
    EXPECT_EQ(static_cast<TestAttribute*>(read.Find(1000, 1))->value, 300);
    (void)big;
}

TEST(AttributeListBytes, TruncatedAtEveryByteRaisesAndKeepsWhatWasRead) {
    VqAttributeList list;
    // 300 + 16 needs two bytes, and this attribute, added first, is written last. The longest cut
    // therefore falls in the middle of its number.
    list.Add(new VqHyperLinkStyleAttribute(300), 0);
    list.Add(new VqFontAttribute("Times New Roman", 12), 0);
    list.Add(new VqScreenResolutionAttribute(96, 96, 8), 0);
    const Bytes bytes = WriteBytes([&](VqArchive& a) { list.Serialize(a); });
    size_t previous = 0;
    // Tries each proper prefix, from no bytes at all to all but the last one.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        VqAttributeList read;
        EXPECT_THROW(ReadBytes(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)),
                               [&](VqArchive& a) { read.Serialize(a); }),
                     VqException)
            << cut;
        // A longer prefix may never yield fewer attributes than a shorter one, and none may yield
        // all three. With only the last byte missing, the first two must be there.
        EXPECT_GE(read.GetCount(), previous) << cut;
        EXPECT_LT(read.GetCount(), 3u);
        previous = read.GetCount();
    }
    EXPECT_EQ(previous, 2u);
}

} // namespace

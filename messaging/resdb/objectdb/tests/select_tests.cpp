// Selects: relation codes and masks, combinations, the registry, the preallocated ID select
// and stored forms read back through the stream.
#include "odb_meta_class.h"
#include "odb_select.h"
#include "odb_select_registry.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Holds one KeyItem for the length of a test and gives up its reference in the destructor. Copying
// is deleted because a second Item on the same object would release it twice. Arrays of Items can
// still be written, since each element is built in place.
struct Item {
    KeyItem* object;
    explicit Item(uint32_t key, uint32_t id = 1) : object(new KeyItem()) {
        object->key = key;
        object->fID = id;
    }
    ~Item() { object->release(); }
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;
};

// Returns the answer of match and, through out, the code that match wrote. The two can differ for
// combined selects, so tests that care check both. The code starts at -1, which is none of the
// answers 0, 1, 2 and 4, so a match that left it unset would show.
int32_t Match(COdbSelectBase& select, KeyItem* object, int32_t* out = nullptr) {
    int32_t code = -1;
    int32_t r = select.match(object, -1, code);
    if (out)
        *out = code;
    return r;
}

class OdbSelects : public ::testing::Test {
protected:
    void SetUp() override { RegisterTreeClasses(); }
};

// An answer of 2 is a match, 1 says the entry lies too low and 4 that it lies too high. In the
// mask, bit 1 accepts lower entries, bit 2 equal ones and bit 4 higher ones. An equal entry that
// is refused still gets a direction: mask 4 wants more than 5, so entry 5 answers 1, while mask 1
// wants less and entry 5 answers 4.
TEST_F(OdbSelects, ValueSelectMasksGiveRelationsAndDirections) {
    struct Row {
        uint32_t mask;
        int32_t below, equal, above; // answers for entries 4, 5, 6 against value 5
    } rows[] = {{2, 1, 2, 4}, {3, 2, 2, 4}, {4, 1, 1, 2}, {6, 1, 2, 2}, {1, 2, 4, 4}, {7, 2, 2, 2}};
    for (const Row& row : rows) {
        COdbLongSelect select(kKeyTag, 5);
        select.fMask = row.mask;
        Item four(4), five(5), six(6);
        int32_t out = 0;
        EXPECT_EQ(Match(select, four.object, &out), row.below) << "mask " << row.mask;
        EXPECT_EQ(out, row.below);
        EXPECT_EQ(Match(select, five.object), row.equal) << "mask " << row.mask;
        EXPECT_EQ(Match(select, six.object), row.above) << "mask " << row.mask;
    }
}

// The same stored bits are compared under two orders. 0xFFFFFFFF is far above 1 as an unsigned key
// but is -1 as a signed one, so the answer turns from 4 to 1. 0x80000000, the lowest signed value,
// does the same.
TEST_F(OdbSelects, SignedAndUnsignedOrderDifferAtTheTopBit) {
    Item allOnes(0xFFFFFFFFu), top(0x80000000u);
    COdbULongSelect unsignedOne(kKeyTag, 1);
    COdbLongSelect signedOne(kKeyTag, 1);
    EXPECT_EQ(Match(unsignedOne, allOnes.object), 4);
    EXPECT_EQ(Match(signedOne, allOnes.object), 1);
    EXPECT_EQ(Match(unsignedOne, top.object), 4);
    EXPECT_EQ(Match(signedOne, top.object), 1);
}

TEST_F(OdbSelects, IDSelectOfZeroMatchesEverythingAndNoValueMeansNoMatch) {
    COdbIDSelect all(0);
    Item a(1, 10), b(2, 99);
    EXPECT_EQ(Match(all, a.object), 2);
    EXPECT_EQ(Match(all, b.object), 2);
    COdbIDSelect ten(10);
    EXPECT_EQ(Match(ten, a.object), 2);
    EXPECT_EQ(Match(ten, b.object), 4);
    // A target without the key field is not a match, and gives no direction.
    COdbLongSelect select(kKeyTag, 5);
    // The key is 5, the very value looked for, so the missing field alone can cause the answer 0.
    Item none(5);
    none.object->hasKey = false;
    int32_t out = -1;
    EXPECT_EQ(Match(select, none.object, &out), 0);
    EXPECT_EQ(out, 0);
}

// Reversing swaps the directions 1 and 4 and leaves a match at 2. An or select matches if one
// member does, and an and select needs them all, which is why the empty or answers 0 and the empty
// and answers 2.
TEST_F(OdbSelects, ReverseOrAndAndCombineTheirMembers) {
    Item four(4), five(5), six(6);
    COdbReverseSelect reverse;
    reverse.setInner(new COdbLongSelect(kKeyTag, 5));
    EXPECT_EQ(reverse.keyTag(), kKeyTag);
    EXPECT_TRUE(reverse.isReversed());
    EXPECT_EQ(Match(reverse, four.object), 4);
    EXPECT_EQ(Match(reverse, five.object), 2);
    EXPECT_EQ(Match(reverse, six.object), 1);

    // Key 6 is above 3, so the first member answers 4, and the second member matches. The result
    // is therefore 2 while the code stays 4.
    COdbOrSelect either(new COdbLongSelect(kKeyTag, 3));
    either.insertMember(new COdbLongSelect(kKeyTag, 6));
    int32_t out = 0;
    EXPECT_EQ(Match(either, six.object, &out), 2);
    EXPECT_EQ(out, 4); // the first member's answer
    COdbOrSelect none;
    EXPECT_EQ(Match(none, six.object), 0);
    COdbAndSelect empty;
    EXPECT_EQ(Match(empty, six.object), 2);

    // [key, ID] with lead count 2: the ID's code when the key matches, the key's otherwise.
    COdbAndSelect both(new COdbLongSelect(kKeyTag, 5));
    both.insertMember(new COdbIDSelect(20));
    // The lead count is set by hand here; KeyQueryCountsTheMembersAnIndexServes expects the same 2
    // after an ncsp query.
    both.fLeadCount = 2;
    // With [5, 20] wanted, (5, 30) matches on the key, so its ID decides and 30 above 20 gives 4.
    // For (7, 20) the key is already too high and gives 4, although the ID on its own would match.
    Item keyMatch(5, 30), keyMiss(7, 20);
    EXPECT_EQ(Match(both, keyMatch.object, &out), 4);
    EXPECT_EQ(out, 4);
    EXPECT_EQ(Match(both, keyMiss.object, &out), 4);
    EXPECT_EQ(out, 4);
    Item exact(5, 20), lowID(5, 3);
    EXPECT_EQ(Match(both, exact.object, &out), 2);
    EXPECT_EQ(Match(both, lowID.object, &out), 1);
    EXPECT_EQ(out, 1);
}

TEST_F(OdbSelects, ListMembershipRefusesAFifthMember) {
    COdbAndSelect list;
    // Each insert at position 0 pushes the earlier members back, so the values end up as 3, 2, 1,
    // 0.
    for (int i = 0; i < 4; ++i)
        list.insertMember(new COdbLongSelect(kKeyTag, i), 0);
    EXPECT_EQ(list.fMemberCount, 4);
    EXPECT_EQ(static_cast<COdbLongSelect*>(list.fMembers[0])->fValue, 3);
    try {
        list.insertMember(new COdbLongSelect(kKeyTag, 9));
        FAIL() << "a fifth member was taken";
    } catch (const OdbError& e) {
        EXPECT_EQ(e.code(), kOdbErrCorrupt);
    }
    // The refused insert must leave the list as it was, with its four members.
    EXPECT_EQ(list.fMemberCount, 4);
    // Called without a position, removeMember takes the last member, here value 0, and the caller
    // has to delete it.
    std::unique_ptr<COdbSelectBase> last(list.removeMember());
    EXPECT_EQ(static_cast<COdbLongSelect*>(last.get())->fValue, 0);
    EXPECT_EQ(list.leadSelect(), list.fMembers[0]);
}

// The second argument of a class select decides whether subclasses count: class 1 matches a
// KeyItem with 1 and refuses it with 0. A select that fails on class answers 0, without a
// direction.
TEST_F(OdbSelects, ClassAndObjectSelects) {
    Item item(1);
    COdbClassSelect exact(kKeyItemClass, 0);
    COdbClassSelect withSubclasses(1, 1);
    COdbClassSelect unrelated(kTreeOwnerClass, 1);
    COdbClassSelect baseOnly(1, 0);
    EXPECT_EQ(Match(exact, item.object), 2);
    EXPECT_EQ(Match(withSubclasses, item.object), 2);
    EXPECT_EQ(Match(unrelated, item.object), 0);
    EXPECT_EQ(Match(baseOnly, item.object), 0);
    Item other(2);
    COdbObjectSelect self(item.object);
    EXPECT_EQ(Match(self, item.object), 2);
    // Which of two distinct objects comes first is not fixed, so either direction is accepted.
    // Asking the other way round must then give the opposite one, or the order would not be
    // consistent.
    int32_t r = Match(self, other.object);
    EXPECT_TRUE(r == 1 || r == 4);
    COdbObjectSelect reverseOrder(other.object);
    EXPECT_EQ(Match(reverseOrder, item.object), r == 1 ? 4 : 1);
}

// There is a single preallocated ID select, and it can be handed out again once deleted. The test
// relies on no other COdbIDSelect holding it at the start, so one that an earlier test failed to
// delete would break the first check.
TEST_F(OdbSelects, ThePreallocatedIDSelectIsHandedOutFirst) {
    COdbIDSelect* first = new COdbIDSelect(1);
    COdbIDSelect* second = new COdbIDSelect(2);
    EXPECT_TRUE(COdbIDSelect::isPreallocated(first));
    EXPECT_FALSE(COdbIDSelect::isPreallocated(second));
    delete first;
    COdbIDSelect* third = new COdbIDSelect(3);
    EXPECT_TRUE(COdbIDSelect::isPreallocated(third));
    delete second;
    delete third;
}

TEST_F(OdbSelects, TheRegistryRingFindsEveryTypeAndUnlinks) {
    ASSERT_TRUE(checkSelectTypeRing());
    struct Row {
        const char* tag;
        int32_t associated;
        bool factory;
    } rows[] = {{"ID  ", int32_t(OdbFourCC("long")), true},
                {"rvrs", 0, true},
                {"OR  ", 0, true},
                {"AND ", 0, true},
                {"rang", 0, true},
                {"scls", 0, true},
                {"styp", 0, false},
                {"ul~g", -8, true},
                {"long", -7, true}};
    for (const Row& row : rows) {
        // OdbFourCC is given an array of five chars, four letters and the terminator, so the
        // pointer is cast back to that form. Tags in the table must have exactly four characters,
        // with short ones padded by spaces.
        OdbTag tag = OdbFourCC(*reinterpret_cast<const char(*)[5]>(row.tag));
        COdbSelectType* entry = lookupSelectType(tag);
        ASSERT_NE(entry, nullptr) << row.tag;
        EXPECT_EQ(entry->fAssociated, row.associated) << row.tag;
        EXPECT_EQ(entry->fFactory != nullptr, row.factory) << row.tag;
    }
    EXPECT_EQ(lookupSelectType(OdbFourCC("zzzz")), nullptr);
    EXPECT_EQ(lookupSelectType(OdbFourCC("ID  "))->lookupAssociated()->fTypeTag, OdbFourCC("long"));
    // Deleting an entry also takes it out of the ring, which must stay well linked around the gap.
    delete lookupSelectType(OdbFourCC("OR  "));
    EXPECT_TRUE(checkSelectTypeRing());
    EXPECT_EQ(lookupSelectType(OdbFourCC("OR  ")), nullptr);
    destroySelectTypes();
    EXPECT_EQ(gOdbSelectTypes, nullptr);
    EXPECT_EQ(lookupSelectType(OdbFourCC("long")), nullptr);
    // The ring is global, so it is filled again before the test ends. This also brings back the OR
    // type that was deleted on its own.
    OdbRegisterSelectTypes();
    EXPECT_NE(lookupSelectType(OdbFourCC("OR  ")), nullptr);
}

// Writes a select, checks its stored size against the bytes, reads it back.
std::unique_ptr<COdbSelectBase> RoundTrip(const COdbSelectBase& select, Bytes* bytes = nullptr) {
    MemoryStream s;
    select.writeTo(s, kOdbTagNull);
    s.settle();
    EXPECT_EQ(s.bytes.size(), select.storedSize());
    if (bytes)
        *bytes = s.bytes;
    // The mark stands after the written bytes, so it goes back to 0 for the read to start at the
    // tag.
    s.setMark(0);
    return std::unique_ptr<COdbSelectBase>(s.readSelect(kOdbTagNull));
}

TEST_F(OdbSelects, StoredSelectsReadBackAnsweringAlike) {
    // Keys and IDs both run through 4, 5 and 6, so selects on either field meet entries below, at
    // and above their value. The last key has its top bit set, to tell signed from unsigned order.
    Item items[] = {Item(4, 4), Item(5, 5), Item(6, 6), Item(0xFFFFFFFFu, 7)};
    auto same = [&](COdbSelectBase& a, COdbSelectBase& b, const char* what) {
        for (Item& item : items) {
            int32_t outA = 0, outB = 0;
            EXPECT_EQ(Match(a, item.object, &outA), Match(b, item.object, &outB)) << what;
            EXPECT_EQ(outA, outB) << what;
        }
    };
    COdbIDSelect id(5);
    Bytes bytes;
    auto idBack = RoundTrip(id, &bytes);
    ASSERT_NE(idBack, nullptr);
    EXPECT_EQ(idBack->fTag, OdbFourCC("ID  "));
    EXPECT_EQ(bytes.size(), 19u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{'I', 'D', ' ', ' '}));
    same(id, *idBack, "ID");

    COdbIDSelect all(0);
    // The ID select of zero takes four bytes less than the 19 of an ID select with a value, and
    // must still read back as one that matches everything.
    EXPECT_EQ(all.storedSize(), 15u);
    auto allBack = RoundTrip(all);
    ASSERT_NE(allBack, nullptr);
    EXPECT_TRUE(allBack->matchAll());

    // Mask 6 accepts keys from 0x80000000 up, so key 4 answers 1. Read back as a signed select,
    // the value would be the lowest of all and key 4 would match, so a lost type shows up here.
    COdbULongSelect unsignedKey(kKeyTag, 0x80000000u);
    unsignedKey.fMask = 6;
    auto unsignedBack = RoundTrip(unsignedKey);
    same(unsignedKey, *unsignedBack, "ul~g");

    COdbReverseSelect reverse;
    reverse.setInner(new COdbLongSelect(kKeyTag, 5));
    EXPECT_EQ(reverse.storedSize(), 14u + 19u);
    auto reverseBack = RoundTrip(reverse);
    ASSERT_NE(reverseBack, nullptr);
    EXPECT_TRUE(reverseBack->isReversed());
    same(reverse, *reverseBack, "reverse");

    // Together the members accept keys from 4 to 5: mask 6 takes 4 and above, mask 3 takes 5 and
    // below. The reorder flag is cleared because it has to survive storage as well.
    COdbAndSelect range(new COdbLongSelect(kKeyTag, 4));
    range.fMembers[0]->fMask = 6;
    range.insertMember(new COdbLongSelect(kKeyTag, 5));
    range.fMembers[1]->fMask = 3;
    range.fFlags &= ~kOdbSelectReorder;
    EXPECT_EQ(range.storedSize(), 15u + 19u + 19u);
    auto rangeBack = RoundTrip(range);
    ASSERT_NE(rangeBack, nullptr);
    EXPECT_EQ(rangeBack->fFlags & kOdbSelectReorder, 0u);
    EXPECT_EQ(static_cast<COdbAndSelect*>(rangeBack.get())->fMemberCount, 2);
    same(range, *rangeBack, "and");

    // Item 4 matches through the second member, while the first finds ID 4 below 6 and reverses
    // that to 4. Result and code thus differ, and both must come back.
    COdbOrSelect nested(new COdbReverseSelect());
    static_cast<COdbReverseSelect*>(nested.fMembers[0])->setInner(new COdbIDSelect(6));
    nested.insertMember(new COdbULongSelect(kKeyTag, 4));
    auto nestedBack = RoundTrip(nested);
    ASSERT_NE(nestedBack, nullptr);
    same(nested, *nestedBack, "or of reverse");
}

TEST_F(OdbSelects, BadStoredSelectsAreRefused) {
    auto expectError = [](const Bytes& bytes, int32_t code, const char* what) {
        MemoryStream s;
        s.writeBytes(bytes.data(), uint32_t(bytes.size()));
        s.settle();
        s.setMark(0);
        try {
            delete s.readSelect(kOdbTagNull);
            ADD_FAILURE() << what << ": read";
        } catch (const OdbError& e) {
            EXPECT_EQ(e.code(), code) << what;
        }
    };
    // Unknown tag, and a registered type without a factory.
    expectError({'z', 'z', 'z', 'z', 0, 0, 0, 2, 'k', 'e', 'y', 'v', 0, 0, 0}, kOdbErrNotFound,
                "unknown");
    expectError({'s', 't', 'y', 'p', 0, 0, 0, 2, 'k', 'e', 'y', 'v', 0, 0, 0}, kOdbErrNotFound,
                "styp");
    // An and select that says it has five members.
    COdbAndSelect four;
    // insertMember refuses a fifth member, so a valid select of four is stored and its bytes are
    // changed afterwards.
    for (int i = 0; i < 4; ++i)
        four.insertMember(new COdbLongSelect(kKeyTag, i));
    MemoryStream s;
    four.writeTo(s, kOdbTagNull);
    s.settle();
    Bytes five = s.bytes;
    // Bytes 12 and 13 hold the member count, high byte first. Checking for 0 and 4 makes sure that
    // the change below hits the count and nothing else.
    ASSERT_EQ(five[12], 0);
    ASSERT_EQ(five[13], 4);
    five[13] = 5;
    expectError(five, kOdbErrCorrupt, "five members");
    // Storing a select that contains a class select.
    COdbAndSelect withClass(new COdbClassSelect(1, 0));
    MemoryStream t;
    try {
        // The error comes from the member and must pass out through the and select that contains
        // it.
        withClass.writeTo(t, kOdbTagNull);
        ADD_FAILURE() << "class select stored";
    } catch (const OdbError& e) {
        EXPECT_EQ(e.code(), kOdbErrNotFound);
    }
}

TEST_F(OdbSelects, KeyQueryCountsTheMembersAnIndexServes) {
    // The index's keys in order, key first and then ID, ended by the null tag.
    const OdbTag keys[] = {kKeyTag, OdbFourCC("ID  "), kOdbTagNull};
    auto ncsp = [&](COdbSelectBase* select) {
        return COdbNode::indexKeyProc(OdbFourCC("ncsp"), reinterpret_cast<intptr_t>(select),
                                      reinterpret_cast<intptr_t>(keys), 0);
    };
    EXPECT_EQ(ncsp(nullptr), 0);
    COdbLongSelect plain(kKeyTag, 1);
    EXPECT_EQ(ncsp(&plain), 0);
    // ID first, key second: reordered when allowed.
    COdbAndSelect reorder(new COdbIDSelect(3));
    reorder.insertMember(new COdbLongSelect(kKeyTag, 1));
    // The query changes the select it is given: the key member moves to the front to follow the
    // index's order, and the lead count becomes 2.
    EXPECT_EQ(ncsp(&reorder), 2);
    EXPECT_EQ(reorder.fLeadCount, 2);
    EXPECT_EQ(reorder.fMembers[0]->fTag, kKeyTag);
    COdbAndSelect fixed(new COdbIDSelect(3));
    fixed.insertMember(new COdbLongSelect(kKeyTag, 1));
    fixed.fFlags &= ~kOdbSelectReorder;
    // With reordering forbidden, the ID in front does not fit the index's first key, so nothing is
    // counted and the members stay in place.
    EXPECT_EQ(ncsp(&fixed), 0);
    EXPECT_EQ(fixed.fMembers[0]->fTag, OdbFourCC("ID  "));
    COdbAndSelect sameKey(new COdbLongSelect(kKeyTag, 1));
    sameKey.insertMember(new COdbLongSelect(kKeyTag, 9));
    // Two conditions on the same key both count, although the index's second key is the ID.
    EXPECT_EQ(ncsp(&sameKey), 2);
    // A query code that is not known comes back as the answer itself.
    EXPECT_EQ(COdbNode::indexKeyProc(OdbFourCC("abcd"), 0, 0, 0), intptr_t(OdbFourCC("abcd")));
}

} // namespace

// Field access by tag and value conversion.
#include "odb_persist.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

namespace {

// Answers 0 when f raises nothing, so comparing the result with an error code also fails if no
// error came. Only OdbError is caught; another exception escapes to the test framework.
int32_t Raised(const std::function<void()>& f) {
    try {
        f();
    } catch (const OdbError& e) {
        return e.code();
    }
    return 0;
}

// The qualified COdbPersist::fieldTag calls skip the subclass's override, so the loop sees only
// the base's fields, numbered 0 to 13. fieldTag takes the index by reference and may change it,
// hence the copy on each pass.
TEST(OdbFields, EnumerationNamesAndTypes) {
    RegisterTestClasses();
    TestRecord* r = new TestRecord();
    const char* names[] = {"fID",      "fLeaf",  "fRoot",   "fTemporary", "fLocal",
                           "fBusy",    "fBool1", "fBool2",  "fBool3",     "fDirty",
                           "fVersion", "fMark",  "fRefCnt", "fParent"};
    for (int32_t i = 0; i < 14; ++i) {
        int32_t index = i;
        OdbTag tag = r->COdbPersist::fieldTag(index);
        char name[32];
        ASSERT_TRUE(r->fieldName(tag, name)) << i;
        EXPECT_STREQ(name, names[i]);
        EXPECT_NE(r->fieldType(tag), kOdbTypeNull);
    }
    // Index 14 is one past the base's fields. The base answers the null tag and takes its 14
    // fields off the index, leaving 0, which a subclass can then use as an index into its own
    // fields. The index is set again before the second call because the first has changed it.
    int32_t index = 14;
    COdbPersist* plain = r;
    EXPECT_EQ(plain->COdbPersist::fieldTag(index), kOdbTagNull);
    EXPECT_EQ(index, 0);
    index = 14;
    EXPECT_EQ(r->fieldTag(index), OdbFourCC("valu")); // the subclass's first field
    char untouched[8] = "keep";
    EXPECT_FALSE(r->fieldName(OdbFourCC("zzzz"), untouched));
    EXPECT_STREQ(untouched, "keep");
    EXPECT_EQ(r->fieldType(OdbFourCC("zzzz")), kOdbTypeNull);
    EXPECT_EQ(r->fieldType(OdbFourCC("NPdy")), kOdbTypeShort);
    EXPECT_EQ(r->fieldType(OdbFourCC("mard")), kOdbTypeULong);
    r->release();
}

TEST(OdbFields, GetFieldInEveryForm) {
    TestRecord* r = new TestRecord();
    r->fMark = 1000;
    int32_t word = 0;
    // One true flag has three forms: -1 when asked for as a bool, 1 as a long and TRUE as text.
    ASSERT_TRUE(r->getField(OdbFourCC("NPlf"), kOdbTypeBool, &word));
    EXPECT_EQ(word, -1);
    ASSERT_TRUE(r->getField(OdbFourCC("NPlf"), kOdbTypeLong, &word));
    EXPECT_EQ(word, 1);
    char text[32];
    ASSERT_TRUE(r->getField(OdbFourCC("NPlf"), kOdbTypeText, text, sizeof text));
    EXPECT_STREQ(text, "TRUE");
    ASSERT_TRUE(r->getField(OdbFourCC("NPtm"), kOdbTypeText, text, sizeof text));
    EXPECT_STREQ(text, "FALSE");
    // Asking for the mark as text raises, unlike an unknown tag, for which getField just answers
    // false.
    EXPECT_EQ(Raised([&] { r->getField(OdbFourCC("mard"), kOdbTypeText, text); }),
              kOdbErrUnknownType);
    // A complemented tag names the same field but gives its value negated, so 1000 comes back as
    // -1000.
    ASSERT_TRUE(r->getField(~OdbFourCC("mard"), kOdbTypeLong, &word));
    EXPECT_EQ(word, -1000);
    uint32_t mark = 0;
    ASSERT_TRUE(r->getField(OdbFourCC("mard"), kOdbTypeMark, &mark));
    EXPECT_EQ(mark, 1000u);
    uint16_t half = 0;
    ASSERT_TRUE(r->getField(OdbFourCC("NPrc"), kOdbTypeShort, &half));
    EXPECT_EQ(half, 1);
    ASSERT_TRUE(r->getField(OdbFourCC("NPfl"), kOdbTypeShort, &half));
    EXPECT_EQ(half, 3);
    // Starts as a non-null address so that the null check proves getField wrote the result.
    void* parent = &word;
    ASSERT_TRUE(r->getField(OdbFourCC("NPpr"), kOdbTypePointer, &parent));
    EXPECT_EQ(parent, nullptr);
    EXPECT_FALSE(r->getField(OdbFourCC("zzzz"), kOdbTypeLong, &word));
    r->fMark = 0;
    r->release();
}

// A refused setField answers false and leaves the field alone: the version stays 1 although 5 was
// offered. The ID goes through conversion, so the text 42 sets the number 42.
TEST(OdbFields, OnlyTheIDIsSettable) {
    TestRecord* r = new TestRecord();
    uint32_t v = 5;
    EXPECT_FALSE(r->setField(OdbFourCC("NPvr"), kOdbTypeLong, &v));
    EXPECT_EQ(r->fVersion, 1u);
    EXPECT_TRUE(r->setField(OdbFourCC("ID  "), kOdbTypeText, "42"));
    EXPECT_EQ(r->fID, 42u);
    r->release();
}

TEST(OdbConvert, TextToBool) {
    struct Row {
        const char* text;
        int32_t expected;
    };
    // Matching is not simply case-blind: TRUE and true count as true but True does not, and
    // unmatched text such as yes gives 0. Starting out at 77 shows that a false result is really
    // written and not just left over.
    for (Row row : {Row{"yes", 0}, Row{"1", 1}, Row{"TRUE", 1}, Row{"True", 0}, Row{"t", 1},
                    Row{"T", 1}, Row{"true", 1}, Row{"", 0}}) {
        int32_t out = 77;
        convertValue(row.text, kOdbTypeText, &out, kOdbTypeBool);
        EXPECT_EQ(out, row.expected) << row.text;
    }
    // A string pointer source is passed as the address of the pointer. A null pointer there
    // converts to false, replacing the 5.
    const char* none = nullptr;
    int32_t out = 5;
    convertValue(&none, kOdbTypeStringPointer, &out, kOdbTypeBool);
    EXPECT_EQ(out, 0);
}

TEST(OdbConvert, NumbersTruncateAndKeepLowBits) {
    // Only the low 16 bits fit the short: 70000 - 65536 = 4464.
    int32_t big = 70000;
    int16_t s = 0;
    convertValue(&big, kOdbTypeLong, &s, kOdbTypeShort);
    EXPECT_EQ(s, 4464);
    // The fraction is dropped towards zero, so -1.9 gives -1 and not -2.
    double d = -1.9;
    int32_t l = 0;
    convertValue(&d, kOdbTypeDouble, &l, kOdbTypeLong);
    EXPECT_EQ(l, -1);
    // The source type decides how the value widens. The signed -2 is sign-extended to 0xFFFFFFFE,
    // while the same 16 bits as an unsigned short stay 0xFFFE.
    int16_t minus = -2;
    uint32_t u = 0;
    convertValue(&minus, kOdbTypeShort, &u, kOdbTypeULong);
    EXPECT_EQ(u, 0xFFFFFFFEu);
    uint16_t positive = 0xFFFE;
    convertValue(&positive, kOdbTypeUShort, &u, kOdbTypeULong);
    EXPECT_EQ(u, 0xFFFEu);
    // NaN compares unequal to zero, so a plain test against zero would make it true; the
    // conversion has to give false.
    double nan = std::nan("");
    int32_t b = 9;
    convertValue(&nan, kOdbTypeDouble, &b, kOdbTypeBool);
    EXPECT_EQ(b, 0);
    // A plain C++ cast of a double outside the target's range is undefined behaviour, so the
    // conversion must handle this case itself. No result is checked.
    double huge = 1e300;
    convertValue(&huge, kOdbTypeDouble, &l, kOdbTypeLong); // defined, whatever the bits
    float f = 0;
    // The value is above the signed 32-bit maximum; read as signed it would turn into a negative
    // float.
    uint32_t large = 4000000000u;
    convertValue(&large, kOdbTypeULong, &f, kOdbTypeSingle);
    EXPECT_EQ(f, 4e9f);
    double e = 0;
    convertValue("2.5", kOdbTypeText, &e, kOdbTypeExtended);
    EXPECT_EQ(e, 2.5);
    char text[64];
    convertValue(&e, kOdbTypeExtended, text, kOdbTypeText, sizeof text);
    EXPECT_STREQ(text, "2.500000e+00");
}

TEST(OdbConvert, TextParsesButTextBuffersAndPointersDoNot) {
    int32_t l = 3;
    convertValue("123", kOdbTypeText, &l, kOdbTypeLong);
    EXPECT_EQ(l, 123);
    convertValue("nope", kOdbTypeText, &l, kOdbTypeLong); // no match: unchanged
    EXPECT_EQ(l, 123);
    // A text buffer is accepted as a destination, as the capacity test shows, but as a source it
    // raises and leaves the destination as it was.
    EXPECT_EQ(Raised([&] { convertValue("7", kOdbTypeTextBuffer, &l, kOdbTypeLong); }),
              kOdbErrCorrupt);
    EXPECT_EQ(l, 123);
    void* p = &l;
    char text[16] = "same";
    EXPECT_EQ(Raised([&] { convertValue(&p, kOdbTypePointer, text, kOdbTypeText, 16); }),
              kOdbErrCorrupt);
    EXPECT_STREQ(text, "same");
    // The mark type is refused as a source here, although getField accepts it as the form to
    // answer in.
    EXPECT_EQ(Raised([&] { convertValue(&l, kOdbTypeMark, &l, kOdbTypeLong); }),
              kOdbErrUnknownType);
    EXPECT_EQ(Raised([&] { convertValue(&l, kOdbTypeLong, &l, OdbFourCC("what")); }),
              kOdbErrUnknownType);
    EXPECT_EQ(Raised([&] { convertValue(&l, kOdbTypeLong, &p, kOdbTypePointer); }), kOdbErrCorrupt);
    // A string pointer destination receives the address of the source text, not a copy, so it is
    // valid only as long as that text is.
    const char* source = "abc";
    const char* address = nullptr;
    convertValue(source, kOdbTypeText, &address, kOdbTypeStringPointer);
    EXPECT_EQ(address, source);
}

TEST(OdbConvert, TextDestinationsStopAtTheirCapacity) {
    // Filled with z so that no stray zero can end the string by chance. Of the ten letters, five
    // fit beside the terminator in six bytes.
    char small[6];
    std::memset(small, 'z', sizeof small);
    convertValue("abcdefghij", kOdbTypeText, small, kOdbTypeText, sizeof small);
    EXPECT_STREQ(small, "abcde");
    // Numbers are cut in the same way: four bytes hold the first three characters of -123456789
    // and the terminator.
    int32_t big = -123456789;
    char four[4];
    convertValue(&big, kOdbTypeLong, four, kOdbTypeTextBuffer, sizeof four);
    EXPECT_STREQ(four, "-12");
    // Null text converts to an empty string, so the terminator must overwrite the old contents.
    char empty[4] = "xyz";
    convertValue(static_cast<const char*>(nullptr), kOdbTypeText, empty, kOdbTypeText, 4);
    EXPECT_STREQ(empty, "");
    uint16_t us = 65535;
    char out[16];
    convertValue(&us, kOdbTypeUShort, out, kOdbTypeText, sizeof out);
    EXPECT_STREQ(out, "65535");
}

} // namespace

// The archive: each object once, objects read back through the object instance.
#include "archive_bytes.h"

#include "test_object.h"
#include "vq_archive_forms.h"
#include "vq_class_info.h"
#include "vq_doc_instance.h"
#include "vq_exception.h"
#include "vq_instance.h"
#include "vq_object_container.h"
#include "vq_string.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Two objects that hand each other to the archive.
class Pair : public TestObject {
public:
    void WriteReferencedObjects(VqArchive& archive) override { archive.WriteObject(partner); }
    VqObject* partner = nullptr;
};

// The instance member stands for as long as each test runs, and objects cannot be archived without
// one: ArchiveWithoutInstance below shows WriteObject throwing when none exists.
class ArchiveTest : public ::testing::Test {
protected:
    VqDocInstance instance;
    VqMemoryStream stream;
};

TEST_F(ArchiveTest, AnObjectIsWrittenOncePerArchive) {
    VqArchive archive(&stream, 0, 0);
    TestObject object;
    archive.WriteObject(&object);
    // The length after the first write is the baseline. Writing the object again and writing null
    // must both leave the stream at this length and the written count at one.
    uint32_t once = stream.Length();
    archive.WriteObject(&object);
    archive.WriteObject(nullptr);
    EXPECT_EQ(once, stream.Length());
    EXPECT_EQ(1u, archive.GetWrittenCount());
    EXPECT_EQ(&object, archive.GetWrittenObject(0));
}

TEST_F(ArchiveTest, ObjectsThatWriteEachOtherEndInCompletionOrder) {
    VqArchive archive(&stream, 0, 0);
    Pair a, b;
    a.partner = &b;
    b.partner = &a;
    // The write of a starts first but completes last. It hands over b, b hands back a, which is
    // already under way and is skipped, so b completes as index 0 and a as index 1.
    archive.WriteObject(&a);
    // b is handed over inside a's write and finishes first; a, met again, is not rewritten.
    ASSERT_EQ(2u, archive.GetWrittenCount());
    EXPECT_EQ(&b, archive.GetWrittenObject(0));
    EXPECT_EQ(&a, archive.GetWrittenObject(1));
    archive.WriteObject(&b);
    EXPECT_EQ(2u, archive.GetWrittenCount());
}

TEST_F(ArchiveTest, AnEmptyStringTakesTwoBytes) {
    VqArchive writer(&stream, 0, 0);
    ArchiveWriteString(writer, VqString(""));
    // The extra byte stands right behind the string, so the stream holds three bytes. A reader
    // that took more than the string's two would leave Tell at 3.
    stream.Write("\x55", 1);
    stream.Seek(0);
    VqArchive reader(&stream, 1, 0);
    // The target starts non-empty so that the check shows the read really cleared it.
    VqString read("x");
    ArchiveReadString(reader, read);
    EXPECT_TRUE(read.IsEmpty());
    EXPECT_EQ(2u, stream.Tell());
}

class PlainInstanceTest : public ::testing::Test {
protected:
    VqInstance instance;
    VqMemoryStream stream;
};

TEST_F(PlainInstanceTest, ReadObjectOnATruncatedRecord) {
    VqObjectContainer container;
    {
        VqArchive writer(&stream, 0, 0);
        writer.SetObjectContainer(&container);
        TestObject object;
        object.text = "a text long enough to cut";
        writer.WriteObject(&object);
    }
    Bytes whole = Contents(stream);
    // The last ten bytes go, so the record starts correctly but ends too early for both readers of
    // the cut copy.
    Bytes cut(whole.begin(), whole.begin() + static_cast<long>(whole.size() - 10));

    Fill(stream, cut);
    // The argument of ReadObject decides what a failure does: 0 drops it and returns the object as
    // far as it was made, 1 lets the exception out.
    VqArchive lenient(&stream, 1, 0);
    std::unique_ptr<VqObject> partial(lenient.ReadObject(0));
    ASSERT_NE(nullptr, partial); // the object made so far, failure dropped
    EXPECT_NE(nullptr, dynamic_cast<TestObject*>(partial.get()));

    Fill(stream, cut);
    VqArchive strict(&stream, 1, 0);
    EXPECT_THROW(strict.ReadObject(1), VqException);

    Fill(stream, whole);
    VqArchive full(&stream, 1, 0);
    std::unique_ptr<VqObject> read(full.ReadObject(1));
    auto* object = dynamic_cast<TestObject*>(read.get());
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(VqString("a text long enough to cut"), object->text);
}

TEST_F(PlainInstanceTest, PersistModeFourFailsBothWays) {
    VqArchive writer(&stream, 0, 0);
    TestObject object;
    object.SetPersistMode(4);
    EXPECT_THROW(writer.WriteObject(&object), VqArchiveException);

    // Class 0x1F80, id -1, persist mode 4, terminator.
    Fill(stream, Hex("90 3F 0F 14 10"));
    VqArchive reader(&stream, 1, 0);
    VqObject* made = nullptr;
    try {
        // The record reader hands the object out through a reference, so made may already be set
        // when the exception comes. The test therefore deletes it itself, which does nothing if it
        // is still null.
        instance.ReadObjectRecord(reader, made);
        FAIL() << "mode 4 was read";
    } catch (const VqCorruptArchive&) {
    }
    delete made;
}

TEST_F(PlainInstanceTest, ModeThreeStoresNoBody) {
    VqArchive writer(&stream, 0, 0);
    TestObject object;
    object.SetPersistMode(3);
    object.text = "not stored";
    writer.WriteObject(&object);
    // Five bytes are the whole record, with no trace of the text. The record for mode 4 above
    // differs from this one just in its fourth byte, 14 instead of 13.
    EXPECT_EQ(Hex("90 3F 0F 13 10"), Contents(stream));
    EXPECT_EQ(3, object.ResolvePersistMode(writer));
}

TEST_F(PlainInstanceTest, TheDefaultPersistModeFollowsTheArchiveKind) {
    TestObject object;
    VqArchive document(&stream, 0, VqArchive::kDocument);
    VqArchive choreography(&stream, 0, VqArchive::kChoreography);
    VqArchive other(&stream, 0, 7);
    VqArchive loading(&stream, 1, VqArchive::kDocument);
    // An object with no mode of its own takes it from the archive: 1 for a document, 2 for a
    // choreography, 0 for another kind. An archive that loads gives 0 even when its kind is
    // document.
    EXPECT_EQ(1, object.ResolvePersistMode(document));
    EXPECT_EQ(2, object.ResolvePersistMode(choreography));
    EXPECT_EQ(0, object.ResolvePersistMode(other));
    EXPECT_EQ(0, object.ResolvePersistMode(loading));
    choreography.SetChunkingFlag(1);
    choreography.SetVersion(1);
    EXPECT_EQ(VqArchive::kChoreography, choreography.GetKind());
}

// A class whose identifier carries version 3 while its factory reports 5: what a body is
// given on loading is the factory's word, on writing the identifier's.
class Versioned : public TestObject {
public:
    // The class information is built inside the test, so the class reaches it through this
    // pointer. It must be set before an object is archived and cleared before the local ClassInfo
    // goes away.
    static inline const ClassInfo* info = nullptr;
    const ClassInfo& GetClassInfo() const override { return *info; }
    void SerializeBody(VqArchive& archive, uint32_t version) override {
        seen = version;
        TestObject::SerializeBody(archive, version);
    }
    // The start value is neither 3 nor 5, so a body that was not serialized cannot pass for one
    // that got its version.
    uint32_t seen = 0xFFFF;
};

VqObject* CreateVersioned(uint16_t* version) {
    *version = 5;
    return new Versioned();
}

TEST_F(PlainInstanceTest, LoadedObjectsGetTheVersionTheirFactoryReports) {
    // The key packs both numbers: 0x79 shifted left by 6 is 0x1E40, and version 3 shifted left by
    // 2 adds 0x0C, which makes 0x1E4C.
    ClassInfo versioned(ClassKey(0x1E4C), CreateVersioned); // class 0x79, version bits 3
    Versioned::info = &versioned;
    {
        VqArchive writer(&stream, 0, 0);
        Versioned object;
        object.text = "v";
        writer.WriteObject(&object);
        EXPECT_EQ(3u, object.seen);
    }
    stream.Seek(0);
    VqArchive reader(&stream, 1, 0);
    std::unique_ptr<VqObject> read(reader.ReadObject(1));
    auto* object = dynamic_cast<Versioned*>(read.get());
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(5u, object->seen);
    EXPECT_EQ(VqString("v"), object->text);
    Versioned::info = nullptr;
}

TEST_F(PlainInstanceTest, ABadTerminatorIsRefused) {
    // This is the valid record of ModeThreeStoresNoBody with its last byte changed from 10 to 11,
    // so the terminator alone causes the refusal.
    Fill(stream, Hex("90 3F 0F 13 11"));
    VqArchive reader(&stream, 1, 0);
    EXPECT_THROW(reader.ReadObject(1), VqException);
}

TEST(ArchiveWithoutInstance, RefusesObjects) {
    VqMemoryStream stream;
    VqArchive archive(&stream, 0, 0);
    TestObject object;
    EXPECT_THROW(archive.WriteObject(&object), VqException);
    // The lenient read answers null here instead of throwing, as there is no instance to make an
    // object with.
    EXPECT_EQ(nullptr, archive.ReadObject(0));
}

} // namespace

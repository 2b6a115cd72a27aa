// The item's record: its bytes field by field, whole trees written and read as documents of kind
// 1 under a FakeDocument, children read before their parent, and damaged trees.
#include "archive_bytes.h"
#include "fake_document.h"
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_color_attributes.h"
#include "document_bytes.h"
#include "vq_doc_instance.h"
#include "vq_exception.h"
#include "vq_geometry_lock_attributes.h"
#include "vq_item_attributes.h"
#include "vq_item_list.h"
#include "vq_layout_attributes.h"
#include "vq_object_container.h"
#include "vq_stream_surrogate.h"
#include "vq_waiting_children.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

using H = VqGeometryHint;

// A document archive over bytes whose float reads answer scripted values.
class ScriptedFloats : public VqArchive {
public:
    // Opens the archive for reading in document mode, so geometry code takes the same path as in a
    // real document.
    ScriptedFloats(VqStream* stream, std::vector<double> floats)
        : VqArchive(stream, 1, kDocument), floats_(std::move(floats)) {}
    // The base read still runs, so the stream moves past the stored float and the fields after it
    // stay aligned; only its value is replaced. Asking for more floats than were scripted throws
    // std::out_of_range.
    double ReadFloat() override {
        VqArchive::ReadFloat();
        return floats_.at(next_++);
    }

private:
    std::vector<double> floats_;
    // Index of the next scripted value; each ReadFloat uses one up.
    size_t next_ = 0;
};

// Builds trees of tagged items under a FakeDocument, writes them to bytes and reads them back
// through one instance. Tags identify the items after a read, since their addresses differ.
class ItemRecord : public ::testing::Test {
protected:
    // The item is allocated here and handed to the parent's tree; the returned pointer is
    // borrowed. A later sibling ends up in front of an earlier one, so children list newest first.
    RecordingItem* Add(VqItem& parent, int32_t tag, VqRect bounds) {
        auto* item = new RecordingItem();
        item->tag = tag;
        return AddPlaced(parent, item, bounds);
    }

    Bytes Write(FakeDocument& document) { return WriteDocumentBytes(instance, document); }
    std::unique_ptr<FakeDocument> Read(const Bytes& bytes) {
        return ReadDocumentBytes(instance, bytes);
    }

    // Reads the child list node by node from its head. A parent without a child list gives an
    // empty result. The casts are unchecked, so every child must be a RecordingItem, which holds
    // for the trees built here.
    static std::vector<int32_t> Tags(const VqItem& parent) {
        std::vector<int32_t> tags;
        for (VqPtrList::Node* node =
                 parent.GetChildList() ? parent.GetChildList()->Elements().GetHead() : nullptr;
             node; node = node->next)
            tags.push_back(static_cast<RecordingItem*>(static_cast<VqObject*>(node->data))->tag);
        return tags;
    }

    static VqRect Bounds(const VqItem& item) {
        VqRect r;
        item.GetBounds(r);
        return r;
    }

    FakeEngineServices services;
    VqDocInstance instance;
};

// The object records of a document stream: where each starts (its length field) and ends.
struct Record {
    // Offsets into the stream; end is one past the record's last byte and so equals the start of
    // the next length field.
    size_t start, end;
};

// Reads a number stored 7 bits to a byte, low bits first, with 16 added. A byte without its top
// bit ends it, and at most four are read. For example, 90 01 gives 0x10 + (1 << 7) = 144, less 16
// is 128. The caller must make sure the bytes are there.
int32_t ReadFixed4(const Bytes& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 0, shift = 0; i < 4; ++i, shift += 7) {
        value |= static_cast<uint32_t>(bytes[at + i] & 0x7F) << shift;
        if (!(bytes[at + i] & 0x80))
            break;
    }
    return static_cast<int32_t>(value) - 16;
}

// Steps from one length field to the next. The first record lies behind 12 header bytes, and each
// takes 4 bytes of length plus that many bytes of content: length 20 at offset 12 ends at 36. Only
// for streams known to be whole, as nothing checks the offsets.
std::vector<Record> Records(const Bytes& bytes) {
    std::vector<Record> records;
    size_t at = 12;
    for (;;) {
        const int32_t length = ReadFixed4(bytes, at);
        // A length of 0 is the end record; it is not added to the result, so record counts cover
        // real objects only.
        if (length == 0)
            break;
        records.push_back({at, at + 4 + static_cast<size_t>(length)});
        at += 4 + static_cast<size_t>(length);
    }
    return records;
}

// The stream without the given record, the end record kept.
Bytes Without(const Bytes& bytes, const Record& record) {
    // Keeps everything before the record's length field, then everything from the next length
    // field on, so the remaining records still follow each other without a gap.
    Bytes out(bytes.begin(), bytes.begin() + static_cast<long>(record.start));
    out.insert(out.end(), bytes.begin() + static_cast<long>(record.end), bytes.end());
    return out;
}

// The parent id and the child flag share one number: id times 2, plus 1 when the item is in the
// parent's child list. An item may name a parent without being in its list.
TEST_F(ItemRecord, ParentIdCarriesTheChildFlag) {
    FakeDocument document;
    auto* parent = new RecordingItem();
    document.AddChild(parent);
    auto* child = new RecordingItem();
    parent->AddChild(child);
    VqObjectContainer container;
    // Lives outside the lambdas because the container still refers to these items during the
    // second write.
    std::vector<std::unique_ptr<RecordingItem>> others(5);
    const Bytes inList = WriteBytes([&](VqArchive& a) {
        a.SetObjectContainer(&container);
        for (auto& other : others) {
            other = std::make_unique<RecordingItem>();
            // Takes ids 0 to 4, so the parent gets id 5 when the child's record first names it.
            container.FindOrAddObject(other->GetKey());
        }
        child->WriteParentId(a);
    });
    // 5 * 2 + 1 = 11, and 11 + 16 = 27, which is 0x1B.
    EXPECT_EQ(inList, Hex("1B"));
    RecordingItem referring;
    // Sets the parent pointer without entering the child list. The flag stays 0 and the byte
    // becomes 5 * 2 + 16 = 0x1A.
    referring.SetParent(parent);
    const Bytes onlyReferring = WriteBytes([&](VqArchive& a) {
        a.SetObjectContainer(&container);
        referring.WriteParentId(a);
    });
    EXPECT_EQ(onlyReferring, Hex("1A"));
    RecordingItem alone;
    // With no parent the field is -1, stored as 15. The second byte leaves the item without
    // pending streams when it is read back below.
    EXPECT_EQ(WriteBytes([&](VqArchive& a) { alone.SerializeMembers(a, 0); }), Hex("0F 0E"));
    ReadBytes(Hex("0F 0E"), [&](VqArchive& a) {
        RecordingItem read;
        read.SerializeMembers(a, 0);
        EXPECT_EQ(read.GetParent(0), nullptr);
        EXPECT_EQ(read.GetIsChildFlag(), 0);
        EXPECT_EQ(read.GetPendingStreams(), nullptr);
    });
    // 0E is -2. Below zero only -1 has a meaning as a parent, so this is refused.
    EXPECT_THROW(ReadBytes(Hex("0E"), [&](VqArchive& a) { alone.ReadParentId(a); }),
                 VqCorruptArchive);
}

TEST_F(ItemRecord, LayoutRuleRecordBytes) {
    RecordingItem item;
    // Uses three kinds of hint in one rule, since the kinds are not all stored in the same unit.
    item.AdoptGeometry(new VqGeometry(H(1, 96), H(2, 5000), H(3, 100), H(3, 50)));
    VqPoint size(100, 50);
    VqTransform transform;
    const Bytes bytes =
        WriteBytes([&](VqArchive& a) { item.GetGeometry()->Serialize(a, item, size, transform); });
    // After the flags, the pixel values are stored times 9: 96 is 864 (F0 06), 100 is 900 (94 07)
    // and 50 is 450 (D2 03). The hint of kind 2 goes in unchanged: 98 27 is 5016 - 16 = 5000.
    EXPECT_EQ(bytes, Hex("2A F0 06 98 27 94 07 D2 03"));
    RecordingItem read;
    ReadBytes(bytes, [&](VqArchive& a) {
        // Starts at (7, 7) to show that reading sets the size to zero when the record has none.
        VqPoint readSize(7, 7);
        VqTransform readTransform;
        read.GetGeometry()->Serialize(a, read, readSize, readTransform);
        EXPECT_EQ(readSize, VqPoint(0, 0)); // no size stored
    });
    // The read must undo the factor of 9 exactly, giving back the original kinds and values.
    EXPECT_EQ(read.GetGeometry()->Left(), H(1, 96));
    EXPECT_EQ(read.GetGeometry()->Top(), H(2, 5000));
    EXPECT_EQ(read.GetGeometry()->Right(), H(3, 100));
    EXPECT_EQ(read.GetGeometry()->Bottom(), H(3, 50));
}

TEST_F(ItemRecord, AStoredScaleMustBeUsable) {
    // Zero, infinity and not-a-number each have to be refused while reading, before such a scale
    // can enter the item's transform.
    const double bad[] = {0.0, std::numeric_limits<double>::infinity(), std::nan("")};
    for (double scale : bad) {
        VqMemoryStream stream;
        Fill(stream, Hex("BA 04 90 01 90 01 10 10 10 10")); // flags with bit 9, two floats
        // Only the first of the two scales is bad; the second is a plain 1.0, so the refusal must
        // come from the first.
        ScriptedFloats archive(&stream, {scale, 1.0});
        RecordingItem item;
        VqPoint size;
        VqTransform transform;
        EXPECT_THROW(item.GetGeometry()->Serialize(archive, item, size, transform),
                     VqCorruptArchive)
            << scale;
    }
}

TEST_F(ItemRecord, FlagsWordAndStoredAttributes) {
    RecordingItem item;
    item.SetHidden(1);
    item.SetAttribute(new VqForeColorAttribute(255, 0, 128));
    item.SetAttribute(new VqNameAttribute("ab"));
    item.SetAttribute(new VqLockSizeAttribute(1, 1));
    const Bytes bytes = WriteBytes([&](VqArchive& a) { item.SerializeFields(a, 0); });
    // 8F 02, 10 and 90 01 are 255, 0 and 128, the three colour parts in red, green, blue order.
    // The record ends with the name's letters, 61 62.
    EXPECT_EQ(bytes, Hex("9C 07 8F 02 10 90 01 12 12 61 62"));
    RecordingItem read;
    ReadBytes(bytes, [&](VqArchive& a) { read.SerializeFields(a, 0); });
    EXPECT_EQ(read.IsHidden(), 1);
    auto* fore = dynamic_cast<VqColorAttribute*>(read.FindAttribute(VqForeColorAttribute::kId));
    ASSERT_NE(fore, nullptr);
    // The packed colour has red in the lowest byte: 255, 0, 128 becomes 0x8000FF.
    EXPECT_EQ(fore->GetColorRef(), 0x8000FFu);
    auto* name = dynamic_cast<VqNameAttribute*>(read.FindAttribute(VqNameAttribute::kId));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->GetName().Text(), "ab");
    // Only the size was locked, so the location lock must not appear after the read.
    EXPECT_EQ(read.IsSizeLocked(), 1);
    EXPECT_EQ(read.IsLocationLocked(), 0);
}

// Runs the same tree in both record orders. Children read before their parent have to wait for it
// and must then be attached in the order they had, not in the reverse.
TEST_F(ItemRecord, ChildrenKeepTheirOrderWrittenAfterOrBeforeTheirParent) {
    for (int grandchildrenFirst = 0; grandchildrenFirst < 2; ++grandchildrenFirst) {
        FakeDocument document;
        document.SetSizeField({400, 300});
        document.grandchildrenFirst = grandchildrenFirst;
        RecordingItem* group = Add(document, 100, {10, 10, 210, 110});
        for (int32_t tag = 1; tag <= 3; ++tag)
            Add(*group, tag, {tag, tag, tag + 10, tag + 10});
        // The last child added is at the head, so the expected order is 3, 2, 1 even before
        // anything is written.
        ASSERT_EQ(Tags(*group), (std::vector<int32_t>{3, 2, 1}));
        const Bytes bytes = Write(document);
        const std::vector<Record> records = Records(bytes);
        // The document, the group and its three children; the order of the records does not change
        // their number.
        ASSERT_EQ(records.size(), 5u);
        std::unique_ptr<FakeDocument> read = Read(bytes);
        ASSERT_NE(read, nullptr) << grandchildrenFirst;
        ASSERT_EQ(read->GetChildCount(), 1);
        const VqItem& readGroup = *read->GetChildList()->GetHead();
        EXPECT_EQ(Tags(readGroup), (std::vector<int32_t>{3, 2, 1})) << grandchildrenFirst;
        EXPECT_EQ(Bounds(readGroup), VqRect(10, 10, 210, 110));
        // The head child has tag 3 and was placed at (3,3) to (13,13).
        EXPECT_EQ(Bounds(*readGroup.GetChildList()->GetHead()), VqRect(3, 3, 13, 13));
        EXPECT_EQ(read->CheckTree(), nullptr);
    }
}

TEST_F(ItemRecord, TheDocumentScaleIsStoredAndInherited) {
    FakeDocument document;
    document.SetSizeField({400, 300});
    // Set before the child is added, and only on the document. The child's matching scale after
    // the read comes from its parent.
    document.SetScaleFactors(1.5, 2.0);
    Add(document, 1, {10, 10, 20, 20});
    std::unique_ptr<FakeDocument> read = Read(Write(document));
    ASSERT_NE(read, nullptr);
    double sx = 0, sy = 0;
    read->GetTransform().GetScale(sx, sy);
    EXPECT_EQ(sx, 1.5);
    EXPECT_EQ(sy, 2.0);
    read->GetChildList()->GetHead()->GetTransform().GetScale(sx, sy);
    EXPECT_EQ(sx, 1.5);
    EXPECT_EQ(sy, 2.0);
}

// An item that keeps its aspect ratio gets its size back through that attribute; an ordinary one
// gets it from its layout rule.
TEST_F(ItemRecord, SizeComesFromTheAspectRatioOrTheRule) {
    FakeDocument document;
    document.SetSizeField({400, 300});
    RecordingItem* picture = Add(document, 1, {0, 0, 80, 40});
    picture->SetAttribute(new VqKeepAspectRatioAttribute(1, {3, 7})); // another ratio
    Add(document, 2, {5, 6, 35, 26});
    std::unique_ptr<FakeDocument> read = Read(Write(document));
    ASSERT_NE(read, nullptr);
    // The second item added is at the head, so the plain item comes first and the picture last.
    VqItem* plain = read->GetChildList()->GetHead();
    VqItem* kept = read->GetChildList()->GetTail();
    EXPECT_EQ(Bounds(*plain), VqRect(5, 6, 35, 26)); // from the rule
    EXPECT_EQ(Bounds(*kept), VqRect(0, 0, 80, 40));
    auto* keep = dynamic_cast<VqKeepAspectRatioAttribute*>(
        kept->FindAttribute(VqKeepAspectRatioAttribute::kId));
    ASSERT_NE(keep, nullptr);
    // The ratio set above was 3 to 7. The record carries the item's actual size of 80 by 40 in its
    // place, so that is what the attribute holds after reading.
    EXPECT_EQ(keep->GetRatio(), VqPoint(80, 40));
    EXPECT_EQ(read->GetResolutionX(), 96);
}

TEST_F(ItemRecord, ItemStateSurvives) {
    FakeDocument document;
    document.SetSizeField({400, 300});
    document.SetReadOnly(1);
    RecordingItem* item = Add(document, 1, {0, 0, 80, 40});
    item->SetHidden(1);
    item->SetAttribute(new VqForeColorAttribute(1, 2, 3));
    item->SetAttribute(new VqBackColorAttribute(4, 5, 6));
    item->SetAttribute(new VqNameAttribute("named"));
    // The two locks get different second flags, so a mix-up between them, or a lost flag, would
    // show below.
    item->SetAttribute(new VqLockSizeAttribute(1, 0));
    item->SetAttribute(new VqLockLocationAttribute(1, 1));
    item->SetStratum(9);
    std::unique_ptr<FakeDocument> read = Read(Write(document));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->IsReadOnly(), 1);
    VqItem* r = read->GetChildList()->GetHead();
    EXPECT_EQ(r->IsHidden(), 1);
    EXPECT_EQ(r->GetStratum(), 9);
    // The attributes are looked up by plain number and not by kId, so the test fails if one of
    // these ids is changed. Files already written would depend on them.
    EXPECT_EQ(dynamic_cast<VqColorAttribute*>(r->FindAttribute(11))->GetColorRef(), 0x030201u);
    EXPECT_EQ(dynamic_cast<VqColorAttribute*>(r->FindAttribute(12))->GetColorRef(), 0x060504u);
    EXPECT_STREQ(dynamic_cast<VqNameAttribute*>(r->FindAttribute(14))->GetName().Text(), "named");
    auto* size = dynamic_cast<VqGeometryLockAttribute*>(r->FindAttribute(52));
    auto* location = dynamic_cast<VqGeometryLockAttribute*>(r->FindAttribute(51));
    ASSERT_NE(size, nullptr);
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(size->IsLocked(), 1);
    EXPECT_EQ(size->GetSecondFlag(), 0);
    EXPECT_EQ(location->IsLocked(), 1);
    EXPECT_EQ(location->GetSecondFlag(), 1);
}

TEST_F(ItemRecord, SharedStreamsComeBackSharedAtTheirIndexes) {
    FakeDocument document;
    document.SetSizeField({400, 300});
    RecordingItem* a = Add(document, 1, {0, 0, 10, 10});
    RecordingItem* b = Add(document, 2, {0, 0, 10, 10});
    auto* shared = new VqMemoryStream();
    shared->Write("shared", 6);
    auto* own = new VqMemoryStream();
    own->Write("own", 3);
    // One stream sits at index 0 of one item and index 2 of the other. The second item also has
    // its own at 5, which leaves gaps in its indexes.
    a->SetStream(shared, 0);
    b->SetStream(shared, 2);
    b->SetStream(own, 5);
    std::unique_ptr<FakeDocument> read = Read(Write(document));
    ASSERT_NE(read, nullptr);
    // The first item added is at the tail.
    VqItem* ra = read->GetChildList()->GetTail();
    VqItem* rb = read->GetChildList()->GetHead();
    ASSERT_NE(ra->GetStream(0, 0), nullptr);
    // The same pointer on both sides: the stream comes back as one object, not as a copy for each
    // item.
    EXPECT_EQ(ra->GetStream(0, 0), rb->GetStream(2, 0));
    // An index that was skipped when writing must stay empty; the streams must not move together
    // to fill it.
    EXPECT_EQ(rb->GetStream(1, 0), nullptr);
    ASSERT_NE(rb->GetStream(5, 0), nullptr);
    EXPECT_EQ(rb->GetStream(5, 0)->Length(), 3u);
    EXPECT_EQ(ra->GetStream(0, 0)->Length(), 6u);
    // Once the document is read, no stream reference may still be waiting to be resolved.
    EXPECT_EQ(ra->GetPendingStreams(), nullptr);
}

TEST_F(ItemRecord, AParentThatNeverComesFailsTheReadAndFreesEverything) {
    FakeDocument document;
    document.SetSizeField({400, 300});
    // Puts the children ahead of the group, so that they are already read and waiting when the
    // group fails to appear.
    document.grandchildrenFirst = 1;
    RecordingItem* group = Add(document, 100, {0, 0, 100, 100});
    for (int32_t tag = 1; tag <= 3; ++tag)
        Add(*group, tag, {0, 0, 10, 10});
    const Bytes bytes = Write(document);
    const std::vector<Record> records = Records(bytes);
    ASSERT_EQ(records.size(), 5u); // document, three children, then their parent
    // The last record is the group's. Taking it out leaves three children that name an id no
    // record provides.
    const Bytes orphans = Without(bytes, records[4]);
    const int items = RecordingItem::liveCount;
    const int documents = FakeDocument::liveCount;
    VqMemoryStream stream;
    Fill(stream, orphans);
    // Reaching the end with children still waiting is an error. The counts below show that the
    // waiting children and the document are freed with the failed read.
    EXPECT_THROW(instance.ReadFromStream(stream, nullptr), VqCorruptArchive);
    EXPECT_EQ(RecordingItem::liveCount, items);
    EXPECT_EQ(FakeDocument::liveCount, documents);
    // Nothing of that read is left behind for the next one.
    std::unique_ptr<FakeDocument> read = Read(bytes);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(Tags(*read->GetChildList()->GetHead()), (std::vector<int32_t>{3, 2, 1}));
}

// A child left waiting is held by the archive's container, whose owner frees it (a document
// that owns every object it read, say): the archive going must not free it a second time.
TEST_F(ItemRecord, AChildLeftWaitingStaysWithTheContainersOwner) {
    const int items = RecordingItem::liveCount;
    auto child = std::make_unique<RecordingItem>();
    auto orphan = std::make_unique<RecordingItem>();
    {
        VqMemoryStream stream;
        VqArchive archive(&stream, 1, VqArchive::kDocument);
        // Two children wait under different keys, an ordinary id and the kEndOfReferences value,
        // and neither parent arrives before the archive goes.
        VqWaitingChildren::Of(archive).Add(7, child.get());
        VqWaitingChildren::Of(archive).Add(kEndOfReferences, orphan.get());
    }
    // Both are still alive and owned by the unique_ptrs. Had the archive freed them, the count
    // would be two lower and the pointers would free them again.
    EXPECT_EQ(RecordingItem::liveCount, items + 2);
}

TEST_F(ItemRecord, AChildCannotBecomeItsOwnAncestor) {
    FakeDocument document;
    document.SetSizeField({400, 300});
    // The child must be read first. It is then waiting for the group when the group turns out to
    // name the child as its own parent.
    document.grandchildrenFirst = 1;
    RecordingItem* group = Add(document, 100, {0, 0, 100, 100});
    Add(*group, 1, {0, 0, 10, 10});
    Bytes bytes = Write(document);
    // The child (id 1) names the group (id 2) as parent and the group names the child: patch
    // the group's parent id (0, in the list: 01 -> 11) to 1 in the list (03 -> 13).
    const std::vector<Record> records = Records(bytes);
    // The document, the child and the group, in that order, so records[2] is the group.
    ASSERT_EQ(records.size(), 3u);
    // Skips the 4-byte length field to reach the record's content.
    const size_t groupRecord = records[2].start + 4;
    // class id (2 bytes), own id, persist mode, then the parent id.
    ASSERT_EQ(bytes[groupRecord + 4], 0x11);
    // 0x13 less 16 is 3, which is id 1 with the child flag set.
    bytes[groupRecord + 4] = 0x13;
    const int items = RecordingItem::liveCount;
    VqMemoryStream stream;
    Fill(stream, bytes);
    // If the ring were accepted, neither item would hang under the document, and a walk up the
    // parents would never end.
    EXPECT_THROW(instance.ReadFromStream(stream, nullptr), VqCorruptArchive);
    EXPECT_EQ(RecordingItem::liveCount, items);
}

} // namespace

namespace {

// Every byte of a document flipped, and the document cut after every byte: each read either
// fails cleanly or gives a document, and nothing it made outlives it.
TEST_F(ItemRecord, DamageAtEveryByteLeaksNothing) {
    // Both record orders are damaged, because children that wait for their parent are held
    // differently from those attached at once.
    for (int grandchildrenFirst = 0; grandchildrenFirst < 2; ++grandchildrenFirst) {
        FakeDocument document;
        document.SetSizeField({400, 300});
        document.grandchildrenFirst = grandchildrenFirst;
        RecordingItem* group = Add(document, 100, {10, 10, 210, 110});
        // One stream shared by all three children, at indexes 1 to 3, so the damage also reaches
        // references to an object with several users.
        auto* stream = new VqMemoryStream();
        stream->Write("abc", 3);
        for (int32_t tag = 1; tag <= 3; ++tag) {
            RecordingItem* child = Add(*group, tag, {tag, tag, tag + 10, tag + 10});
            child->SetAttribute(new VqNameAttribute("n"));
            child->SetStream(stream, tag);
        }
        const Bytes bytes = Write(document);
        const int items = RecordingItem::liveCount;
        const int documents = FakeDocument::liveCount;
        // Begins behind the 12 header bytes, at the first record's length field.
        for (size_t i = 12; i < bytes.size(); ++i) {
            // Pass 0 inverts all eight bits of byte i and keeps the length. Pass 1 keeps only the
            // first i bytes, so byte i itself is lost.
            for (int cut = 0; cut < 2; ++cut) {
                Bytes damaged = bytes;
                if (cut)
                    damaged.resize(i);
                else
                    damaged[i] ^= 0xFF;
                VqMemoryStream input;
                Fill(input, damaged);
                try {
                    // Deleting null does nothing, so a read that returns no document needs no case
                    // of its own. An exception of another type is not caught and fails the test.
                    delete instance.ReadFromStream(input, nullptr);
                } catch (const VqException&) {
                }
                // Stops at the first difference and prints the offset and the kind of damage;
                // going on would carry the leak into every later comparison.
                ASSERT_EQ(RecordingItem::liveCount, items) << i << " " << cut;
                ASSERT_EQ(FakeDocument::liveCount, documents) << i << " " << cut;
            }
        }
    }
}

} // namespace

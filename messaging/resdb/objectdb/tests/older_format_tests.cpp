// Older format versions: class nodes written byte by byte in the layouts of 0x200, 0x301 and
// 0x400 read back with the defaults those layouts leave (owner class, "null" key type, pads
// skipped), and whole databases of 0x200, 0x300, 0x301, 0x400 and 0x500, written by the kit,
// pass the independent file checker in their own layout and read back whole.
#include "odb_blob.h"
#include "odb_class.h"
#include "odb_class_index.h"
#include "odb_format.h"
#include "odb_meta_class.h"
#include "odb_part.h"
#include "tree_fixtures.h"

#include <gtest/gtest.h>

#include <map>

namespace {

constexpr int32_t kOld = 93, kOldSub = 94, kOldKeyed = 95;
constexpr OdbTag kIDTag = OdbFourCC("ID  ");

void RegisterOldClasses() {
    RegisterTreeClasses();
    COdbMetaClass::registerClass(kOld, 1, "Old", &MakeKeyItemOf<kOld>, nullptr, kOdbTagNull);
    COdbMetaClass::registerClass(kOldSub, kOld, "OldSub", &MakeKeyItemOf<kOldSub>, nullptr,
                                 kOdbTagNull);
    COdbMetaClass::registerClass(kOldKeyed, 1, "OldKeyed", &MakeKeyItemOf<kOldKeyed>, nullptr,
                                 kOdbTagNull, {{uint32_t(-8), uint32_t(kOldKeyed), kKeyTag, 1}});
}

void Put32(Bytes& b, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        b.push_back(uint8_t(v >> shift));
}

// One class entry of version v, byte by byte: transient, (locations), counts, (pad), class,
// object count, subclass mark, spare, then the descriptors (up to 0x200 the format's four, the
// ones past the count filled with junk).
void PutEntry(Bytes& b, uint32_t v, uint32_t cls) {
    b.push_back(0x01); // any nonzero byte is true
    if (v >= 0x501) {
        Put32(b, 0);
        Put32(b, 0);
    }
    b.push_back(2); // subclasses
    b.push_back(2); // descriptors in use
    if (v <= 0x200)
        b.push_back(0xAB); // pad, skipped
    Put32(b, cls);
    Put32(b, 7);
    Put32(b, 0x300);
    Put32(b, v <= 0x200 ? 0xCAFEBABE : 0x500); // up to 0x200 a plain value, skipped
    uint32_t stored = v <= 0x200 ? 4 : 2;
    for (uint32_t k = 0; k < stored; ++k) {
        bool junk = k >= 2;
        Put32(b, junk ? 0x11111111 : k == 0 ? 7 : uint32_t(-8));
        Put32(b, junk ? 0x22222222 : 0x400 + 8 * k);
        if (v <= 0x200)
            Put32(b, 0xDEADBEEF); // pad, skipped
        if (v >= 0x301)
            Put32(b, k == 0 ? cls : 1); // the key index shared from class 1
        if (v >= 0x400)
            Put32(b, k == 0 ? kIDTag : kKeyTag);
    }
}

TEST(OlderFormats, HandWrittenClassNodesReadBackWithTheirDefaults) {
    RegisterOldClasses();
    gOdbCurrentDatabase = nullptr;
    for (uint32_t v : {0x200u, 0x301u, 0x400u}) {
        SCOPED_TRACE(testing::Message() << std::hex << v);
        Bytes bytes = {0x80, 0x00, 0, 0, 0, 0, 0, 2}; // flags, version, count
        PutEntry(bytes, v, kOld);
        PutEntry(bytes, v, kOldSub);
        COdbFormat format(v, 0);
        MemoryStream s;
        s.setReadFormat(&format);
        s.setWriteFormat(&format);
        s.writeBytes(bytes.data(), uint32_t(bytes.size()));
        s.settle();
        s.setMark(0);
        auto* node = new COdbClass(0);
        node->readRecord(s, OdbFourCC("obj "));
        // Every pad and skipped value was consumed, nothing more.
        EXPECT_EQ(s.getMark(), bytes.size());
        EXPECT_LE(bytes.size(), node->recordLength(&format));
        ASSERT_EQ(node->fCount, 2);
        for (int32_t i = 0; i < 2; ++i) {
            const ClassEntry& e = node->entry(i);
            uint32_t cls = i == 0 ? kOld : kOldSub;
            EXPECT_EQ(e.fEntryClass, cls);
            EXPECT_EQ(e.fTransient, 1u);
            EXPECT_EQ(e.fObjectCount, 7);
            EXPECT_EQ(e.fSubclassCount, 2);
            EXPECT_EQ(e.fSubclassMark, 0x300u);
            EXPECT_EQ(e.fSpareMark, v <= 0x200 ? 0u : 0x500u);
            EXPECT_EQ(e.fHomeLocation.fObjectID, 0u);
            EXPECT_EQ(e.fClassLocation.fObjectID, 0u);
            ASSERT_EQ(e.fDescriptorCount, 2);
            for (int32_t k = 0; k < 2; ++k) {
                const IndexDescriptor& d = e.fDescriptors[k];
                EXPECT_EQ(d.fIndexClass, k == 0 ? 7u : uint32_t(-8));
                EXPECT_EQ(d.fRootMark, 0x400u + 8 * uint32_t(k));
                EXPECT_EQ(d.fOwnerClass, v >= 0x301 && k == 1 ? 1u : cls);
                EXPECT_EQ(d.fKeyType, v >= 0x400 ? (k == 0 ? kIDTag : kKeyTag) : kOdbTagNull);
                EXPECT_EQ(d.fRootNode, nullptr);
                EXPECT_EQ(d.fShareCount, kOdbShareNotCounted);
            }
        }
        EXPECT_EQ(node->checkClassNode(), "");
        node->release();
    }
}

void Put16(Bytes& b, uint16_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// A 256-byte header of version v with nothing stored: the kit opens it in that version and
// writes it in that version from then on. From 0x500 the header carries the mark size, the
// creation time and the layout record (the version's own figures).
Bytes OldHeader(uint32_t v) {
    Bytes header;
    for (uint32_t word : {0u, 0u, 0u, 0u, 1u, v})
        Put32(header, word);
    if (v >= 0x500) {
        Put16(header, 4);                    // mark size
        Put32(header, 0x5F000000);           // creation time
        Put16(header, 256);                  // header size
        header.push_back(0xFF);              // records store versions
        for (uint16_t value : {6, 4, 4, 16}) // indexes per class, ID size, tag size, classes
            Put16(header, value);
        Put32(header, 1);       // tree parts carry their node class
        header.push_back(0xFF); // ... their key tag
        Put32(header, 1);       // ... their member class
    }
    header.resize(256, 0);
    return header;
}

uint32_t HeaderVersion(const Bytes& file) {
    return uint32_t(file[20]) << 24 | uint32_t(file[21]) << 16 | uint32_t(file[22]) << 8 | file[23];
}

class OlderDatabaseTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override {
        RegisterOldClasses();
        path = dir.path("old.db");
        WriteWholeFile(path, OldHeader(GetParam()));
        open();
    }
    void TearDown() override { close(); }
    void open() {
        db = new COdbDatabase();
        db->setFileName(path.c_str());
        ASSERT_EQ(db->open(kOdbAccessReadWrite, false), 0);
        gOdbCurrentDatabase = db;
    }
    void close() {
        if (db == nullptr)
            return;
        db->close(true);
        delete db;
        db = nullptr;
        gOdbCurrentDatabase = nullptr;
    }
    uint32_t add(int32_t cls, uint32_t key) {
        auto* item = static_cast<KeyItem*>(COdbMetaClass::lookup(cls)->fFactory());
        item->key = key;
        db->addObject(item, 1, nullptr);
        uint32_t id = item->fID;
        item->release();
        return id;
    }
    // The record layouts of this version: key items, blobs, and part managers whose tree part
    // grows with the version.
    std::map<uint32_t, CheckedClass> layouts() const {
        COdbFormat format(GetParam(), 0);
        COdbPart part(nullptr, kOdbIDListClass, kOdbTagNull, 1, false, false);
        return {{kOld, {10, -1}},
                {kOldSub, {10, -1}},
                {kOldKeyed, {10, -1}},
                {uint32_t(kOdbBlobClass), {14, 6}},
                {uint32_t(kOdbPartMgrClass), {6 + part.treeLength(&format), -1, 6}}};
    }

    ScratchDir dir;
    std::string path;
    COdbDatabase* db = nullptr;
};

TEST_P(OlderDatabaseTest, TheKitWritesTheVersionsLayoutAndTheCheckerPassesOnIt) {
    const uint32_t v = GetParam();
    std::map<std::pair<int32_t, uint32_t>, uint32_t> model; // (class, id) -> key
    for (uint32_t k = 0; k < 90; ++k) {
        int32_t cls = k % 3 == 0 ? kOld : k % 3 == 1 ? kOldSub : kOldKeyed;
        model[{cls, add(cls, k)}] = k;
    }
    std::map<uint32_t, Bytes> blobs;
    for (uint32_t n : {0u, 5u, 300u}) {
        auto* blob = new COdbBlob();
        Bytes bytes(n);
        for (uint32_t i = 0; i < n; ++i)
            bytes[i] = uint8_t(i * 7 + n);
        blob->fPart.setData(bytes.data(), n);
        db->addObject(blob, 1, nullptr);
        blobs[blob->fID] = bytes;
        blob->release();
    }
    uint32_t mgrID = 0;
    {
        auto* mgr = static_cast<COdbPartMgr*>(OdbMakePartMgr());
        db->addObject(mgr, 1, nullptr);
        mgrID = mgr->fID;
        for (auto& [key, value] : model)
            if (key.first == kOld) {
                KeyItem* item =
                    static_cast<KeyItem*>(OdbFindObjectByID(db, kOld, key.second, false));
                ASSERT_NE(item, nullptr);
                mgr->fPart.addMember(item);
                item->release();
            }
        mgr->release();
    }
    auto check = [&](const char* when) {
        SCOPED_TRACE(when);
        Bytes file = ReadWholeFile(path);
        ASSERT_GE(file.size(), 256u);
        EXPECT_EQ(HeaderVersion(file), v);
        FileCheck check = CheckWholeDatabase(file, layouts());
        EXPECT_EQ(check.error, "");
        EXPECT_EQ(check.version, v);
        EXPECT_EQ(check.objectMarks.size(), model.size() + blobs.size() + 1);
        EXPECT_EQ(check.blobBlocks, 2u);
        // Read in another version's layout the same bytes do not pass.
        Bytes relabelled = file;
        relabelled[20] = 0;
        relabelled[21] = 0;
        uint32_t other = v == 0x200 ? 0x301 : 0x200;
        relabelled[22] = uint8_t(other >> 8);
        relabelled[23] = uint8_t(other);
        EXPECT_NE(CheckWholeDatabase(relabelled, layouts()).error, "");
    };
    auto verify = [&]() {
        for (auto& [key, value] : model) {
            auto* item = static_cast<KeyItem*>(OdbFindObjectByID(db, key.first, key.second, false));
            ASSERT_NE(item, nullptr) << key.second;
            EXPECT_EQ(item->key, value);
            item->release();
        }
        int32_t tree = 0;
        for (auto& [key, value] : model)
            tree += key.first != kOldKeyed;
        EXPECT_EQ(db->countObjects(kOld, true), tree);
        for (auto& [id, bytes] : blobs) {
            auto* blob = static_cast<COdbBlob*>(OdbFindObjectByID(db, kOdbBlobClass, id, false));
            ASSERT_NE(blob, nullptr);
            ASSERT_EQ(blob->fPart.length(), bytes.size());
            EXPECT_TRUE(bytes.empty() || Bytes(blob->fPart.getData(),
                                               blob->fPart.getData() + bytes.size()) == bytes);
            blob->release();
        }
        auto* mgr =
            static_cast<COdbPartMgr*>(OdbFindObjectByID(db, kOdbPartMgrClass, mgrID, false));
        ASSERT_NE(mgr, nullptr);
        EXPECT_EQ(mgr->fPart.fCount, 30u);
        mgr->release();
    };
    db->commit(false, 1, nullptr);
    close();
    check("first commit");
    open();
    verify();
    // Remove some, commit with compaction, and check again.
    int n = 0;
    for (auto it = model.begin(); it != model.end();) {
        if (it->first.first != kOldSub || n++ % 2 != 0) {
            ++it;
            continue;
        }
        COdbPersist* item = OdbFindObjectByID(db, it->first.first, it->first.second, false);
        ASSERT_NE(item, nullptr);
        db->removeObject(item, 1);
        item->release();
        it = model.erase(it);
    }
    db->commit(true, 1, nullptr);
    close();
    check("compacted");
    open();
    verify();
}

INSTANTIATE_TEST_SUITE_P(Versions, OlderDatabaseTest,
                         ::testing::Values(0x200u, 0x300u, 0x301u, 0x400u, 0x500u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "V%X", info.param);
                             return std::string(name);
                         });

} // namespace

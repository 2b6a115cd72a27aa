/*
 * Supplies the B-tree tests with a keyed object, an owner that follows its tree's root, and a
 * fixture around one open database. The fixture registers the classes before opening the file and
 * sends purge requests through its own handler and the base class. CommitTrees then writes
 * laundry, trees, free list and header in that order within a single journal.
 */
#include "tree_fixtures.h"

#include "odb_meta_class.h"
#include "odb_transaction.h"
#include "odb_win32_stream.h"
#include "test_database.h"

#include <cstring>

uint32_t KeyItem::recordLength(const COdbFormat* format) const {
    return COdbPersist::recordLength(format) + 4;
}

void KeyItem::readRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbPersist::readRecord(stream, tag);
    key = stream.readLong(kKeyTag);
}

void KeyItem::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbPersist::writeRecord(stream, tag);
    stream.writeLong(key, kKeyTag);
}

bool KeyItem::getField(OdbTag tag, OdbTag type, void* out, size_t capacity) {
    if (tag == kKeyTag) {
        if (!hasKey)
            return false;
        // Both long types take the four bytes as they are; other types go through convertValue,
        // which is given the capacity of out.
        if (type == kOdbTypeLong || type == kOdbTypeULong)
            std::memcpy(out, &key, 4);
        else
            convertValue(&key, kOdbTypeULong, out, type, capacity);
        return true;
    }
    return COdbPersist::getField(tag, type, out, capacity);
}

bool TreeOwner::replaceChild(COdbPersist* oldRoot, COdbPersist* newRoot) {
    // Refuses a node that is not the held root, leaving the owner and its count unchanged.
    if (oldRoot != root)
        return false;
    ++replacements;
    root = static_cast<COdbNode*>(newRoot);
    // The mark follows the root, and is 0 when the tree has lost its root.
    rootMark = newRoot ? newRoot->fMark : 0;
    return true;
}

void TreeOwner::take(COdbNode* newRoot) {
    // Null leaves the held root in place, so callers can pass on a tree operation's answer
    // unchecked.
    if (newRoot == nullptr)
        return;
    root = newRoot;
    rootMark = newRoot->fMark;
}

namespace {
COdbPersist* MakeKeyItem() {
    return new KeyItem();
}
COdbPersist* MakeTreeOwner() {
    return new TreeOwner();
}
} // namespace

void RegisterTreeClasses() {
    RegisterTestClasses();
    OdbRegisterIndexClasses();
    COdbMetaClass::registerClass(kKeyItemClass, 1, "KeyItem", &MakeKeyItem, nullptr, kOdbTagNull);
    COdbMetaClass::registerClass(kTreeOwnerClass, 1, "TreeOwner", &MakeTreeOwner, nullptr,
                                 kOdbTagNull);
}

void CommitTrees(COdbDatabase* db, const std::vector<std::pair<COdbNode*, int32_t>>& roots) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass);
    db->drainFreeWork();
    COdbWin32Stream* stream = db->stream();
    stream->beginJournal();
    stream->setLength(db->getLength(), true);
    // The frame writes its laundry: every dirty object, in the order it became dirty.
    for (int pass = 0; pass < 2 && db->fRootFrame != nullptr; ++pass) {
        // An answer of 1 ends the frame: it is deleted and both frame pointers are cleared, which
        // also stops the loop. Otherwise a second pass follows, and free work is drained after
        // each.
        if (db->fRootFrame->writeLaundry(*stream, 0, false, false, false) == 1) {
            delete db->fRootFrame;
            db->fRootFrame = nullptr;
            db->fCurrentFrame = nullptr;
        }
        db->drainFreeWork();
    }
    for (const auto& [root, leafClass] : roots) {
        if (root == nullptr)
            continue;
        // Each tree is committed with its own leaf class current; the guard above keeps this from
        // outlasting the function.
        gOdbCurrentIndexClass = leafClass;
        root->commit(*stream, false, false, true);
    }
    gOdbCurrentIndexClass = kOdbFreeListRootID;
    if (COdbNode* freeRoot = db->getFreeList())
        freeRoot->commit(*stream, false, false, true);
    db->fDirty = 1;
    db->writeHeader();
    stream->setLength(db->getLength(), true);
    stream->flush(true);
    stream->endJournal();
}

void OdbTreeTest::SetUp() {
    RegisterTreeClasses();
    path = dir.path("t.db");
    openDatabase(true);
}

void OdbTreeTest::TearDown() {
    closeDatabase();
}

void OdbTreeTest::openDatabase(bool create) {
    auto* test = new TestDatabase();
    test->onPurge = [this](uint32_t& amount) {
        bool own = onPurge ? onPurge(amount) : false;
        // The base purge stands first in the expression, so a handler that answers true cannot
        // short-circuit it away. The qualified call matters as well: a plain purge would enter the
        // TestDatabase override and this handler again.
        return db->COdbDatabase::purge(amount) || own;
    };
    db = test;
    db->setFileName(path.c_str());
    if (create)
        db->create();
    ASSERT_EQ(db->open(kOdbAccessReadWrite, create), 0);
    gOdbCurrentDatabase = db;
}

void OdbTreeTest::closeDatabase() {
    // Makes a second call harmless; OdbTreeRecordTest closes in its own TearDown and then runs
    // this fixture's.
    if (db == nullptr)
        return;
    db->close(true);
    delete db;
    db = nullptr;
    gOdbCurrentDatabase = nullptr;
}

FileCheck OdbTreeTest::checkFile(const std::vector<CheckedTree>& trees) {
    // Close the database first: the kit opens files without sharing, so an open one would read as
    // empty here.
    return CheckDatabaseFile(ReadWholeFile(path), trees);
}

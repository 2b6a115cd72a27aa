// The free-space list and the database's file-space operations built on it.
#include "odb_free_list.h"

#include "odb_app.h"
#include "odb_database.h"
#include "odb_format.h"
#include "odb_space_audit.h"
#include "odb_typed_stream.h"

#include <cstdio>
#include <cstring>

// Set while the list is searched or changed. Meanwhile findFree answers 0 and freeSpace queues its
// block, so a nested call does not alter the tree under the outer one.
bool gOdbFreeListBusy = false;

uint32_t OdbReadMark(COdbTypedStream& stream, OdbTag tag);
void OdbWriteMark(COdbTypedStream& stream, uint32_t value, OdbTag tag);

namespace {

constexpr OdbTag kPositionTag = OdbFourCC("mard");
constexpr OdbTag kLengthTag = OdbFourCC("size");

// The lowest position a free block may have; without a write format it is 256.
uint32_t HeaderSize(COdbDatabase* db) {
    const COdbFormat* format = db->getWriteFormat();
    return format ? format->fHeaderSize : kOdbMinimumFileLength;
}

// Computed in 64 bits, because a block near 4 GB would wrap: 0xFFFFFFF0 plus 0x20 must give
// 0x100000010, not 0x10.
uint64_t End(const OdbFreeEntry& e) {
    return uint64_t(e.fPosition) + e.fLength;
}

// The leaf and index of the entry at position, or null.
COdbFreeList* Locate(COdbNode* root, uint32_t position, int32_t& i) {
    COdbULongSelect select(kPositionTag, position);
    return static_cast<COdbFreeList*>(root->findExact(&select, i));
}

// Takes the answer of an insert or delete. Null leaves the root and its mark as they are; a node
// goes to setFreeList, which also deals with an emptied root.
void TakeRoot(COdbDatabase* db, COdbNode* root) {
    if (root != nullptr)
        db->setFreeList(root);
}

} // namespace

COdbPersist* OdbMakeFreeList() {
    return new COdbFreeList();
}

// Rounds up to a multiple of 8: 13 becomes 16 and 16 stays 16. Sizes of 2 GB or more are refused
// first, so the addition cannot overflow.
uint32_t OdbRoundSpace(uint32_t size) {
    if (size >= 0x80000000u)
        RaiseOdbError(kOdbErrNoMemory, "block too large");
    return (size + 7) & ~7u;
}

// --- the node --------------------------------------------------------------------------------

uint32_t COdbFreeList::recordLength(const COdbFormat* format) const {
    // Counts room for the full capacity, not for fCount, so this part of the record keeps its size
    // as entries come and go.
    return COdbIndex::recordLength(format) + 2 * kOdbNodeCapacity * OdbMarkSize(format);
}

// Checks entries while reading, since allocation later trusts them without looking again. They
// must ascend with a gap: an entry of 64 bytes at 256 followed by one at 320 is refused like an
// overlap, because freeSpace would have merged the two.
void COdbFreeList::readRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbIndex::readRecord(stream, tag);
    COdbDatabase* db = gOdbCurrentDatabase;
    // The limits come from the current database, so it has to be set before a node is loaded;
    // without one, the bounds are 256 and 0xFFFFFFFF.
    uint32_t header = db ? HeaderSize(db) : kOdbMinimumFileLength;
    uint64_t length = db ? db->getLength() : 0xFFFFFFFFull;
    for (int32_t i = 0; i < fCount; ++i) {
        OdbFreeEntry e;
        e.fPosition = OdbReadMark(stream, kOdbTagNull);
        e.fLength = OdbReadMark(stream, kOdbTagNull);
        if (e.fPosition < header || e.fLength == 0 || (e.fLength & 7) != 0 || End(e) > length)
            RaiseOdbError(kOdbErrCorrupt, "free entry outside the file");
        // Overlapping entries would hand the same bytes out twice.
        if (i > 0 && End(fEntries[i - 1]) >= e.fPosition)
            RaiseOdbError(kOdbErrCorrupt, "free entries overlap");
        fEntries[i] = e;
    }
}

void COdbFreeList::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbIndex::writeRecord(stream, tag);
    for (int32_t i = 0; i < fCount; ++i) {
        OdbWriteMark(stream, fEntries[i].fPosition, kOdbTagNull);
        OdbWriteMark(stream, fEntries[i].fLength, kOdbTagNull);
    }
}

void COdbFreeList::putEntry(int32_t i, const void* entry, intptr_t) {
    fEntries[i] = *static_cast<const OdbFreeEntry*>(entry);
}

// Answers the first index whose position is not below the new one, or fCount when the entry
// belongs at the end.
int32_t COdbFreeList::placeEntry(const void* entry, int32_t) {
    uint32_t position = static_cast<const OdbFreeEntry*>(entry)->fPosition;
    int32_t k = 0;
    while (k < fCount && fEntries[k].fPosition < position)
        ++k;
    return k;
}

bool COdbFreeList::getEntryField(int32_t i, OdbTag tag, OdbTag type, void* out) {
    if (tag != kPositionTag && tag != kLengthTag)
        return COdbIndex::getEntryField(i, tag, type, out);
    uint32_t value = tag == kPositionTag ? fEntries[i].fPosition : fEntries[i].fLength;
    // Both 32-bit types get the raw bits; another type goes through convertValue.
    if (type == kOdbTypeULong || type == kOdbTypeLong)
        std::memcpy(out, &value, 4);
    else
        convertValue(&value, kOdbTypeULong, out, type);
    return true;
}

// For a block select, finds where a released block belongs in this leaf and reports its neighbours
// through the select, so freeSpace can decide on merging after one search. Other selects go to the
// base class.
COdbNode* COdbFreeList::search(COdbSelectBase* select, int32_t& i, int32_t& status, int32_t& code) {
    auto* block = dynamic_cast<COdbFreeBlockSelect*>(select);
    if (block == nullptr)
        return COdbNode::search(select, i, status, code);
    uint32_t p = block->fValue;
    uint64_t end = uint64_t(p) + block->fLength;
    int32_t n = fCount;
    i = 0;
    if (n == 0) {
        status = code = 1;
    } else if (end < fEntries[0].fPosition) {
        // The comparisons here and below are strict, so a block that just touches the first or
        // last entry counts as within the leaf's range.
        status = code = 4;
    } else if (End(fEntries[n - 1]) < p) {
        i = n;
        status = code = 1;
    } else {
        status = code = 2;
        // With entries at 256, 512 and 1024 and p = 600, lo and hi meet at 2: the previous entry
        // is 512 and the next 1024.
        int32_t lo = 0, hi = n; // first entry whose position is above p
        while (lo < hi) {
            int32_t mid = lo + (hi - lo) / 2;
            if (fEntries[mid].fPosition > p)
                hi = mid;
            else
                lo = mid + 1;
        }
        i = lo;
    }
    // The neighbours of the block, across leaf edges.
    block->fHasPrevious = block->fHasNext = false;
    // At index 0 the previous entry is the last one of the leaf before. Without this step,
    // touching blocks on two leaves would stay unmerged.
    if (i > 0) {
        block->fPrevious = fEntries[i - 1];
        block->fHasPrevious = true;
    } else if (COdbNode* before = previousLeaf(); before != nullptr && before->entryCount() > 0) {
        block->fPrevious = static_cast<COdbFreeList*>(before)->fEntries[before->entryCount() - 1];
        block->fHasPrevious = true;
    }
    if (i < n) {
        block->fNext = fEntries[i];
        block->fHasNext = true;
    } else if (COdbNode* after = nextLeaf(); after != nullptr && after->entryCount() > 0) {
        block->fNext = static_cast<COdbFreeList*>(after)->fEntries[0];
        block->fHasNext = true;
    }
    // Touching is not overlapping: a previous entry of 88 bytes at 512 ends at 600 and leaves a
    // block at 600 free to merge, while one of 96 bytes ends at 608 and overlaps it.
    block->fOverlaps = (block->fHasPrevious && End(block->fPrevious) > p) ||
                       (block->fHasNext && block->fNext.fPosition < end);
    return this;
}

// --- tasks -----------------------------------------------------------------------------------

COdbFreeListTask::COdbFreeListTask(COdbDatabase* database, uint32_t position, uint32_t length)
    : fLength(length), fPosition(position), fDatabase(database) {
    // Counted here and counted down in run; drainFreeWork loops on this number.
    ++database->fPendingFreeWork;
}

bool COdbFreeListTask::run() {
    // Counted down before the release, because freeSpace may queue a new task and count it again.
    if (fDatabase->fPendingFreeWork > 0)
        --fDatabase->fPendingFreeWork;
    fDatabase->freeSpace(fPosition, fLength);
    return true;
}

// Until the task runs, the bytes are in no entry and findFree cannot hand them out.
void queueFreeSpace(COdbDatabase* database, uint32_t position, uint32_t length) {
    auto* task = new COdbFreeListTask(database, position, length);
    OdbApplication()->addTask(task);
}

// --- allocation ------------------------------------------------------------------------------

uint32_t findFree(uint32_t size, uint32_t limit) {
    // An answer of 0 means no space. It cannot be mistaken for a block, since entries start after
    // the header.
    if (size < 1 || gOdbFreeListBusy)
        return 0;
    COdbDatabase* db = gOdbCurrentDatabase;
    if (db == nullptr)
        return 0;
    // Stored lengths are multiples of 8, so an exact fit can be found only with the rounded size.
    uint32_t wanted = OdbRoundSpace(size);
    OdbValueGuard<bool> busy(gOdbFreeListBusy, true);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbFreeListRootID);
    COdbNode* root = db->getFreeList();
    if (root == nullptr)
        return 0;
    OdbHold holdRoot(root);
    // One walk: the first exact fit wins at once; failing that, the first block that fits,
    // remembered on the way.
    COdbFreeList* fitLeaf = nullptr;
    int32_t fitIndex = 0;
    OdbHold holdFit(nullptr);
    for (COdbNode* node = root->firstLeaf(); node != nullptr; node = node->nextLeaf()) {
        if (node->fBusy)
            continue;
        auto* leaf = static_cast<COdbFreeList*>(node);
        int32_t i = 0;
        for (; i < leaf->fCount; ++i) {
            const OdbFreeEntry& e = leaf->fEntries[i];
            // Entries ascend by position, so the first one above the limit ends the search. A
            // block that starts exactly at the limit still qualifies, and limit 0 means no limit.
            if (limit != 0 && e.fPosition > limit)
                break;
            if (e.fLength == wanted) {
                // Copied before the delete, because e refers to the leaf's own array.
                uint32_t position = e.fPosition;
                TakeRoot(db, leaf->deleteEntry(i));
                return position;
            }
            if (e.fLength > wanted && fitLeaf == nullptr) {
                fitLeaf = leaf;
                fitIndex = i;
                // Holds the leaf while the walk goes on to others, as it may be changed after the
                // loop.
                holdFit.reset(leaf);
            }
        }
        if (i < leaf->fCount)
            break; // past the limit
    }
    if (fitLeaf == nullptr)
        return 0;
    // The block is cut from its front: 64 bytes at 1024 with 24 wanted leave 40 bytes at 1048. The
    // remainder is not empty, because an equal length was handled above, and the entry keeps its
    // place in the order.
    OdbFreeEntry& e = fitLeaf->fEntries[fitIndex];
    uint32_t position = e.fPosition;
    e.fPosition += wanted;
    e.fLength -= wanted;
    fitLeaf->setDirty(2);
    return position;
}

uint32_t COdbDatabase::allocateSpace(uint32_t size) {
    if (size < 1)
        return 0;
    uint32_t wanted = OdbRoundSpace(size);
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    // While drainFreeWork runs tasks the depth is nonzero and the list is bypassed, so a node
    // record needed during that work is placed at the end of the file.
    if (fFreeWorkDepth == 0) {
        if (uint32_t p = findFree(size, 0))
            return p;
    }
    uint32_t mark = getLength();
    uint64_t end = uint64_t(mark) + wanted;
    if (end > 0xFFFFFFF8ull)
        RaiseOdbError(kOdbErrNoMemory, "file too large");
    // The file grows by the rounded size, and the old end becomes the new block's position.
    setLength(uint32_t(end));
    return mark;
}

// Does not extend the file: the answer is 0 when no free block starts at or before limit.
uint32_t COdbDatabase::findSpaceBefore(uint32_t length, uint32_t limit) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    return findFree(length, limit);
}

// --- release ---------------------------------------------------------------------------------

void COdbDatabase::freeSpace(uint32_t mark, uint32_t length) {
    if (length < 1 || mark == 0)
        return;
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    OdbReleaseClaim(mark);
    OdbNoteOrigin(mark);
    // Rounds as allocateSpace does, so a caller passes the size it asked for: 20 bytes give back
    // the 24 that were taken.
    uint32_t n = OdbRoundSpace(length);
    // A release outside the records of the file would hand out the header or bytes that do
    // not exist.
    if (mark < HeaderSize(this) || uint64_t(mark) + n > getLength())
        RaiseOdbError(kOdbErrCorrupt, "release outside the file");
    // Comes after the range check, so a bad release is raised to its caller and not later from a
    // task.
    if (gOdbFreeListBusy) {
        queueFreeSpace(this, mark, n);
        return;
    }
    OdbValueGuard<bool> busy(gOdbFreeListBusy, true);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbFreeListRootID);
    COdbNode* root = getFreeList();
    if (root == nullptr) {
        // Without a list, a block at the end of the file just shortens it, and no list node is
        // needed.
        if (uint64_t(mark) + n >= getLength()) {
            setLength(mark);
            return;
        }
        auto* node = new COdbFreeList();
        node->fID = uint32_t(kOdbFreeListRootID);
        try {
            // Lowered so that findFree runs; it finds no list yet, and the node's record goes to
            // the end of the file. The released block is inserted after that, so it cannot be
            // chosen for the record.
            gOdbFreeListBusy = false;
            node->fMark = allocateSpace(node->recordLength(getWriteFormat()));
            gOdbFreeListBusy = true;
            node->fDirty = 1;
            OdbFreeEntry e{mark, n};
            node->insertEntry(0, &e, 0);
        } catch (...) {
            gOdbFreeListBusy = true;
            // The node is not yet the database's root, so it has to be released here.
            node->release();
            throw;
        }
        setFreeList(node);
        return;
    }
    OdbHold holdRoot(root);
    COdbFreeBlockSelect block(mark, n);
    int32_t i = 0, status = 0, code = 0;
    COdbNode* found = root->search(&block, i, status, code);
    // Two records must never share bytes: a block that is already free is refused whole.
    if (block.fOverlaps)
        RaiseOdbError(kOdbErrCorrupt, "release overlaps free space");
    auto* leaf = static_cast<COdbFreeList*>(found ? found : root);
    uint64_t end = uint64_t(mark) + n;
    // The previous block must end exactly at mark and the next begin exactly at end. With 88 bytes
    // at 512, a release of 8 at 600 and 32 bytes at 608, both touch.
    bool touchPrevious = block.fHasPrevious && End(block.fPrevious) == mark;
    bool touchNext = block.fHasNext && block.fNext.fPosition == end;
    if (!touchPrevious && !touchNext) {
        // A lone block at the end becomes a shorter file, not an entry; OdbCheckFreeList reports
        // an entry that reaches the end.
        if (end >= getLength()) {
            setLength(mark);
            return;
        }
        if (leaf->fBusy) {
            queueFreeSpace(this, mark, n);
            return;
        }
        OdbFreeEntry e{mark, n};
        TakeRoot(this, leaf->insertEntry(i, &e, 0));
        return;
    }
    // The example above gives start 512 and mergedEnd 640, one block of 128 bytes.
    uint32_t start = touchPrevious ? block.fPrevious.fPosition : mark;
    uint64_t mergedEnd = touchNext ? End(block.fNext) : end;
    int32_t j = 0;
    if (mergedEnd >= getLength()) {
        // The merged block reaches the end: the file gives it back.
        if (touchNext) {
            if (COdbFreeList* l = Locate(getFreeList(), block.fNext.fPosition, j))
                TakeRoot(this, l->deleteEntry(j));
        }
        // The first delete may have moved entries, replaced the root or emptied the list, so the
        // root is fetched again and the entry located anew.
        if (touchPrevious && getFreeList() != nullptr) {
            if (COdbFreeList* l = Locate(getFreeList(), block.fPrevious.fPosition, j))
                TakeRoot(this, l->deleteEntry(j));
        }
        // The file is cut after the entries are gone, so none is left pointing past the new end.
        setLength(start);
        return;
    }
    if (touchPrevious) {
        // The next block's entry goes first, then the previous one grows over it. In the other
        // order, two entries would overlap for a while.
        if (touchNext) {
            if (COdbFreeList* l = Locate(root, block.fNext.fPosition, j))
                TakeRoot(this, l->deleteEntry(j));
        }
        // Fetched again, because the delete may have put a new root in place.
        COdbNode* now = getFreeList();
        if (COdbFreeList* l = now ? Locate(now, start, j) : nullptr) {
            l->fEntries[j].fLength = uint32_t(mergedEnd - start);
            l->setDirty(2);
        }
        return;
    }
    // With just the next block touching, its entry is moved down to mark in place. The order
    // holds, since the previous block ends below mark.
    if (COdbFreeList* l = Locate(root, block.fNext.fPosition, j)) {
        l->fEntries[j] = OdbFreeEntry{mark, uint32_t(mergedEnd - mark)};
        l->setDirty(2);
    }
}

// --- the database's root ---------------------------------------------------------------------

COdbNode* COdbDatabase::getFreeList() {
    // Loads the root on first use. No root and a mark of 0 means that the database has no free
    // list, and the answer is null.
    if (fFreeListRoot == nullptr && fFreeListMark != 0) {
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
        OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbFreeListRootID);
        fFreeListRoot =
            COdbNode::loadNode(kOdbFreeListRootID, fFreeListMark, nullptr, kOdbFreeListRootID);
    }
    return static_cast<COdbNode*>(fFreeListRoot);
}

// Keeps the root pointer and its mark in step. Null drops the list, and a root with entries is
// adopted under the free-list id.
void COdbDatabase::setFreeList(COdbPersist* root) {
    fDirty = 1;
    if (root == nullptr) {
        fFreeListRoot = nullptr;
        fFreeListMark = 0;
        return;
    }
    auto* node = static_cast<COdbNode*>(root);
    if (node->entryCount() > 0) {
        node->fID = uint32_t(kOdbFreeListRootID);
        fFreeListRoot = root;
        fFreeListMark = root->fMark;
        return;
    }
    // An emptied root leaves the list; its record's bytes become free space (or the file
    // ends there), queued when the list is busy, so no byte of the file is lost.
    uint32_t mark = root->fMark;
    // Pointer and mark are cleared before freeSpace is called; otherwise it would take the emptied
    // node for the current list.
    fFreeListMark = 0;
    if (fFreeListRoot == root)
        fFreeListRoot = nullptr;
    root->fMark = 0;
    if (mark != 0)
        freeSpace(mark, root->recordLength(getWriteFormat()));
}

void COdbDatabase::setClassRootMark(COdbPersist* root) {
    fDirty = 1;
    fClassRoot = root;
    fClassRootMark = root ? root->fMark : 0;
}

// Runs queued releases until none is pending. A task may queue further ones, so a single pass may
// not be enough.
void COdbDatabase::drainFreeWork() {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    // The bound ends the loop even if tasks keep producing new ones.
    for (int32_t guard = 0; fPendingFreeWork != 0 && guard < 100000; ++guard) {
        uint16_t before = fPendingFreeWork;
        OdbValueGuard<uint32_t> depth(fFreeWorkDepth, fFreeWorkDepth + 1);
        OdbApplication()->runTasks(kOdbTaskFreeList);
        // The first 65 passes may go by without progress; after that, a pass that does not lower
        // the count ends the loop.
        if (fPendingFreeWork >= before && guard > 64)
            break;
    }
}

// --- checker ---------------------------------------------------------------------------------

std::string OdbCheckFreeList(COdbDatabase* db) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, db);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass, kOdbFreeListRootID);
    COdbNode* root = db->getFreeList();
    if (root == nullptr)
        return db->fFreeListMark == 0 ? "" : "free-list mark without a root";
    char text[160];
    // The tree check gets the order to verify: positions must rise strictly from entry to entry.
    std::string tree = OdbCheckTree(root, [](COdbNode* a, int32_t i, COdbNode* b, int32_t j) {
        return static_cast<COdbFreeList*>(a)->fEntries[i].fPosition <
               static_cast<COdbFreeList*>(b)->fEntries[j].fPosition;
    });
    if (!tree.empty())
        return tree;
    uint64_t previousEnd = 0;
    bool first = true;
    for (COdbNode* node = root->firstLeaf(); node != nullptr; node = node->nextLeaf()) {
        auto* leaf = static_cast<COdbFreeList*>(node);
        for (int32_t i = 0; i < leaf->fCount; ++i) {
            const OdbFreeEntry& e = leaf->fEntries[i];
            if (e.fLength == 0 || (e.fLength & 7) != 0 || e.fPosition < HeaderSize(db)) {
                std::snprintf(text, sizeof text, "bad free entry (%u, %u)", e.fPosition, e.fLength);
                return text;
            }
            // Equal counts as an error too, because freeSpace merges blocks that touch. The end is
            // carried across leaves, so a pair split over two leaves is also compared.
            if (!first && e.fPosition <= previousEnd) {
                std::snprintf(text, sizeof text, "free entry (%u, %u) overlaps or touches",
                              e.fPosition, e.fLength);
                return text;
            }
            // Reaching the end exactly is reported as well, since freeSpace shortens the file in
            // that case.
            if (End(e) >= db->getLength()) {
                std::snprintf(text, sizeof text, "free entry (%u, %u) reaches the end %u",
                              e.fPosition, e.fLength, db->getLength());
                return text;
            }
            previousEnd = End(e);
            first = false;
        }
    }
    return "";
}

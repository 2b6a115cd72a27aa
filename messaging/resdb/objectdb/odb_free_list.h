// COdbFreeList: the B-tree of free blocks of a database file (class 5, root ID 5, its root's
// mark in the header). Leaves hold {position, length} entries in ascending position; lengths
// are multiples of 8. Allocation takes the first block that fits, preferring an exact fit;
// release merges a block with the free blocks it touches and gives space at the end of the file
// back by shortening the file.
//
// Invariants (OdbCheckFreeList): entries ascend, never overlap, never touch, and never reach
// the logical end of the file; every length is a non-zero multiple of 8; every position lies at
// or after the header.
//
// While an allocation or a release works on a list, gOdbFreeListBusy is set: allocations made
// meanwhile (space for new nodes) take space at the end of the file, and releases made
// meanwhile are queued as COdbFreeListTask and run when the database drains its tasks.
#pragma once

#include "odb_node.h"
#include "odb_select.h"
#include "odb_task.h"

#include <string>

extern bool gOdbFreeListBusy;

struct OdbFreeEntry {
    uint32_t fPosition = 0;
    uint32_t fLength = 0;
};

// The select that a release hands to the list's search: the freed block. The leaf search
// reports where the block belongs and its neighbours, and whether it overlaps a free entry.
class COdbFreeBlockSelect : public COdbULongSelect {
public:
    COdbFreeBlockSelect(uint32_t position, uint32_t length)
        : COdbULongSelect(OdbFourCC("mard"), position), fLength(length) {}

    uint32_t fLength;
    // Filled by the leaf search.
    bool fOverlaps = false;
    bool fHasPrevious = false;
    bool fHasNext = false;
    OdbFreeEntry fPrevious;
    OdbFreeEntry fNext;
};

class COdbFreeList : public COdbIndex {
public:
    COdbFreeList() : COdbIndex(0, true, nullptr) {}

    int32_t classID() const override { return kOdbFreeListRootID; }
    uint32_t recordLength(const COdbFormat* format) const override;
    // Raises "~cps" for an entry that lies outside the file or is not a multiple of 8.
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    // With a COdbFreeBlockSelect: status 4 when the block lies before every entry (not
    // touching), 1 after every entry, 2 inside; i is where the block would be inserted. With a
    // ULong select on "mard": finds the entry at that position (status 2) by binary search.
    COdbNode* search(COdbSelectBase* select, int32_t& i, int32_t& status, int32_t& code) override;
    void* entryAt(int32_t i) override { return &fEntries[i]; }
    void putEntry(int32_t i, const void* entry, intptr_t flag) override;
    // Before the first entry whose position lies above the entry's.
    int32_t placeEntry(const void* entry, int32_t hint) override;
    bool getEntryField(int32_t i, OdbTag tag, OdbTag type, void* out) override;

    OdbFreeEntry fEntries[kOdbNodeCapacity];
};

// A release that arrived while the list was busy.
class COdbFreeListTask : public COdbTask {
public:
    // Adds 1 to the database's fPendingFreeWork.
    COdbFreeListTask(COdbDatabase* database, uint32_t position, uint32_t length);
    int32_t getKind() override { return kOdbTaskFreeList; }
    // Releases the block and takes 1 off fPendingFreeWork.
    bool run() override;

    uint32_t fLength;
    uint32_t fPosition;
    COdbDatabase* fDatabase;
};

COdbPersist* OdbMakeFreeList();
void queueFreeSpace(COdbDatabase* database, uint32_t position, uint32_t length);
// A free block of the current database of size rounded to 8 whose position is at most limit
// (0: no limit), taken out of the list: the first of exactly that size, else the first larger
// one (its front is taken). 0 when none. One walk of the list.
uint32_t findFree(uint32_t size, uint32_t limit);
// Rounds a size up to a multiple of 8; 2^31 or more raises 12.
uint32_t OdbRoundSpace(uint32_t size);
// Checks the free list of the current database against its invariants; answers "" when sound.
std::string OdbCheckFreeList(COdbDatabase* database);

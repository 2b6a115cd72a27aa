// COdbDatabase: one database file while it is in use. It owns the file's stream (and a second
// stream, the target of a move), the header values, the cached roots and the dirty state, and
// its own copy of the format descriptor of its version, which every stream of the database
// reads and writes with. All database objects of the process form a ring, newest at its head.
//
// File space comes from the free-space list (odb_free_list.cpp); dirty objects enter the root
// transaction frame's laundry through markDirty, and commit writes that laundry. The class index
// plugs in later through addObjectToIndexes, removeObjectFromIndexes and findIndexDescriptor,
// and adds its root pass to commit.
//
// Invariants (checkRing): the ring is a cycle through fNext that contains every live database
// object once, and gOdbDatabaseRing is null exactly when there is none. fStream and
// fSecondStream are owned; their formats point to fFormat (or are null). One thread.
#pragma once

#include "odb_format.h"
#include "odb_object_table.h"
#include "odb_persist.h"

#include <cstdint>
#include <memory>
#include <vector>

class COdbIterator;
class COdbLocation;
class COdbSelectBase;
class COdbNode;
class COdbContainerLocation;
class COdbTask;
class COdbTransaction;
class COdbTypedStream;
class COdbWin32Stream;

constexpr uint32_t kOdbAccessReadWrite = 0xC0000000u; // GENERIC_READ | GENERIC_WRITE
constexpr uint32_t kOdbAccessRead = 0x80000000u;      // GENERIC_READ
constexpr uint32_t kOdbNewDatabaseVersion = 0x501;

class COdbDatabase;
extern COdbDatabase* gOdbDatabaseRing;    // the most recently created database, or null
extern COdbDatabase* gOdbCurrentDatabase; // the database that record operations use
// The class id of the index-node kind in use (3 class index, 5 free-space list).
extern int32_t gOdbCurrentIndexClass;
// Set while a purge commits: commits started meanwhile leave the free-space list's queued work.
extern bool gOdbPurging;

// Sets gOdbCurrentDatabase for the guard's lifetime.
using OdbCurrentDatabaseGuard = OdbValueGuard<COdbDatabase*>;

class COdbDatabase {
public:
    // Joins the ring as its head with one use. The application object is made if needed.
    COdbDatabase();
    // releaseState; deletes both streams; clears gOdbCurrentDatabase when it is this one;
    // leaves the ring.
    virtual ~COdbDatabase();
    COdbDatabase(const COdbDatabase&) = delete;
    COdbDatabase& operator=(const COdbDatabase&) = delete;

    // 1: only when the stream is open: releases state, closes the stream, deletes the second
    // stream and reinitialises the fields (creation time and use count stay). Answers 0.
    virtual int32_t close(bool abandon);
    // 2: makes the file through the stream's location, sets fCreating and the creation time.
    virtual int32_t create();
    // 3
    virtual void flush(bool sync);
    // 4: opens the file; answers 0, or the code of a failure while the header is read. Other
    // failures raise.
    virtual int32_t open(uint32_t access, bool mayCreate);
    // 5, 6, 7, 8, 9
    virtual void deleteFile();
    virtual bool exists();
    virtual COdbContainerLocation* getLocation();
    virtual uint32_t getFileName(char* buffer);
    virtual uint32_t getFullPath(char* buffer);
    // 10: answers fNextID, adds n to it, sets fDirty.
    virtual uint32_t allocateIDs(uint32_t n);
    // 11
    virtual bool isDirty() const { return fDirty || fLaundryCount > 0; }
    // 14: with a stream its setLength (physically while committing), else fLength; sets fDirty.
    virtual void setLength(uint32_t n);
    // 15
    virtual void setMark(uint32_t position);
    // 16: adds an object to the class indexes (deferred while busy); 21: removes it.
    virtual void addObject(COdbPersist* object, intptr_t extra, COdbLocation* location);
    virtual void removeObject(COdbPersist* object, int32_t flag);
    // 22
    virtual void removeFromIndexes(COdbPersist* object, int32_t flag);
    // 32: applies the laundry's transition table through the current frame (made on first use).
    virtual void markDirty(COdbPersist* object, int32_t level);
    // 34: writes the header when dirty, sets the physical length and flushes with sync, all
    // inside the commit journal (frames and roots are written here once they exist).
    virtual void commit(bool compact, int32_t frameOption, COdbTransaction* frame);
    // 35: drops every change since the last commit: the cached objects and roots are let go
    // of, the logical length returns to the file's and the header is read again. Objects that
    // callers still hold keep their memory but are no longer in the database's caches.
    virtual void revert(int32_t frameOption, COdbTransaction* frame);
    // 36: when the read and write descriptors differ, rewrites the roots for the write
    // descriptor (and rebuilds the indexes when the entry layout differs), commits, and takes
    // the write descriptor's version. Nothing on a closed or read-only database.
    virtual void convertFormat();
    // 37: brings every class's index descriptors in line with the class registry: a descriptor
    // whose shared index changed owner is suspended with both owners' descriptors, then every
    // class is synchronised (odb_index_sync.h). Sets fDirty when something changed.
    virtual void rebuildIndexes();
    // 38: gives object memory back, working toward at least 65536 bytes; answers whether the
    // bytes in use fell by that much. While indexes are rebuilt (or a conversion has failed to
    // free memory for four rounds) the changes are committed first, so they can be purged.
    virtual bool purge(uint32_t& amount);
    // 23: the class root's visitLeaves(all) (the root loaded when needed): drops the indexes of
    // transient classes.
    virtual int32_t visitClassEntries(intptr_t all);
    // 30: fn through the class root's apply, then the free-space list root's; a root that is not
    // cached is loaded only when load is nonzero. The first nonzero answer, else 0.
    virtual intptr_t applyToRoots(COdbPersist::ApplyFunction fn, intptr_t a, intptr_t load,
                                  intptr_t c);
    // 39-42
    virtual uint32_t getFileCode() { return 0; }
    virtual uint32_t getFileType() { return 0; }
    virtual void setFileCode(uint32_t) {}
    virtual void setFileType(uint32_t) {}

    // File space of size bytes (granules of 8) in this database: a free block (exact fit
    // first), else at the end of the file. 0 for size 0; 2^31 or more, or growth past
    // 0xFFFFFFF8, raises 12.
    virtual uint32_t allocateSpace(uint32_t size);
    // Gives a block back to the free-space list (merging with free neighbours; a block at the
    // end shortens the file). A block that overlaps free space or the header, or passes the
    // logical end, raises "~cps" and changes nothing. Queued while the list is busy.
    virtual void freeSpace(uint32_t mark, uint32_t length);
    // A free block of length at or before limit, taken out of the list; 0 when none.
    virtual uint32_t findSpaceBefore(uint32_t length, uint32_t limit);
    // The free-space list's root (loaded from fFreeListMark when needed), or null.
    COdbNode* getFreeList();
    // Takes root (its reference included) as the free-space list's root, or clears it (null
    // or an empty root, which gives its record back when it ends the file). The previous
    // root is not released: whoever replaced it does that.
    void setFreeList(COdbPersist* root);
    // Records root as the class-index root without touching references.
    void setClassRootMark(COdbPersist* root);
    // Runs the queued free-space releases until none is left.
    void drainFreeWork();
    // The index number of the class's index keyed by keyTag; -1 without a class index.
    virtual int32_t findIndexDescriptor(int32_t classID, OdbTag keyTag);
    // The class index's add and remove; nothing until the class index exists.
    virtual void addObjectToIndexes(COdbPersist* object, COdbLocation* location);
    virtual void removeObjectFromIndexes(COdbPersist* object);

    // The class index (details in odb_class_index.h). Objects answered carry a reference for
    // the caller; a class without an entry counts 0 objects here.
    COdbPersist* findObjectByID(int32_t classID, uint32_t id, bool deep);
    COdbPersist* findObject(int32_t classID, COdbSelectBase* select, bool deep,
                            std::vector<COdbPersist*>* list);
    int32_t countObjects(int32_t classID, bool deep);
    int32_t addClass(int32_t classID);
    void setClassTransient(int32_t classID, uint32_t value);
    // 17: enters an object that lives in another open database in this database's indexes (its
    // database's location is stored here first); extra is not read.
    virtual void addForeignObject(COdbPersist* object, intptr_t extra);
    // 19: the open database where objects of classID are placed: the class location's, else
    // the default location's (classID 0: the default location's). Only databases this process
    // opened itself are answered; a location that reaches none counts as none. Null for none.
    virtual COdbDatabase* getClassDatabase(int32_t classID);
    // 24: classID 0: the default location becomes database's location as stored here (cleared
    // for null or this database); otherwise the class location of classID (deep when option is
    // nonzero: its subclass tree too).
    virtual void setClassDatabase(COdbDatabase* database, int32_t classID, int32_t option);
    // A class iterator over classID (deep: and its subclasses); the caller deletes it.
    COdbIterator* newIterator(int32_t classID, COdbSelectBase* select, bool deep, bool forward);
    // The class index's root, loaded or (create) made; null when none.
    COdbNode* getClassRoot(bool create);

    uint32_t getLength();
    uint32_t getFileLength();
    bool isOpen();
    bool isReadOnly();
    // Reads the header (mayCreate: a short or unopened file starts empty). Raises on failure.
    void readHeader(bool mayCreate);
    // Writes the header when dirty and clears fDirty.
    void writeHeader();
    // The write descriptor in force (this database's copy of its version's descriptor).
    COdbFormat* getWriteFormat();
    // The descriptor copy of this database, or null before it has one.
    COdbFormat* format() { return fHasFormat ? &fFormat : nullptr; }
    // Names the database's file (the second stream's while the file is open). A path over 255
    // characters raises "Path too long!" and changes nothing.
    void setFileName(const char* path);
    void setLocation(COdbContainerLocation* location);
    void addUser() { ++fUseCount; }
    // Takes back a use that addUser counted while another holder still has one; never commits,
    // closes or deletes.
    void giveBackUse() {
        if (fUseCount > 1)
            --fUseCount;
    }
    // Drops one use (options 0: fReleaseOptions); at 0, bit 2 commits (compact with bit 3),
    // bit 0 closes, bits 0 and 1 together delete the object.
    void dropUser(uint16_t options);
    void releaseState();
    COdbWin32Stream* stream() { return fStream.get(); }
    COdbWin32Stream* secondStream() { return fSecondStream.get(); }

    // The first open database of the ring whose location is the same as location; with
    // countUser it gets one more use.
    static COdbDatabase* findOpenDatabase(COdbLocation* location, bool countUser = true);
    static COdbDatabase* newDatabase(uint32_t access);
    static void setCurrentDatabase(COdbDatabase* database) { gOdbCurrentDatabase = database; }
    // Asks the databases of the ring, from the current one, to purge until one succeeds.
    static bool purgeMemory(uint32_t amount);
    // Checks the ring invariants.
    static bool checkRing();

    // Set by a caller whose file is written by no one else meanwhile (the resource library): a
    // compacting commit then also takes bytes after a free block that no record holds for a
    // damaged free list and writes nothing. The kit's own use keeps it clear: space that an
    // earlier writer lost is not damage.
    bool fLostSpaceIsDamage = false;

    // Header and state fields (initial values in brackets).
    uint32_t fAbandon = 0;        // [0]
    uint32_t fReleaseVisit = 1;   // [1]
    uint32_t fDirty = 0;          // [0]
    uint32_t fCommitting = 0;     // [0]
    uint32_t fBusy = 0;           // [0]
    uint32_t fPendingAdds = 0;    // [0]
    uint32_t fPendingRemoves = 0; // [0]
    COdbTask* fCurrentTask = nullptr;
    uint32_t fCreating = 0;
    uint16_t fReleaseOptions = 0;
    uint16_t fIndexState = 0;
    uint16_t fPendingFreeWork = 0;
    uint32_t fFreeWorkDepth = 0;
    COdbPersist* fFreeListRoot = nullptr; // counted
    COdbPersist* fClassRoot = nullptr;    // counted
    COdbPersist* fFillRoot = nullptr;     // counted
    uint32_t fLength = 256;
    uint32_t fLaundryCount = 0;
    uint16_t fUseCount = 1;
    uint32_t fCreator = 0;
    uint32_t fAppCreator = 0;
    uint32_t fFreeListMark = 0;
    uint32_t fClassRootMark = 0;
    uint32_t fClassCount = 0;
    uint32_t fNextID = 1;
    uint32_t fCreationTime = 0;
    uint32_t fVersion = kOdbNewDatabaseVersion;
    uint32_t fVersionStampMode = 0;
    COdbDatabase* fNext = nullptr;
    COdbContainerLocation* fDefaultLocation = nullptr; // counted
    COdbTransaction* fRootFrame = nullptr;
    COdbTransaction* fCurrentFrame = nullptr;
    // The objects that this database's class ID indexes hold in memory (odb_object_table.h).
    COdbObjectTable fObjectTable;

    // Test seam: the clock of create (seconds since 1970 UTC).
    static uint32_t (*sClock)();

private:
    void reinitialise();
    // The root loop of a commit: the fill root, the class index and the free-space list.
    void commitRoots(COdbTypedStream& target, bool force, bool relocate);
    void dropRoots();
    // Gives the database a fresh copy of the application's descriptor of version with creator,
    // and points every stream's formats at it. Raises -84 for an unknown version.
    COdbFormat* adoptFormat(uint32_t version, uint32_t creator);
    void pointStreamsAtFormat();

    std::unique_ptr<COdbWin32Stream> fStream;
    std::unique_ptr<COdbWin32Stream> fSecondStream;
    COdbFormat fFormat{kOdbNewDatabaseVersion, 0};
    bool fHasFormat = false;
};

/*
 * Runs an object database over a file stream, from reading its header to writing its changes back.
 * Opening reads the header or sets up a new one; adding and removing objects updates the class
 * indexes, or queues the work while an update is running; changed objects gather in a transaction
 * frame until commit writes them, then the two roots, and the header last. A second stream
 * receives a full rewrite of the database and replaces the first at commit. Databases are linked
 * in a ring, and most of the work on indexes relies on gOdbCurrentDatabase, which guards set and
 * restore around each operation.
 */
#include "odb_database.h"

#include "odb_class_index.h"
#include "odb_space_audit.h"
#include "odb_transaction.h"

#include "odb_app.h"
#include "odb_location.h"
#include "odb_memory.h"
#include "odb_task.h"
#include "odb_win32_stream.h"

#include <cstring>
#include <initializer_list>
#include <optional>
#include <ctime>

// The ring is circular and singly linked. This points at one of its members and is null when there
// is no database.
COdbDatabase* gOdbDatabaseRing = nullptr;
COdbDatabase* gOdbCurrentDatabase = nullptr;
int32_t gOdbCurrentIndexClass = 0;
bool gOdbPurging = false;

namespace {

uint32_t SystemClock() {
    return uint32_t(uint64_t(std::time(nullptr)) & 0xFFFFFFFFu);
}

// Null and empty paths count as equal. The comparison is byte by byte, so paths that differ in
// case are different.
bool SamePath(const char* a, const char* b) {
    size_t na = a ? std::strlen(a) : 0;
    size_t nb = b ? std::strlen(b) : 0;
    return na == nb && (na == 0 || std::memcmp(a, b, na) == 0);
}

// Queues an add or remove issued while the database is busy. The task counted itself in
// `pending` when made; a queue that refuses it takes that count back, so nothing waits for it.
void QueueDeferred(COdbTask* task, uint32_t& pending) {
    try {
        OdbApplication()->addTask(task);
    } catch (...) {
        --pending;
        delete task;
        throw;
    }
}

// Runs the queued tasks of one kind until none is pending, or a pass runs none of them (they
// wait for the database to be free again).
void RunPending(int32_t kind, const uint32_t& pending) {
    // The pass limit and the test for progress both keep a task that queues itself again from
    // holding the caller forever.
    for (int guard = 0; pending != 0 && guard < 1 << 16; ++guard) {
        uint32_t before = pending;
        OdbApplication()->runTasks(kind);
        if (pending == before)
            break;
    }
}

} // namespace

// A replaceable pointer: create takes the creation time from whatever clock is set here.
uint32_t (*COdbDatabase::sClock)() = &SystemClock;

// Goes in after the ring's current member and becomes the current one. With A linked to B, adding
// C gives A, C, B and the ring pointer at C.
COdbDatabase::COdbDatabase() {
    fAppCreator = OdbApplication()->getCreator(this);
    if (gOdbDatabaseRing == nullptr) {
        fNext = this;
    } else {
        fNext = gOdbDatabaseRing->fNext;
        gOdbDatabaseRing->fNext = this;
    }
    gOdbDatabaseRing = this;
}

COdbDatabase::~COdbDatabase() {
    fObjectTable.clear(); // as in close
    try {
        // The streams are still open at this point, which releaseState needs for its visit and its
        // purge.
        releaseState();
    } catch (...) {
        // Nothing can be reported from a destructor; the streams still close below.
    }
    fObjectTable.clear();
    fSecondStream.reset();
    fStream.reset();
    if (gOdbCurrentDatabase == this)
        gOdbCurrentDatabase = nullptr;
    // The ring has no back links, so the predecessor is found by going all the way round. A
    // database alone in the ring is its own predecessor and the loop ends at once.
    COdbDatabase* before = this;
    while (before->fNext != this)
        before = before->fNext;
    before->fNext = fNext;
    if (gOdbDatabaseRing == this)
        gOdbDatabaseRing = fNext == this ? nullptr : fNext;
    // The location can still be held here when releaseState threw or the database was marked as
    // abandoned.
    if (fDefaultLocation != nullptr) {
        fDefaultLocation->release();
        fDefaultLocation = nullptr;
    }
}

// Checks that the links lead back to the start. A null link fails, and so does a loop that misses
// the start, which is given up after 2^20 steps.
bool COdbDatabase::checkRing() {
    if (gOdbDatabaseRing == nullptr)
        return true;
    COdbDatabase* db = gOdbDatabaseRing;
    for (int steps = 0; steps < 1 << 20; ++steps) {
        if (db->fNext == nullptr)
            return false;
        db = db->fNext;
        if (db == gOdbDatabaseRing)
            return true;
    }
    return false;
}

COdbDatabase* COdbDatabase::newDatabase(uint32_t) {
    return new COdbDatabase();
}

// --- names, streams and locations ---------------------------------------------------------

void COdbDatabase::setFileName(const char* path) {
    // Refused before a stream is made for it.
    OdbCheckNativePath(path);
    // Chooses the stream that gets the path. The first stream takes it while it is closed; once it
    // is open it stays as the source and a second stream is made for the new file. A path that the
    // chosen stream already has changes nothing.
    COdbWin32Stream* target = nullptr;
    if (!fStream) {
        fStream = std::make_unique<COdbWin32Stream>(this);
        target = fStream.get();
    } else if (!fSecondStream) {
        if (SamePath(fStream->getPath(), path))
            return;
        if (fStream->isOpen()) {
            fSecondStream = std::make_unique<COdbWin32Stream>(this);
            target = fSecondStream.get();
        } else {
            target = fStream.get();
        }
    } else {
        if (SamePath(fSecondStream->getPath(), path))
            return;
        target = fSecondStream.get();
    }
    target->setPath(path);
    if (COdbContainerLocation* location = getLocation())
        location->setDatabase(this);
    // A stream made here has no format pointer yet, so both streams are pointed at the current
    // format again.
    pointStreamsAtFormat();
}

// Follows the same rule for the two streams as setFileName, but lets the location make the stream.
// A location that is not a file location raises before anything changes.
void COdbDatabase::setLocation(COdbContainerLocation* location) {
    auto* file = dynamic_cast<COdbFileLocation*>(location);
    if (file == nullptr)
        RaiseOdbError(kOdbErrCorrupt);
    auto make = [&]() {
        COdbBlockStream* made = file->newStream(this);
        auto* win32 = dynamic_cast<COdbWin32Stream*>(made);
        if (win32 == nullptr) {
            // The new stream is owned here until it is wrapped, so one of the wrong kind must be
            // deleted before the error is raised.
            delete made;
            RaiseOdbError(kOdbErrCorrupt);
        }
        return std::unique_ptr<COdbWin32Stream>(win32);
    };
    COdbWin32Stream* target = nullptr;
    if (!fStream) {
        fStream = make();
        target = fStream.get();
    } else if (!fSecondStream) {
        if (fStream->location() && fStream->location()->isSameLocation(file))
            return;
        if (fStream->isOpen()) {
            fSecondStream = make();
            target = fSecondStream.get();
        } else {
            target = fStream.get();
        }
    } else {
        if (fSecondStream->location() && fSecondStream->location()->isSameLocation(file))
            return;
        target = fSecondStream.get();
    }
    target->attachLocation(file);
    if (COdbContainerLocation* own = getLocation())
        own->setDatabase(this);
    pointStreamsAtFormat();
}

// Goes round the ring once and passes over closed databases. With countUser the match gains a
// user, which the caller later gives back with dropUser.
COdbDatabase* COdbDatabase::findOpenDatabase(COdbLocation* location, bool countUser) {
    if (location == nullptr || gOdbDatabaseRing == nullptr)
        return nullptr;
    COdbDatabase* db = gOdbDatabaseRing;
    do {
        COdbContainerLocation* own = db->getLocation();
        if (own != nullptr && db->isOpen() && location->isSameLocation(own)) {
            if (countUser)
                db->addUser();
            return db;
        }
        db = db->fNext;
    } while (db != gOdbDatabaseRing);
    return nullptr;
}

COdbContainerLocation* COdbDatabase::getLocation() {
    return fStream ? fStream->location() : nullptr;
}

uint32_t COdbDatabase::getFileName(char* buffer) {
    if (!fStream) {
        buffer[0] = 0;
        return 0;
    }
    return fStream->getFileName(buffer);
}

uint32_t COdbDatabase::getFullPath(char* buffer) {
    if (!fStream) {
        buffer[0] = 0;
        return 0;
    }
    return fStream->getFullPath(buffer);
}

void COdbDatabase::deleteFile() {
    if (fStream)
        fStream->deleteFile();
}

bool COdbDatabase::exists() {
    return fStream ? fStream->fileExists() : false;
}

// Before a stream exists the length is kept in fLength, where setLength also puts it.
uint32_t COdbDatabase::getLength() {
    return fStream ? fStream->getLength() : fLength;
}

uint32_t COdbDatabase::getFileLength() {
    return fStream ? fStream->getFileLength() : 256;
}

bool COdbDatabase::isOpen() {
    return fStream && fStream->isOpen();
}

// With a second stream present that one decides, since commit will write to it. A database without
// streams counts as read-only.
bool COdbDatabase::isReadOnly() {
    if (fSecondStream)
        return fSecondStream->isReadOnly();
    return fStream ? fStream->isReadOnly() : true;
}

void COdbDatabase::flush(bool sync) {
    if (fSecondStream)
        fSecondStream->flush(sync);
    else if (fStream)
        fStream->flush(sync);
}

void COdbDatabase::setMark(uint32_t position) {
    if (fStream)
        fStream->setMark(position);
}

// Hands out n consecutive IDs and returns the first: with fNextID at 10, a request for 3 returns
// 10 and leaves 13. The header is marked dirty so that the next commit records the new value.
uint32_t COdbDatabase::allocateIDs(uint32_t n) {
    uint32_t first = fNextID;
    fNextID += n;
    fDirty = 1;
    return first;
}

void COdbDatabase::setLength(uint32_t n) {
    if (fStream)
        fStream->setLength(n, fCommitting != 0);
    else
        fLength = n;
    fDirty = 1;
}

// --- formats ------------------------------------------------------------------------------

COdbFormat* COdbDatabase::adoptFormat(uint32_t version, uint32_t creator) {
    COdbFormat* defaults = OdbApplication()->getFormat(fStream.get(), false, version, creator);
    if (defaults == nullptr)
        RaiseOdbError(kOdbErrNoFormat);
    // The database keeps its own copy, so the values that readHeader loads into it do not alter
    // the application's defaults.
    fFormat = *defaults;
    fHasFormat = true;
    pointStreamsAtFormat();
    return &fFormat;
}

// The streams hold a pointer to fFormat or null. This must run after a stream is added or
// fHasFormat changes, or a stream would work with an outdated pointer.
void COdbDatabase::pointStreamsAtFormat() {
    COdbFormat* format = fHasFormat ? &fFormat : nullptr;
    for (COdbWin32Stream* s : {fStream.get(), fSecondStream.get()}) {
        if (s != nullptr) {
            s->setReadFormat(format);
            s->setWriteFormat(format);
        }
    }
}

COdbFormat* COdbDatabase::getWriteFormat() {
    if (!fHasFormat)
        adoptFormat(fVersion, OdbApplication()->getCreator(this));
    return &fFormat;
}

// --- header -------------------------------------------------------------------------------

void COdbDatabase::readHeader(bool mayCreate) {
    // Reads the fields in the order in which writeHeader writes them, so both must change
    // together. A file that is closed or shorter than the minimum gets fresh header values if
    // mayCreate allows it, and an error otherwise.
    COdbWin32Stream* s = fStream.get();
    if (s != nullptr && s->isOpen() && s->getLength() >= kOdbMinimumFileLength) {
        s->setMark(0);
        fCreator = s->readLong();
        fFreeListMark = s->readLong();
        fClassRootMark = s->readLong();
        fClassCount = s->readLong();
        fNextID = s->readID();
        uint32_t version = s->readLong();
        // Here the version stands in the upper half: 0x03010000 becomes 0x301. Left alone it would
        // pass the test for 0x500 below, and fields that are not there would be read.
        if ((version >> 16) == 0x0301)
            version = 0x301;
        fVersion = version;
        bool extended = version >= 0x500;
        // The roots in memory belong to the marks just replaced.
        dropRoots();
        fDirty = 0;
        if (extended) {
            uint16_t markSize = s->readShort();
            // Wider marks bring two more longs, which are read just to step over them.
            if (markSize > 4) {
                if (s->getLength() == 0xFFFFFFFFu)
                    RaiseOdbError(kOdbErrCorrupt);
                s->readLong();
                s->readLong();
            }
            fCreationTime = s->readID();
        }
        // The defaults come first, and an extended header then overwrites them with its own
        // values.
        COdbFormat* format = adoptFormat(version, fCreator);
        if (extended) {
            format->read(*s);
            // A format that read beyond its own header size is withdrawn from the streams before
            // the error is raised, so nothing goes on using it.
            if (s->getMark() > format->fHeaderSize) {
                fHasFormat = false;
                pointStreamsAtFormat();
                RaiseOdbError(kOdbErrCorrupt);
            }
        }
        return;
    }
    if (!mayCreate)
        RaiseOdbError(kOdbErrCorrupt);
    fCreator = OdbApplication()->getCreator(this);
    fAppCreator = fCreator;
    fFreeListMark = 0;
    fClassRootMark = 0;
    fClassCount = 0;
    fNextID = 1;
    COdbFormat* format = adoptFormat(fVersion, fCreator);
    // setLength marks the database dirty, so the flag has to be cleared after it. A new database
    // that nobody changes then writes no header.
    setLength(format->fHeaderSize);
    dropRoots();
    fDirty = 0;
}

// Does nothing unless something has changed. Creator and version come from the write format and
// not from the fields that readHeader filled.
void COdbDatabase::writeHeader() {
    if (!fDirty || !fStream)
        return;
    COdbFormat* w = getWriteFormat();
    COdbWin32Stream* s = fStream.get();
    s->setMark(0);
    s->writeLong(w->fCreator);
    s->writeLong(fFreeListMark);
    s->writeLong(fClassRootMark);
    s->writeLong(fClassCount);
    s->writeID(fNextID);
    s->writeLong(w->fFormatVersion);
    if (w->fFormatVersion >= 0x500) {
        s->writeShort(uint16_t(w->fMarkSize));
        // These two zeros fill the places that readHeader steps over for wide marks.
        if (w->fMarkSize > 4) {
            s->writeLong(0);
            s->writeLong(0);
        }
        s->writeID(fCreationTime);
        w->write(*s);
    }
    fDirty = 0;
}

// --- lifecycle ----------------------------------------------------------------------------

int32_t COdbDatabase::create() {
    // Creates the file of the second stream if there is one. The file is not opened here:
    // fCreating tells the following open to set up an empty database.
    COdbWin32Stream* s = fSecondStream ? fSecondStream.get() : fStream.get();
    if (s == nullptr)
        RaiseOdbError(kOdbErrCorrupt);
    s->create();
    fCreating = 1;
    fCreationTime = sClock();
    if (COdbFileLocation* location = s->location())
        location->setDatabase(this);
    return 0;
}

// Makes this the current database and leaves it so. Failure shows in two ways: an error while
// reading the header comes back as a code with the stream still open, while other errors are
// thrown.
int32_t COdbDatabase::open(uint32_t access, bool mayCreate) {
    ++gOdbChangeStamp;
    gOdbCurrentDatabase = this;
    // The new file is emptied and prepared for a full rewrite; the content follows at the next
    // commit.
    if (fSecondStream) {
        fSecondStream->open(access);
        fSecondStream->setLength(0, true);
        getWriteFormat();
        pointStreamsAtFormat();
        convertFormat();
        return 0;
    }
    if (!fStream)
        RaiseOdbError(kOdbErrCorrupt);
    // The logical length is taken before the file is opened and given back after it has been
    // emptied. A length of 0 is raised to the minimum.
    uint32_t logical = fStream->getLength();
    if (logical == 0)
        logical = kOdbMinimumFileLength;
    fStream->open(access);
    if (fCreating && fStream->getLength() < kOdbMinimumFileLength) {
        if (!mayCreate)
            RaiseOdbError(kOdbErrCorrupt);
        fStream->setLength(0, true);
        fStream->setLength(logical, false);
        adoptFormat(fVersion, fCreator);
        // Set so that the first commit writes a header even if no object is added.
        fDirty = 1;
        convertFormat();
    } else {
        try {
            readHeader(mayCreate);
        } catch (const OdbError& error) {
            return error.code();
        }
        // Conversion changes the database, so a read-only one is left in the format it has.
        if (!isReadOnly()) {
            getWriteFormat();
            convertFormat();
        } else if (!fHasFormat) {
            adoptFormat(fVersion, fAppCreator);
        }
        if (fReleaseVisit)
            visitClassEntries(0);
    }
    // The creation time is known now: a location asking for this database's ID finds it.
    if (COdbContainerLocation* location = getLocation())
        location->setDatabase(this);
    fCreating = 0;
    return 0;
}

// Each pointer is cleared before the release, so code that runs during the release does not find a
// root on its way out.
void COdbDatabase::dropRoots() {
    for (COdbPersist** root : {&fFreeListRoot, &fClassRoot}) {
        COdbPersist* held = *root;
        *root = nullptr;
        if (held != nullptr)
            held->release();
    }
}

// Takes the state in memory apart in a fixed order: queued free-list work, the transaction frame,
// cached objects, then the roots. It expects the stream to be open still and commits nothing.
void COdbDatabase::releaseState() {
    OdbApplication();
    if (fReleaseVisit && isOpen())
        visitClassEntries(0);
    // Stops as soon as a pass leaves the count unchanged, as the remaining work cannot run now.
    for (int guard = 0; fPendingFreeWork != 0 && guard < 1000; ++guard) {
        uint16_t before = fPendingFreeWork;
        OdbApplication()->runTasks(kOdbTaskFreeList);
        if (fPendingFreeWork == before)
            break;
    }
    // Unsaved changes die with the frame: its laundry lets go of the objects.
    COdbTransaction* frame = fRootFrame;
    fRootFrame = nullptr;
    fCurrentFrame = nullptr;
    delete frame;
    fLaundryCount = 0;
    if (!fAbandon) {
        if (fClassRoot != nullptr) {
            OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
            // purge lowers its argument, so it gets a local copy of the limit.
            uint32_t amount = uint32_t(gOdbMemoryLimit);
            purge(amount);
        }
        dropRoots();
        if (fDefaultLocation != nullptr) {
            COdbContainerLocation* location = fDefaultLocation;
            fDefaultLocation = nullptr;
            location->release();
        }
    }
}

// Gives the fields their starting values so that the object can be opened again. The use count,
// the place in the ring and the first stream with its path are kept.
void COdbDatabase::reinitialise() {
    fAbandon = 0;
    fReleaseVisit = 1;
    fDirty = 0;
    fCommitting = 0;
    fBusy = 0;
    fPendingAdds = 0;
    fPendingRemoves = 0;
    fCurrentTask = nullptr;
    fCreating = 0;
    fReleaseOptions = 0;
    fIndexState = 0;
    fPendingFreeWork = 0;
    fFreeWorkDepth = 0;
    fLength = 256;
    fLaundryCount = 0;
    fCreator = 0;
    fAppCreator = OdbApplication()->getCreator(this);
    fFreeListMark = 0;
    fClassRootMark = 0;
    fClassCount = 0;
    fNextID = 1;
    fVersion = kOdbNewDatabaseVersion;
    fVersionStampMode = 0;
    fHasFormat = false;
    pointStreamsAtFormat();
}

// Changes that have not been committed are lost, so a caller that wants them must commit first.
// Closing a database that is not open does nothing.
int32_t COdbDatabase::close(bool abandon) {
    if (!isOpen())
        return 0;
    fAbandon = abandon ? 1 : 0;
    ++gOdbChangeStamp;
    // Every cached object leaves with the state: emptying the table at once spares the purge a
    // removal (and the table a shrink) per object. Meanwhile finds go through the indexes.
    fObjectTable.clear();
    releaseState();
    fObjectTable.clear();
    // The stream closes after the state is released, because releaseState skips its visit to the
    // class entries once the stream is closed.
    fStream->close();
    fSecondStream.reset();
    reinitialise();
    return 0;
}

// Acts when the last user leaves. Bit 4 commits, bit 8 together with 4 makes that commit a
// compacting one, bit 1 closes, and bits 1 and 2 together delete the database. So 7 commits,
// closes and deletes, after which the caller must not touch the object; 2 alone does nothing.
// Options of 0 stand for the stored fReleaseOptions.
void COdbDatabase::dropUser(uint16_t options) {
    if (options == 0)
        options = fReleaseOptions;
    if (fUseCount > 0)
        --fUseCount;
    if (fUseCount != 0)
        return;
    if (options & 4)
        commit((options & 12) == 12, 1, nullptr);
    if (options & 1)
        close(false);
    if ((options & 3) == 3)
        delete this;
}

// --- objects ------------------------------------------------------------------------------

void COdbDatabase::addObject(COdbPersist* object, intptr_t extra, COdbLocation* location) {
    // While fBusy is set an index update is under way, and a second one started from inside it
    // would change the same nodes. The add is queued and carried out later.
    if (fBusy) {
        QueueDeferred(new COdbDeferredAdd(this, object, extra, location), fPendingAdds);
        return;
    }
    {
        OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
        // The ID has to be given before the indexes are updated, since the object is indexed by
        // it.
        if (object->fID == 0)
            object->fID = allocateIDs(1);
        OdbValueGuard<uint32_t> busy(fBusy, 1);
        addObjectToIndexes(object, location);
    }
    // The queue runs after the block has reset fBusy; earlier, each task would be queued again. A
    // database already running a task leaves the queue to that run.
    if (fCurrentTask == nullptr)
        RunPending(kOdbTaskDeferredAdd, fPendingAdds);
    fDirty = 1;
}

void COdbDatabase::removeObject(COdbPersist* object, int32_t flag) {
    COdbDatabase* owner = object->database();
    // An object of another database leaves this one's indexes first, and its owner then does the
    // removal proper, with its own check for being busy.
    if (owner != nullptr && owner != this) {
        removeFromIndexes(object, flag);
        owner->removeObject(object, flag);
        return;
    }
    if (fBusy) {
        QueueDeferred(new COdbDeferredRemove(this, object, flag), fPendingRemoves);
        return;
    }
    {
        OdbValueGuard<uint32_t> busy(fBusy, 1);
        removeObjectFromIndexes(object);
    }
    fDirty = 1;
    if (!fBusy && fCurrentTask == nullptr)
        RunPending(kOdbTaskDeferredRemove, fPendingRemoves);
}

void COdbDatabase::removeFromIndexes(COdbPersist* object, int32_t) {
    removeObjectFromIndexes(object);
    fDirty = 1;
}

// The first change after opening or after a commit that finished the frame makes the root frame;
// later changes go to the current one.
void COdbDatabase::markDirty(COdbPersist* object, int32_t level) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    if (fCurrentFrame == nullptr) {
        fRootFrame = new COdbTransaction(this, nullptr);
        fCurrentFrame = fRootFrame;
    }
    fCurrentFrame->markChanged(object, level);
}

// Returns the position of the first descriptor with this key type, or -1 if the class or the key
// is not there.
int32_t COdbDatabase::findIndexDescriptor(int32_t classID, OdbTag keyTag) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    int16_t i = 0;
    COdbClass* node = findClassEntry(classID, &i, false);
    if (node == nullptr)
        return -1;
    const ClassEntry& e = node->fEntry[i];
    for (int32_t k = 0; k < e.fDescriptorCount; ++k)
        if (e.fDescriptors[k].fKeyType == keyTag)
            return k;
    return -1;
}

// The leading :: calls the free function of the same name. Without it the call would find this
// member again and recurse without end. The location is not passed on.
void COdbDatabase::addObjectToIndexes(COdbPersist* object, COdbLocation*) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    ::addObjectToIndexes(object, nullptr);
}

void COdbDatabase::removeObjectFromIndexes(COdbPersist* object) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    ::removeObjectFromIndexes(object);
}

// --- commit and purge ---------------------------------------------------------------------

void COdbDatabase::commit(bool compact, int32_t, COdbTransaction*) {
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    OdbValueGuard<int32_t> indexClass(gOdbCurrentIndexClass);
    // A nested commit returns here, as does one on a closed or read-only database. No error tells
    // the caller that nothing was written.
    if (fCommitting || !isOpen() || isReadOnly())
        return;
    // All records are written when a second stream is to be filled or when a compacting commit has
    // a free list to close up. Records are moved just in the second case, within the same file.
    bool force = fSecondStream != nullptr || (compact && fFreeListMark != 0);
    bool relocate = compact && fSecondStream == nullptr && fFreeListMark != 0;
    COdbWin32Stream* target = fSecondStream ? fSecondStream.get() : fStream.get();
    OdbValueGuard<uint32_t> committing(fCommitting, 1);
    // A compacting commit writes every record: a record that shares bytes with another or
    // with a free block shows a damaged free list, and nothing may then reach the file. A fill
    // root's records are not forced through, so no audit while one waits.
    std::optional<OdbSpaceAudit> audit;
    if (relocate && fFillRoot == nullptr)
        audit.emplace(this);
    OdbValueGuard<OdbSpaceAudit*> auditing(gOdbSpaceAudit, audit ? &*audit : nullptr);
    // A purge commits from inside an allocation: the queued releases wait for a later commit.
    if (fPendingFreeWork > 0 && !gOdbPurging)
        drainFreeWork();
    // The journal has to begin before the first change to the file, so that revert can undo a
    // commit that fails part way.
    target->beginJournal();
    target->setLength(getLength(), true);
    if (audit)
        audit->begin();
    if (COdbTransaction* written = fRootFrame) {
        // An answer of 1 means that the frame is done with and can be deleted; otherwise it stays,
        // with its objects, for a later commit.
        if (written->writeLaundry(*target, 0, force, relocate, false) == 1) {
            fRootFrame = nullptr;
            fCurrentFrame = nullptr;
            delete written;
        }
    }
    // Releases made while writing reach the list before the header records it.
    if (fPendingFreeWork > 0 && !gOdbPurging) {
        drainFreeWork();
        // This pass takes just what the freed space changed, so it neither forces nor moves
        // records.
        if (fRootFrame != nullptr &&
            fRootFrame->writeLaundry(*target, 0, false, false, false) == 1) {
            delete fRootFrame;
            fRootFrame = nullptr;
            fCurrentFrame = nullptr;
        }
    }
    // The roots always pass: a root made by the free-space list is new without being in a
    // laundry, and a compacting commit moves records through them.
    commitRoots(*target, force, relocate);
    // Writing may have allocated more space since the length was first set, so it is set again.
    target->setLength(getLength(), true);
    // Checked before the header is written, so a damaged layout does not get a header that points
    // to it.
    if (audit && fFillRoot == nullptr && !audit->verify().empty())
        RaiseOdbError(kOdbErrCorrupt, "Free space overlaps records!");
    // The rewritten file takes over and the old stream is destroyed by the assignment. The header
    // must be marked dirty, because the new file has not received one yet.
    if (target != fStream.get()) {
        fDirty = 1;
        fStream = std::move(fSecondStream);
    }
    // The header goes last because its marks refer to records that must already be in place. The
    // journal ends after the flush, so the commit can be undone until then.
    writeHeader();
    fStream->flush(false);
    fStream->endJournal();
    fDirty = 0;
}

namespace {
// One reference for the holder's lifetime.
class RootHold {
public:
    // The object must not be null. Copying is ruled out because each copy would release the same
    // reference.
    explicit RootHold(COdbPersist* object) : fObject(object) { fObject->reference(); }
    ~RootHold() { fObject->release(); }
    RootHold(const RootHold&) = delete;
    RootHold& operator=(const RootHold&) = delete;

private:
    COdbPersist* fObject;
};
} // namespace

void COdbDatabase::commitRoots(COdbTypedStream& target, bool force, bool relocate) {
    // Writing one root may move or free records of the other: repeat until the space settles.
    for (int32_t pass = 0, guard = 0; pass < 2 && guard < 64; ++guard) {
        // A fill root is written in every round, without forcing or moving its records.
        if (fFillRoot != nullptr)
            fFillRoot->commit(target, false, false, true);
        gOdbCurrentIndexClass = 3;
        if (COdbNode* classRoot = OdbClassRoot(this, fSecondStream != nullptr)) {
            RootHold hold(classRoot);
            // A class root that wrote something starts the count again. If both roots write in the
            // first round, pass ends at 1; if just the free list writes in the second, pass
            // reaches 2 and the loop ends. A free list with nothing to write ends it at once, and
            // 64 rounds are the limit.
            if (classRoot->commit(target, force, relocate, true))
                pass = 0;
            if (fClassRootMark != classRoot->fMark)
                setClassRootMark(classRoot);
        }
        // Queued releases alter the free list, so they are worked off before it is written.
        if (fPendingFreeWork > 0 && !gOdbPurging)
            drainFreeWork();
        gOdbCurrentIndexClass = kOdbFreeListRootID;
        COdbNode* freeRoot = getFreeList();
        if (freeRoot == nullptr)
            break;
        RootHold hold(freeRoot);
        if (!freeRoot->commit(target, force, relocate, true))
            break;
        // The root's record has moved, and the header must record its new place.
        if (fFreeListMark != freeRoot->fMark)
            fFreeListMark = freeRoot->fMark, fDirty = 1;
        ++pass;
    }
}

void COdbDatabase::revert(int32_t, COdbTransaction*) {
    ++gOdbChangeStamp;
    // Every cached object leaves the caches; objects that callers hold are no longer found.
    struct ClearTable {
        COdbObjectTable& table;
        // Clearing in a destructor also covers the ways out through an error.
        ~ClearTable() { table.clear(); }
    } clearTable{fObjectTable};
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    // Records reach the file only at commit: forgetting every cached change and what a failed
    // commit left, and reading the header again, gives back the committed state.
    if (fStream != nullptr && fStream->isOpen())
        fStream->revertJournal();
    releaseState();
    dropRoots();
    // The stream's length is set back to that of the file before the header is read, as readHeader
    // decides by this length whether there is a header at all.
    if (fStream != nullptr && fStream->isOpen())
        fStream->setLength(fStream->getFileLength(), false);
    readHeader(true);
}

// Tries to free at least 65536 bytes, and amount comes back as what is still wanted. Success is
// judged by the memory counter and not by amount: with 10000000 bytes in use and a request for
// 1000, it returns true if 9934464 or fewer remain.
bool COdbDatabase::purge(uint32_t& amount) {
    uint32_t used = amount < 65536 ? 65536 : amount;
    amount = used;
    int64_t before = gOdbMemoryUsed;
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, this);
    // The extra user keeps a dropUser during the purge from closing or deleting the database. The
    // guard lowers the count directly, so that the release options are not carried out at the end.
    addUser();
    struct UseGuard {
        COdbDatabase* db;
        ~UseGuard() {
            if (db->fUseCount > 0)
                --db->fUseCount;
        }
    } useGuard{this};
    // Objects changed by a rebuild (or a conversion that keeps failing to free memory) are
    // committed so that they become clean and can leave memory.
    if (fIndexState == 1 || (fIndexState == 2 && gOdbPurgeRound >= 4)) {
        // With this flag set, commit leaves the queued free-list work for later.
        OdbValueGuard<bool> purging(gOdbPurging, true);
        commit(false, 1, nullptr);
    }
    for (COdbPersist** root : {&fFillRoot, &fFreeListRoot, &fClassRoot}) {
        if (*root != nullptr && amount > 0) {
            COdbPersist* held = *root;
            // A true answer means that the root itself has gone, so the pointer to it must be
            // cleared.
            if (held->purge(amount))
                *root = nullptr;
        }
    }
    if (amount > 0 && gOdbPurgeRound >= 5 && fDefaultLocation != nullptr) {
        COdbContainerLocation* location = fDefaultLocation;
        fDefaultLocation = nullptr;
        location->release();
    }
    return gOdbMemoryUsed <= before - int64_t(used);
}

// Starts with the current database and goes round the ring until one purge alone frees the whole
// amount. What several databases free is not added up.
bool COdbDatabase::purgeMemory(uint32_t amount) {
    COdbDatabase* start = gOdbCurrentDatabase ? gOdbCurrentDatabase : gOdbDatabaseRing;
    if (start == nullptr)
        return false;
    COdbDatabase* db = start;
    do {
        COdbDatabase* next = db->fNext;
        // Each database gets a fresh copy, because purge changes its argument.
        uint32_t wanted = amount;
        if (db->purge(wanted))
            return true;
        db = next;
    } while (db != start);
    return false;
}

#include "odb_location.h"

#include "odb_class_index.h"
#include "odb_database.h"
#include "odb_file_calls.h"
#include "odb_format.h"
#include "odb_typed_stream.h"
#include "odb_win32_stream.h"

#include <cstring>
#include <vector>

namespace {

constexpr char kPrefix[] = "file://";
// sizeof counts the closing NUL, so the length is 8 - 1 = 7.
constexpr size_t kPrefixLength = sizeof kPrefix - 1;

[[noreturn]] void RaiseFile(const char* text) {
    // The error code is fetched here, so this must directly follow the file call that failed.
    RaiseOdbError(OdbLastFileError(), text);
}

} // namespace

// --- COdbLocation -------------------------------------------------------------------------

uint32_t COdbLocation::recordLength(const COdbFormat* format) const {
    return COdbPersist::recordLength(format) + 4;
}

void COdbLocation::readRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbPersist::readRecord(stream, tag);
    fTypeCode = stream.readLong(OdbFourCC("typn"));
}

void COdbLocation::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbPersist::writeRecord(stream, tag);
    stream.writeLong(fTypeCode, OdbFourCC("typn"));
}

void COdbLocation::copyFrom(COdbPersist& other) {
    // A source that is not a location leaves the type code as it was.
    if (auto* location = dynamic_cast<COdbLocation*>(&other))
        fTypeCode = location->fTypeCode;
}

COdbLocation* COdbLocation::findStoredLocation(COdbDatabase* db) {
    if (db == nullptr)
        return nullptr;
    // A location already stored in this database is its own answer; the added reference matches
    // the one a search would hand over.
    if (fMark != 0 && database() == db) {
        reference();
        return this;
    }
    std::vector<COdbPersist*> stored;
    OdbFindObject(db, kOdbLocationClass, nullptr, true, &stored);
    COdbLocation* found = nullptr;
    // Each object found comes with a reference. The first match keeps its own for the caller, and
    // the rest are released, later matches included.
    for (COdbPersist* object : stored) {
        auto* location = dynamic_cast<COdbLocation*>(object);
        if (found == nullptr && location != nullptr && isSameLocation(location)) {
            found = location;
            continue;
        }
        object->release();
    }
    return found;
}

COdbLocation* COdbLocation::storeLocation(COdbDatabase* db) {
    if (COdbLocation* found = findStoredLocation(db))
        return found;
    auto* copy = dynamic_cast<COdbLocation*>(clone());
    if (copy == nullptr)
        RaiseOdbError(kOdbErrCorrupt, "location cannot be copied");
    // A stored location must not keep another database in use: it would outlive it.
    if (auto* container = dynamic_cast<COdbContainerLocation*>(copy)) {
        // Cloning goes through copyFrom, which takes a use of the source's database. It is given
        // back here, and the pointer is cleared so that the copy's destructor does not drop it a
        // second time.
        if (container->fHoldsDatabase && container->fDatabase != nullptr)
            container->fDatabase->giveBackUse();
        container->forgetDatabase();
    }
    if (db != nullptr) {
        try {
            db->addObject(copy, 1, nullptr);
        } catch (...) {
            // The caller gets no pointer when adding fails, so the clone's reference is given up
            // here.
            copy->release();
            throw;
        }
    }
    return copy;
}

COdbDatabase* OdbLocationDatabase(COdbPersist* location) {
    auto* container = dynamic_cast<COdbContainerLocation*>(location);
    if (container == nullptr)
        return nullptr;
    // Remembers whether a use was held before the call. Only a use that openDatabase took just now
    // is given back below; an earlier one stays with the location.
    bool held = container->fDatabase != nullptr && container->fHoldsDatabase;
    COdbDatabase* database = container->openDatabase();
    if (database != nullptr && container->fHoldsDatabase && !held) {
        database->giveBackUse();
        container->forgetDatabase();
    }
    return database;
}

// --- COdbContainerLocation ----------------------------------------------------------------

COdbContainerLocation::~COdbContainerLocation() {
    letGo();
}

void COdbContainerLocation::letGo() {
    // The fields are cleared before the use is dropped, so a call that comes back to this location
    // during dropUser, or a second letGo, finds nothing left to drop.
    COdbDatabase* database = fDatabase;
    bool held = fHoldsDatabase;
    fDatabase = nullptr;
    fHoldsDatabase = false;
    if (database != nullptr && held) {
        try {
            database->dropUser(fCloseMode);
        } catch (...) {
            // Letting go happens in destructors too; a failed commit or close of the database
            // cannot be reported from here.
        }
    }
}

uint32_t COdbContainerLocation::recordLength(const COdbFormat* format) const {
    return COdbLocation::recordLength(format) + 8;
}

void COdbContainerLocation::readRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbLocation::readRecord(stream, tag);
    fRequireID = stream.readBoolean(OdbFourCC("Requ"));
    fPrompt = stream.readBoolean(OdbFourCC("Prom"));
    // The stored byte is sign-extended: 0x05 becomes 0x0005, but 0xFF becomes 0xFFFF. Only the low
    // byte is written, so a close mode survives storing only if its high byte repeats the low
    // byte's sign bit.
    fCloseMode = uint16_t(int16_t(int8_t(stream.readByte(OdbFourCC("Clos")))));
    fDatabaseID = stream.readID(OdbFourCC("Targ"));
}

void COdbContainerLocation::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbLocation::writeRecord(stream, tag);
    stream.writeBoolean(fRequireID, OdbFourCC("Requ"));
    stream.writeBoolean(fPrompt, OdbFourCC("Prom"));
    stream.writeByte(uint8_t(fCloseMode), OdbFourCC("Clos"));
    stream.writeID(fDatabaseID, OdbFourCC("Targ"));
}

void COdbContainerLocation::copyFrom(COdbPersist& other) {
    COdbLocation::copyFrom(other);
    auto* location = dynamic_cast<COdbContainerLocation*>(&other);
    if (location == nullptr)
        return;
    fRequireID = location->fRequireID;
    fPrompt = location->fPrompt;
    COdbDatabase* taken = location->fDatabase;
    // The new use is taken before the old one is dropped. If both locations share a database,
    // dropping first could end its last use.
    if (taken != nullptr)
        taken->addUser();
    // Must come before fCloseMode is replaced, because the old database is let go with the old
    // mode.
    letGo();
    fCloseMode = location->fCloseMode;
    fDatabaseID = location->fDatabaseID;
    fDatabase = taken;
    // The copy holds a use of its own even when the source had only noted the database.
    fHoldsDatabase = taken != nullptr;
}

COdbDatabase* COdbContainerLocation::getDatabase(bool) {
    // A database already noted or held is answered without another search and without taking
    // another use.
    if (fDatabase == nullptr) {
        fDatabase = COdbDatabase::findOpenDatabase(this);
        fHoldsDatabase = fDatabase != nullptr;
    }
    return fDatabase;
}

COdbDatabase* COdbContainerLocation::openDatabase() {
    COdbDatabase* database = getDatabase(false);
    // The IDs must be equal, so an unknown ID of 0 refuses a database whose creation time is not
    // 0. letGo clears the pointer as well, so the next call searches again.
    if (database != nullptr && fRequireID && database->fCreationTime != fDatabaseID) {
        letGo();
        return nullptr;
    }
    return database;
}

void COdbContainerLocation::setDatabase(COdbDatabase* database) {
    // Setting the same database again leaves a held use held. For a different one, letGo clears
    // the hold flag, so the new database is only noted.
    if (database != fDatabase)
        letGo();
    fDatabase = database;
    fDatabaseID = database ? database->fCreationTime : 0;
}

void COdbContainerLocation::forgetDatabase() {
    fDatabase = nullptr;
    fHoldsDatabase = false;
}

void COdbContainerLocation::noteOpenDatabase() {
    // A known database stays known; only the use is given back, and the destructor then has
    // nothing to drop.
    if (fDatabase != nullptr) {
        if (fHoldsDatabase)
            fDatabase->giveBackUse();
        fHoldsDatabase = false;
        return;
    }
    if (COdbDatabase* database = COdbDatabase::findOpenDatabase(this, false)) {
        fDatabase = database;
        fHoldsDatabase = false;
    }
}

// --- COdbFileLocation ---------------------------------------------------------------------

COdbPersist* OdbMakeFileLocation() {
    return new COdbFileLocation(0, 0);
}

// Starts with the bare prefix, which means an empty native path and not a broken one.
COdbFileLocation::COdbFileLocation(uint32_t type, uint16_t closeMode)
    : COdbContainerLocation(type, closeMode), fStoredPath(kPrefix) {}

uint32_t COdbFileLocation::recordLength(const COdbFormat* format) const {
    // The 1 is the flag byte. The path text is not counted, since it has a block of its own.
    return COdbContainerLocation::recordLength(format) + 1 + fPathPart.storedLength(format);
}

void COdbFileLocation::readRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbContainerLocation::readRecord(stream, tag);
    fFlagByte = stream.readByte();
    fPathPart.readPart(stream);
    // Only marks the path as not loaded; loadStoredPath fetches the text when it is first asked
    // for.
    fPathValid = false;
    fStoredPathLoaded = false;
}

void COdbFileLocation::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbContainerLocation::writeRecord(stream, tag);
    stream.writeByte(fFlagByte);
    fPathPart.writePart(stream);
}

void COdbFileLocation::loadStoredPath() {
    if (fStoredPathLoaded)
        return;
    fStoredPathLoaded = true;
    const uint8_t* data = fPathPart.getData();
    size_t length = data ? fPathPart.length() : 0;
    // Drops the one closing NUL that the setters add; any other NUL left in the text makes the
    // location broken. With no data the length is 0, which is shorter than the prefix and so
    // broken too.
    if (length > 0 && data[length - 1] == 0)
        --length;
    applyStoredPath(reinterpret_cast<const char*>(data), length);
}

const std::string& COdbFileLocation::storedPath() {
    loadStoredPath();
    return fStoredPath;
}

bool COdbFileLocation::commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) {
    // The path part is committed first because this object's record contains the mark of its
    // block, which may change here. Either one moving makes the answer true.
    bool moved = fPathPart.commitPart(stream, force, relocate);
    if (COdbContainerLocation::commit(stream, force, relocate, deep))
        moved = true;
    return moved;
}

void COdbFileLocation::allocateRecord() {
    COdbContainerLocation::allocateRecord();
    fPathPart.allocatePart();
}

void COdbFileLocation::freeRecord() {
    // The result is not needed; the call fetches the path while its block still exists, before
    // freePart gives the block up.
    fPathPart.getData();
    fPathPart.freePart();
    COdbContainerLocation::freeRecord();
}

bool COdbFileLocation::revert() {
    // Both calls are made before the answers are joined, so a false from the part does not keep
    // the base from reverting.
    bool part = fPathPart.forgetPart();
    bool base = COdbContainerLocation::revert();
    return part && base;
}

bool COdbFileLocation::isPurgeable(uint32_t needed) {
    return fPathPart.purgePart(needed) && COdbContainerLocation::isPurgeable(needed);
}

bool COdbFileLocation::purge(uint32_t& needed) {
    // The path part has to give way first; if it answers false, the object itself is not asked.
    return fPathPart.purgePart(needed) && COdbContainerLocation::purge(needed);
}

void COdbFileLocation::copyFrom(COdbPersist& other) {
    COdbContainerLocation::copyFrom(other);
    auto* location = dynamic_cast<COdbFileLocation*>(&other);
    if (location == nullptr)
        return;
    fFlagByte = location->fFlagByte;
    // The source may not have loaded its path since its record was read, so that is done before
    // its string and flags are copied.
    location->loadStoredPath();
    fPathPart.copyPart(location->fPathPart);
    fStoredPath = location->fStoredPath;
    fStoredPathLoaded = true;
    std::memcpy(fNativePath, location->fNativePath, sizeof fNativePath);
    fPathValid = location->fPathValid;
    fBroken = location->fBroken;
}

void OdbCheckNativePath(const char* path) {
    // 255 characters pass and 256 raise, which leaves room for the NUL in the 256-byte native
    // buffer. A null path passes.
    if (path != nullptr && std::strlen(path) > kOdbMaxNativePath) {
        ::SetLastError(ERROR_FILENAME_EXCED_RANGE);
        RaiseOdbError(ERROR_FILENAME_EXCED_RANGE, "Path too long!");
    }
}

void COdbFileLocation::setNativePath(const char* path) {
    // Checked before any member changes, so a raise leaves the old path whole.
    OdbCheckNativePath(path);
    size_t n = path ? std::strlen(path) : 0;
    std::memcpy(fNativePath, path, n);
    fNativePath[n] = 0;
    fStoredPath.assign(kPrefix);
    fStoredPath.append(fNativePath, n);
    fStoredPathLoaded = true;
    fPathValid = true;
    fBroken = false;
    fPathPart.setData(fStoredPath.c_str(), uint32_t(fStoredPath.size() + 1));
}

void COdbFileLocation::setStoredPath(const char* stored, size_t length) {
    applyStoredPath(stored, length);
    fStoredPathLoaded = true;
    // The NUL goes on a copy, because fStoredPath must not contain one: applyStoredPath treats a
    // NUL as a broken path.
    std::string withEnd(fStoredPath);
    withEnd.push_back(0);
    fPathPart.setData(withEnd.data(), uint32_t(withEnd.size()));
}

void COdbFileLocation::applyStoredPath(const char* stored, size_t length) {
    fStoredPath.assign(stored ? stored : "", stored ? length : 0);
    fPathValid = false;
    // The size test comes first, so the subtraction further down cannot wrap below zero. The
    // longest text accepted is 7 + 255 = 262 characters. A NUL inside would cut the path short for
    // file calls that take C strings.
    fBroken = fStoredPath.size() < kPrefixLength ||
              fStoredPath.compare(0, kPrefixLength, kPrefix) != 0 ||
              fStoredPath.size() - kPrefixLength > kOdbMaxNativePath ||
              fStoredPath.find('\0') != std::string::npos;
}

const char* COdbFileLocation::nativePath() {
    loadStoredPath();
    if (fBroken) {
        // A broken location answers an empty string and not null, so callers can measure and copy
        // the result without a test.
        fNativePath[0] = 0;
        return fNativePath;
    }
    if (!fPathValid) {
        size_t n = fStoredPath.size() - kPrefixLength;
        for (size_t i = 0; i < n; ++i) {
            char c = fStoredPath[kPrefixLength + i];
            fNativePath[i] = c == '/' ? '\\' : c;
        }
        fNativePath[n] = 0;
        fPathValid = true;
    }
    return fNativePath;
}

uint32_t COdbFileLocation::getNativePath(char* buffer) {
    const char* path = nativePath();
    size_t n = std::strlen(path);
    std::memcpy(buffer, path, n + 1);
    return uint32_t(n);
}

uint32_t COdbFileLocation::getFileName(char* buffer) {
    const char* path = nativePath();
    // "C:\db\a.db" gives "a.db" and 4. Without a backslash the whole path is the name, and a path
    // that ends in one gives an empty name.
    const char* slash = std::strrchr(path, '\\');
    const char* name = slash ? slash + 1 : path;
    size_t n = std::strlen(name);
    std::memcpy(buffer, name, n + 1);
    return uint32_t(n);
}

bool COdbFileLocation::isSameLocation(COdbLocation* other) {
    // Equal class IDs are what permit the static_cast below.
    if (other == nullptr || other->classID() != classID())
        return false;
    auto* file = static_cast<COdbFileLocation*>(other);
    if (fBroken || file->fBroken)
        return false;
    if (fRequireID && fDatabaseID != file->fDatabaseID)
        return false;
    const char* mine = nativePath();
    const char* theirs = file->nativePath();
    size_t n = std::strlen(mine);
    // Two empty paths do not count as the same place, hence n > 0.
    return n > 0 && n == std::strlen(theirs) && std::memcmp(mine, theirs, n) == 0;
}

void COdbFileLocation::createFile(uint32_t) {
    const char* path = nativePath();
    if (fileExists() && !gOdbFileCalls.DeleteFileA(path))
        RaiseFile("File delete failed!");
    // The file is opened with no sharing and closed at once; the only aim is to leave an empty
    // file behind.
    HANDLE h = gOdbFileCalls.CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS,
                                         FILE_FLAG_RANDOM_ACCESS);
    if (h == INVALID_HANDLE_VALUE)
        RaiseFile("File create failed!");
    if (!gOdbFileCalls.CloseHandle(h))
        RaiseFile("File close failed!");
}

bool COdbFileLocation::fileExists() {
    const char* path = nativePath();
    bool exists = *path != 0 && gOdbFileCalls.GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
    // A missing file is an ordinary answer here, so the error its lookup may have left is cleared.
    // This also wipes an error noted before the call.
    gOdbLastError = 0;
    return exists;
}

COdbBlockStream* COdbFileLocation::newStream(COdbDatabase* database) {
    return new COdbWin32Stream(database);
}

void COdbFileLocation::deleteFile() {
    // A file that does not exist is an error here; createFile avoids that by asking fileExists
    // first.
    if (!gOdbFileCalls.DeleteFileA(nativePath()))
        RaiseFile("File delete failed!");
}

#include "rdb_state.h"

#include "odb_class_iterator.h"
#include "odb_database.h"
#include "odb_error.h"
#include "rdb_icon_class.h"
#include "rdb_res_item.h"
#include "rdb_string_index.h"

#include <cstring>
#include <memory>
#include <set>

namespace {

HINSTANCE gInstance = nullptr;
COdbDatabase* gDatabase = nullptr;
bool gDamaged = false;
bool gClassesRegistered = false;
RdbTarget gTarget;
std::unique_ptr<RdbStringIndex> gStrings;     // made at open, freed at close
std::set<RdbLookupRecord*>* gLocks = nullptr; // made on first lock, never freed while in use

// Smallest file that can hold a database header.
constexpr LONGLONG kMinimumDatabaseSize = 256;

// Closes without committing and deletes; nothing raises out.
void discard(COdbDatabase* db) {
    try {
        db->close(true);
    } catch (...) {
    }
    delete db;
}

void readTarget(COdbDatabase* db) {
    std::unique_ptr<COdbIterator> it(db->newIterator(kVeloTargetClass, nullptr, false, true));
    COdbPersist* first = it->currentObject();
    if (auto* target = dynamic_cast<CVeloTargetInfo*>(first))
        gTarget = {target->fValues[0], target->fValues[1], 2};
}

} // namespace

void rdbSetInstance(HINSTANCE instance) {
    gInstance = instance;
}

HINSTANCE rdbInstance() {
    return gInstance;
}

bool rdbIsOpen() {
    return gDatabase != nullptr;
}

RdbTarget rdbTarget() {
    return gTarget;
}

RdbStringIndex* rdbStringIndex() {
    return gStrings.get();
}

COdbDatabase* rdbDatabase() {
    return gDatabase;
}

bool rdbDamaged() {
    return gDamaged;
}

int rdbOpen(const char* path) {
    if (gDatabase != nullptr || path == nullptr)
        return 0;
    size_t length = 0;
    while (length < 256 && path[length] != '\0')
        ++length;
    if (length >= 256)
        return 0;
    // Read-only probe: a missing or short file is refused without being touched.
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &attributes) ||
        (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    LONGLONG size = (LONGLONG(attributes.nFileSizeHigh) << 32) | LONGLONG(attributes.nFileSizeLow);
    if (size < kMinimumDatabaseSize)
        return 0;
    COdbDatabase* db = nullptr;
    try {
        if (!gClassesRegistered) {
            RdbRegisterRecordClasses();
            gClassesRegistered = true;
        }
        db = new COdbDatabase();
        char name[256] = {};
        std::memcpy(name, path, length);
        db->setFileName(name);
        // Resource databases hold no transient classes: a class entry that reads as transient
        // is damage, and dropping its indexes at open would lose the resources at close.
        db->fReleaseVisit = 0;
        // The library only reads the file: lost space at close is a damaged free list.
        db->fLostSpaceIsDamage = true;
        COdbDatabase::setCurrentDatabase(db);
        if (!db->exists() || db->open(kOdbAccessReadWrite, false) != 0) {
            discard(db);
            return 0;
        }
        readTarget(db);
    } catch (...) {
        // A file that cannot be opened or whose class index is damaged leaves the library
        // Closed, the file untouched.
        if (db != nullptr)
            discard(db);
        return 0;
    }
    gDatabase = db;
    gDamaged = false;
    // Without an index strings are still answered, only more slowly.
    gStrings.reset(new (std::nothrow) RdbStringIndex);
    return rdbRegisterIconClass();
}

void rdbClose() {
    if (gDatabase == nullptr)
        return;
    rdbUnregisterIconClass();
    // Outstanding locks let go of their objects while the database is still there.
    if (gLocks != nullptr)
        for (RdbLookupRecord* record : *gLocks)
            record->release();
    gStrings.reset();
    COdbDatabase* db = gDatabase;
    bool damaged = gDamaged;
    gDatabase = nullptr;
    gDamaged = false;
    if (!damaged) {
        try {
            db->commit(true, 1, nullptr);
        } catch (...) {
            damaged = true;
        }
    }
    try {
        db->close(damaged);
    } catch (...) {
    }
    delete db;
}

bool rdbLookup(RdbLookupRecord& record, uint32_t classId, uint32_t id) {
    record.release();
    if (gDatabase == nullptr || id == 0)
        return false;
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, gDatabase);
    return RdbLookup(record, gDatabase, int32_t(classId), id);
}

void rdbAdoptLock(RdbLookupRecord* record) {
    if (gLocks == nullptr)
        gLocks = new std::set<RdbLookupRecord*>();
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, gDatabase);
    record->pin();
    gLocks->insert(record);
}

void rdbUnlock(void* handle) {
    auto* record = static_cast<RdbLookupRecord*>(handle);
    if (handle == nullptr || gLocks == nullptr || gLocks->erase(record) == 0)
        return;
    OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, gDatabase);
    delete record;
}

void rdbNoteCaughtError() {
    try {
        throw;
    } catch (const OdbError& error) {
        if (gDatabase != nullptr && error.code() != kOdbErrNoMemory)
            gDamaged = true;
    } catch (...) {
    }
}

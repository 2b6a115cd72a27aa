// The library's process-wide state and its database branch.
//
// States: Closed (no database) and Open. While Closed every database-branch lookup answers
// "missing" without touching any database. Once an export has caught a kit error other than
// out-of-memory for the open database, that database counts as damaged: RDBClose then closes
// it without committing, so a damaged file is never rewritten.
//
// Lock records handed out by RDBLock are tracked: RDBClose empties those still outstanding
// (their bytes go with the database), and RDBUnlock frees only records it handed out.
//
// Threads: the host's user-interface thread only.
#ifndef RDB_STATE_H
#define RDB_STATE_H

#include <windows.h>

#include "rdb_lookup.h"

#include <cstdint>

class COdbDatabase;
class RdbStringIndex;

void rdbSetInstance(HINSTANCE instance);
HINSTANCE rdbInstance();
bool rdbIsOpen();
RdbTarget rdbTarget();
// The open database, or null.
COdbDatabase* rdbDatabase();
// True after a kit error other than 12 was caught for the open database.
bool rdbDamaged();

// RDBOpen / RDBClose work: 1 opened, 0 refused or failed (a failed open leaves the library
// Closed; a failed icon class registration answers 0 with the database open). Nothing
// raises out of these.
int rdbOpen(const char* path);
void rdbClose();

// The open database's string answers; null while Closed (or when it could not be made).
RdbStringIndex* rdbStringIndex();

// Looks up (classId, id) in the open database and fills the record. False when no database
// is open, for id 0, or when the resource is missing. Kit errors pass.
bool rdbLookup(RdbLookupRecord& record, uint32_t classId, uint32_t id);

// RDBLock / RDBUnlock work: pins the record's bytes and takes it into the lock list (the
// caller owns it until rdbUnlock); rdbUnlock frees a record of the list and ignores any other
// pointer.
void rdbAdoptLock(RdbLookupRecord* record);
void rdbUnlock(void* handle);

// Called only inside a catch block of an export: notes a kit error other than 12 against the
// open database.
void rdbNoteCaughtError();

#endif

// The library's process-wide state and its database branch.
//
// States: Closed (no database) and Open. While Closed every database-branch lookup answers
// "missing" without touching any database. Threads: the host's user-interface thread only.
#ifndef RDB_STATE_H
#define RDB_STATE_H

#include <windows.h>

#include <cstdint>
#include <span>
#include <stdexcept>

struct RdbTarget {
    uint32_t t1 = 0, t2 = 0, t3 = 0;
};

// Raised by database-branch steps that are not built yet; the exports turn it into their
// failure value like any other error, so nothing reports success it did not achieve.
class RdbNotBuiltError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Handle that RDBLock hands out: the lookup's bytes stay valid until it is released.
struct RdbLookupRecord {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    RdbTarget target;
};

void rdbSetInstance(HINSTANCE instance);
HINSTANCE rdbInstance();
bool rdbIsOpen();
RdbTarget rdbTarget();

// RDBOpen / RDBClose work: 1 opened, 0 refused (see velores.h). May raise.
int rdbOpen(const char* path);
void rdbClose();

// Looks up (classId, id) in the open database and fills the record. False when no database
// is open, for id 0, or when the resource is missing. May raise.
bool rdbLookup(RdbLookupRecord& record, uint32_t classId, uint32_t id);
void rdbRelease(RdbLookupRecord& record);

#endif

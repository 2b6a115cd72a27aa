#include "rdb_state.h"

#include "rdb_icon_class.h"

namespace {

HINSTANCE gInstance = nullptr;
bool gOpen = false; // stays false until the database branch can open files
RdbTarget gTarget;

// Smallest file that can hold a database header.
constexpr LONGLONG kMinimumDatabaseSize = 256;

} // namespace

void rdbSetInstance(HINSTANCE instance) {
    gInstance = instance;
}

HINSTANCE rdbInstance() {
    return gInstance;
}

bool rdbIsOpen() {
    return gOpen;
}

RdbTarget rdbTarget() {
    return gTarget;
}

int rdbOpen(const char* path) {
    if (gOpen || !path) {
        return 0;
    }
    size_t length = 0;
    while (length < 256 && path[length] != '\0') {
        ++length;
    }
    if (length >= 256) {
        return 0;
    }
    // Read-only probe: a missing or short file is refused without being touched.
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &attributes) ||
        (attributes.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return 0;
    }
    LONGLONG size = (LONGLONG(attributes.nFileSizeHigh) << 32) | LONGLONG(attributes.nFileSizeLow);
    if (size < kMinimumDatabaseSize) {
        return 0;
    }
    // TODO(resdb-open): open with the kit (mayCreate clear), read the class 29 target record
    // through a class iterator, then register the icon class. Needs the kit's class index and
    // iteration.
    throw RdbNotBuiltError("opening a resource database needs the class index and iteration");
}

void rdbClose() {
    if (!gOpen) {
        return;
    }
    rdbUnregisterIconClass();
    // TODO(resdb-close): commit with compaction (skipped after a damaged read), close, delete.
    throw RdbNotBuiltError("closing a resource database needs the kit's commit");
}

bool rdbLookup(RdbLookupRecord& record, uint32_t classId, uint32_t id) {
    rdbRelease(record);
    if (!gOpen || id == 0) {
        return false;
    }
    (void)classId;
    // TODO(resdb-lookup): find (classId, id), take the item's own bytes (flags bit 0) or
    // Choose over its rule list by Score and load the rule's class 27 data object.
    throw RdbNotBuiltError("database lookups need the item and rule record classes");
}

void rdbRelease(RdbLookupRecord& record) {
    record.data = nullptr;
    record.size = 0;
}

// Writes a checked description into a new resource database through the object database
// kit's own write path: create, the target record, the items (each given its resource id with
// setID before it is added), their rules and the rules' data objects, then commit and close.
//
// Requires: the description came from parseDescription (ids unique per kind, none 0, every
// item with data or rules). The kit's classes are registered here.
// Errors: an RdbWriteError naming the description line being written (0 for the file as a
// whole) with the kit's code and detail. A failed write may leave a partial file (and its
// journal) at path: the caller writes to a temporary name and removes it.
// One thread; uses the kit's process-wide current database while it runs.
#ifndef RDB_DB_WRITER_H
#define RDB_DB_WRITER_H

#include "rdb_description.h"

#include <cstdint>
#include <stdexcept>
#include <string>

class RdbWriteError : public std::runtime_error {
public:
    RdbWriteError(int line, int32_t code, const std::string& message)
        : std::runtime_error(message), fLine(line), fCode(code) {}
    int line() const { return fLine; }
    int32_t code() const { return fCode; }

private:
    int fLine;
    int32_t fCode;
};

// "'~cps'" for a code of four printable characters, else the decimal number.
std::string rdbErrorCodeText(int32_t code);

void rdbWriteDatabase(const RdbDescription& description, const std::string& path);

#endif

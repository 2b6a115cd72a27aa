// One client database: records of up to 65535 bytes under 32-bit ids and a counter of global
// ids, kept in memory and in an append-only file beside the client.
//
// File: "KZDB" and a 32-bit version 1, then entries {u8 type, u32 key, u16 length, length
// bytes, u32 check}, little-endian, the check an FNV-1a hash of the entry before it. Type 1 is
// a record (the last one of an id holds), type 2 the highest global id handed out (key; no
// bytes), type 3 the deletion of the record of that id (no bytes). Reading stops at the first entry
// that is cut or fails its check: the entries before it are kept, the rest is logged and cut off,
// so later entries follow good ones.
//
// Lookups go through a RecordTable, which keeps small records inline in its buckets, so a
// lookup of one reads one cache line of the table whatever the record count.
// Threads: the user-interface thread only.
#pragma once

#include "record_table.h"

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kezcore {

class RecordStore {
public:
    RecordStore() = default;
    ~RecordStore();
    RecordStore(const RecordStore&) = delete;
    RecordStore& operator=(const RecordStore&) = delete;

    // Opens (or creates) the file and reads its entries; false when it cannot be opened or
    // created. name is used in log lines.
    bool Open(const std::string& path, const std::string& name);
    void Close();
    bool IsOpen() const { return file_ != INVALID_HANDLE_VALUE; }

    // The record's bytes and length, or null when it is missing (length is then left alone).
    // Valid until the next Put, Remove or Close.
    const uint8_t* Find(uint32_t id, uint16_t* length) const { return table_.Find(id, length); }
    // Stores the record in memory and appends it to the file; false when the file write fails
    // (the record is then not stored). Raises std::bad_alloc when memory is refused; neither the
    // table nor the file then holds the new record.
    bool Put(uint32_t id, const uint8_t* data, uint16_t length);
    // Removes the record and appends its deletion; true when it existed and the deletion was
    // written (a missing record answers false and writes nothing).
    bool Remove(uint32_t id);
    // The ids of every record, ascending.
    std::vector<uint32_t> Ids() const;
    // A fresh non-zero global id, never handed out before by this file; 0 when the file
    // cannot be written.
    uint32_t NewGlobalId();

    size_t Count() const { return table_.Count(); }
    bool CheckInvariants() const { return table_.CheckInvariants(); }

private:
    // Writes one entry at the end of the file; start, when given, receives where it begins.
    bool Append(uint8_t type, uint32_t key, const uint8_t* data, uint16_t length,
                LARGE_INTEGER* start = nullptr);
    void Load(const std::vector<uint8_t>& bytes);

    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::string name_;
    RecordTable table_;
    uint32_t lastGlobalId_ = 0;
};

namespace detail {
// Database 1 while it is open (owned by the table of databases), else null: the look-ups' path
// to it takes no call.
inline RecordStore* openFirstDatabase = nullptr;
RecordStore* FindClientDatabase(int handle);
} // namespace detail

// The client database of a handle, or null for one that is not open. Handle 1 is database 1,
// opened on first use in the client directory (or where DatabaseInit says); handles from 2 on
// are numbered databases opened by OpenClientDatabase.
inline RecordStore* ClientDatabase(int handle) {
    RecordStore* first = detail::openFirstDatabase;
    return handle == 1 && first != nullptr ? first : detail::FindClientDatabase(handle);
}
// Opens the numbered database kept in fileName (a bare file name in the databases' folder),
// creating the file only when create is set; a database already open under that number answers
// its handle again. Answers a handle >= 2, or 0 (bad name, missing file, no room for handles).
int OpenClientDatabase(uint32_t number, const char* fileName, bool create);
// Closes a handle of OpenClientDatabase; false for handle 1 or one not open.
bool CloseClientDatabase(int handle);
// True when the numbered database is open or its file exists.
bool ClientDatabaseExists(uint32_t number, const char* fileName);
// Where the databases live; closes the open ones (tests use it to restart).
void SetDatabaseDirectory(const std::string& directory);
void CloseDatabases();

} // namespace kezcore

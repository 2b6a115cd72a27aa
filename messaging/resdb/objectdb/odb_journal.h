// The commit journal that keeps a database file whole when the process ends inside a commit.
//
// While a journal is open no byte of the database file changes: writes and length changes are
// appended to "<database path>.jnl" (opened without sharing), and reads see the journaled bytes
// through an in-memory index of ranges. Records wait in memory and reach the journal's file in
// large writes. finish() writes them with a trailer (new length, record count, CRC-32), syncs,
// writes the journaled ranges onto the database file, sets its length, syncs and deletes the
// journal. Replaying is idempotent, so a replay cut short is simply done again by the next
// open (recover).
//
// The journal knows its database: its head keeps the file's length and its first bytes (the
// database header, at most 256 bytes) with their CRC-32 as they were when the commit began.
// Recovery replays a journal only onto a file whose header still holds those bytes, or the
// bytes the journal gives them (a replay that was cut short), never grows the file beyond the
// journal's own records, and otherwise refuses the open and leaves both files alone. The replay
// writes the header bytes last, in one call, so until then the file is recognised by its old
// header.
//
// File layout (big-endian): "ODBJ", version 2, base length, header length H, CRC-32 of the
// header bytes, the H header bytes; records of kind (1 write, 2 length), position, count, then
// count bytes for a write; trailer "JEND", new length, record count, CRC-32 of every byte before
// the CRC. A journal of version 1 (no head) is refused at open, neither replayed nor deleted.
//
// Writes that follow one another in the file, directly or over a few bytes that read as zeros,
// are appended to one record (with those zeros), so a commit that lays its records out in order
// journals few records and few extents.
//
// Invariants: extents are disjoint, ordered, non-empty and lie below fLength; fLowWater <= the
// base length; fAppend = fWrittenTo + the waiting bytes; an open last write's head waits in
// memory and its extent is whole.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class OdbJournal {
public:
    // Makes a new journal beside dbPath (replacing a left-behind one) for the database file open
    // as dbHandle, whose length is baseLength; its head takes the file's first bytes. Failures
    // raise the file errors and leave no journal.
    OdbJournal(const std::string& dbPath, void* dbHandle, uint32_t baseLength);
    // Closes the journal's handle; the file stays unless finish or discard removed it.
    ~OdbJournal();
    OdbJournal(const OdbJournal&) = delete;
    OdbJournal& operator=(const OdbJournal&) = delete;

    // Appends a write of n bytes at position.
    void write(uint32_t position, const void* data, uint32_t n);
    // Appends a length change.
    void setLength(uint32_t length);
    // Reads n bytes at position as the database file will hold them after the journal; a range
    // past the journaled length raises "File read failed!".
    void read(void* dbHandle, uint32_t position, void* out, uint32_t n);
    uint32_t length() const { return fLength; }
    // Whether the n bytes at position read as zeros: past the file's old bytes (and every length
    // set since) and covered by no write.
    bool readsZeros(uint32_t position, uint32_t n) const;
    // Trailer and sync (once: the journal is then sealed), replay onto dbHandle, length, sync
    // (once: the journal is then applied), delete. Failures raise; a sealed journal is complete
    // and is applied again by the next finish or by the next open, never appended to. When only
    // the delete failed, the next finish tries the delete alone.
    void finish(void* dbHandle);
    bool sealed() const { return fSealed; }
    // The database file holds the journal's bytes; only the journal's file may be left.
    bool applied() const { return fApplied; }
    // Closes the handle and leaves the file for the next open to apply (a sealed journal).
    void leave();
    // Closes and deletes the journal; the database file keeps its old bytes.
    void discard();
    // Checks the invariants above.
    bool check() const;

    // What an open does first: a complete journal of this database is replayed and deleted
    // (answers 1), an incomplete one is deleted (2), none answers 0. A sealed journal that does
    // not belong to the file ("Journal of another file!") or whose records do not agree
    // ("Journal damaged!"), a journal of another version ("Journal of another version!") and,
    // with readOnly, any complete journal ("Journal not yet applied!") raise "~cps" and leave
    // both files as they are; with readOnly an incomplete journal is left alone.
    static int32_t recover(const std::string& dbPath, bool readOnly);
    static std::string pathFor(const std::string& dbPath) { return dbPath + ".jnl"; }

private:
    struct Extent {
        uint32_t end;
        uint32_t journalOffset;
    };

    // Adds bytes to the journal: kept in memory, written when enough wait or at the seal.
    void append(const void* data, uint32_t n);
    // Checks that n more bytes keep the journal within 4 GB and reserves them in memory, so
    // the appends that follow cannot fail.
    void makeRoom(uint64_t n);
    // Adds bytes to the waiting ones without writing any; after makeRoom.
    void appendWaiting(const void* data, uint32_t n);
    void writePending();
    // Appends a write that starts at, or a few zero bytes after, the end of the last write
    // record (still waiting, no length change since) to that record; false when it cannot.
    bool joinLastWrite(uint32_t position, const void* data, uint32_t n);
    // n bytes of the journal at offset, from the file or from the waiting bytes.
    void readJournal(uint32_t offset, void* out, uint32_t n);
    // Writes the journal's result onto the database file (the journaled ranges, those a few
    // bytes apart together with the final bytes between them, the header region last), sets
    // its length and syncs.
    void apply(void* dbHandle);
    void noteExtent(uint32_t position, uint32_t n, uint32_t journalOffset);
    void clipExtents(uint32_t length);

    std::string fPath;
    void* fHandle = nullptr;       // the journal file
    uint32_t fAppend = 0;          // the journal's size, with the bytes still waiting
    uint32_t fWrittenTo = 0;       // bytes of the journal in its file
    std::vector<uint8_t> fPending; // appended bytes not yet written
    uint32_t fRecordCount = 0;
    uint32_t fCrc = 0; // of the bytes written to the journal's file
    // The last record, when it is a write whose head still waits in memory.
    struct LastWrite {
        bool open = false;
        uint32_t headAt = 0; // journal offset of its head
        uint32_t start = 0;  // the file range it writes
        uint32_t end = 0;
        uint32_t count = 0;
    };
    LastWrite fLastWrite;
    uint32_t fBaseLength = 0; // length of the database file when the journal began
    uint32_t fLowWater = 0;   // lowest length set since; bytes from here on not journaled are 0
    uint32_t fLength = 0;     // length the file will have
    std::vector<uint8_t> fHeadBytes;     // the file's first bytes when the journal began
    uint32_t fRecordsAt = 0;             // journal offset of the first record
    bool fSealed = false;                // the trailer is written and synced
    bool fApplied = false;               // the replay onto the database file is complete and synced
    std::map<uint32_t, Extent> fExtents; // start -> journaled bytes
};

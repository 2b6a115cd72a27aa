// The commit journal that keeps a database file whole when the process ends inside a commit.
//
// While a journal is open no byte of the database file changes: writes and length changes are
// appended to "<database path>.jnl" (opened without sharing), and reads see the journaled bytes
// through an in-memory index of ranges. finish() appends a trailer (new length, record count,
// CRC-32), syncs, replays the records onto the database file in order, sets its length, syncs and
// deletes the journal. Replaying is idempotent, so a replay cut short is simply done again by
// the next open (recover).
//
// File layout (big-endian): "ODBJ", version 1; records of kind (1 write, 2 length), position,
// count, then count bytes for a write; trailer "JEND", new length, record count, CRC-32 of every
// byte before the CRC.
//
// Invariants: extents are disjoint, ordered, non-empty and lie below fLength; fLowWater <= the
// base length; fAppend is the journal's size.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class OdbJournal {
public:
    // Makes a new journal beside dbPath (replacing a left-behind one) for a database file whose
    // length is baseLength. Failures raise the file errors.
    OdbJournal(const std::string& dbPath, uint32_t baseLength);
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
    // Trailer and sync (once: the journal is then sealed), replay onto dbHandle, length, sync,
    // delete. Failures raise; a sealed journal is complete and is applied again by the next
    // finish or by the next open, never appended to.
    void finish(void* dbHandle);
    bool sealed() const { return fSealed; }
    // Closes the handle and leaves the file for the next open to apply (a sealed journal).
    void leave();
    // Closes and deletes the journal; the database file keeps its old bytes.
    void discard();
    // Checks the invariants above.
    bool check() const;

    // What an open does first: a journal with a valid trailer is replayed and deleted (answers
    // 1), any other journal is deleted (2), none answers 0. With readOnly a valid journal raises
    // "~cps" and an invalid one is left alone.
    static int32_t recover(const std::string& dbPath, bool readOnly);
    static std::string pathFor(const std::string& dbPath) { return dbPath + ".jnl"; }

private:
    struct Extent {
        uint32_t end;
        uint32_t journalOffset;
    };

    void append(const void* data, uint32_t n);
    void noteExtent(uint32_t position, uint32_t n, uint32_t journalOffset);
    void clipExtents(uint32_t length);

    std::string fPath;
    void* fHandle = nullptr; // the journal file
    uint32_t fAppend = 0;
    uint32_t fRecordCount = 0;
    uint32_t fCrc = 0;
    uint32_t fBaseLength = 0; // length of the database file when the journal began
    uint32_t fLowWater = 0;   // lowest length set since; bytes from here on not journaled are 0
    uint32_t fLength = 0;     // length the file will have
    bool fSealed = false;     // the trailer is written and synced
    std::map<uint32_t, Extent> fExtents; // start -> journaled bytes
};

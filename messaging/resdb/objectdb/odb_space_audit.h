// The space check of a compacting commit. A compacting commit moves records into the blocks
// that the free-space list names and writes every live record (it commits with force), so each
// record of the file passes through it. While the audit is active, every record written claims
// its block and every release withdraws the claim at that mark; before the header is written,
// no two claimed blocks, and no claimed block and free entry, may share a byte; with the
// database's fLostSpaceIsDamage, each free block that the commit found must also have been
// followed by a record, another free block or the end. A free entry that overlaps a live record
// (or, so asked, that lost bytes no record holds) fails the check: the commit raises "~cps"
// before its journal is sealed, so the file keeps its bytes.
//
// One thread; the audit belongs to one database and ignores records of any other.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class COdbDatabase;

class OdbSpaceAudit {
public:
    explicit OdbSpaceAudit(COdbDatabase* database) : fDatabase(database) {}
    OdbSpaceAudit(const OdbSpaceAudit&) = delete;
    OdbSpaceAudit& operator=(const OdbSpaceAudit&) = delete;

    // Takes the free blocks and the length as the commit found them.
    void begin();
    // A record that the commit writes stood at mark when the commit found it.
    void noteOrigin(uint32_t mark);
    // The record at mark occupies length bytes (rounded up to 8); replaces a claim at that mark
    // of the same length. A block that shares bytes with another claim is noted for verify.
    void claim(uint32_t mark, uint32_t length);
    // The block at mark was released.
    void release(uint32_t mark);
    // "" when (with fLostSpaceIsDamage) every free block the commit found was followed by a
    // record, another free block or the end, and the header, the claimed blocks and the free-space
    // list's entries (with releases still queued) share no byte; else what is wrong.
    std::string verify();
    COdbDatabase* database() const { return fDatabase; }

private:
    // The free-space list's entries and the releases still queued.
    std::vector<std::pair<uint32_t, uint32_t>> freeBlocks();

    COdbDatabase* fDatabase;
    std::vector<std::pair<uint32_t, uint32_t>> fFreeAtStart;
    uint32_t fLengthAtStart = 0;
    std::set<uint32_t> fOrigins; // marks of the records written, where the commit found them
    std::map<uint32_t, uint32_t> fClaims; // mark -> rounded length
    bool fOverlap = false;                // a claim met another record's block
};

// The audit of the compacting commit that is running, or null.
extern OdbSpaceAudit* gOdbSpaceAudit;

// Claims and releases for the running audit, when it belongs to the current database.
void OdbClaimSpace(uint32_t mark, uint32_t length);
void OdbNoteOrigin(uint32_t mark);
void OdbReleaseClaim(uint32_t mark);

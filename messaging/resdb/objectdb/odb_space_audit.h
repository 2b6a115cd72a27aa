// The space check of a compacting commit. A compacting commit moves records into the blocks
// that the free-space list names and writes every live record (it commits with force), so each
// record of the file passes through it. While the audit is active, every record written claims
// its block and every release withdraws the claim at that mark; before the header is written,
// no two claimed blocks, and no claimed block and free entry, may share a byte. A free entry
// that overlaps a live record fails the check: the commit raises "~cps" before its journal is
// sealed, so the file keeps its bytes.
//
// One thread; the audit belongs to one database and ignores records of any other.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class COdbDatabase;

class OdbSpaceAudit {
public:
    explicit OdbSpaceAudit(COdbDatabase* database) : fDatabase(database) {}
    OdbSpaceAudit(const OdbSpaceAudit&) = delete;
    OdbSpaceAudit& operator=(const OdbSpaceAudit&) = delete;

    // The record at mark occupies length bytes (rounded up to 8); replaces a claim at that mark.
    void claim(uint32_t mark, uint32_t length);
    // The block at mark was released.
    void release(uint32_t mark);
    // "" when the header, the claimed blocks and the free-space list's entries (with releases
    // still queued) share no byte; else where they do.
    std::string verify();
    COdbDatabase* database() const { return fDatabase; }

private:
    COdbDatabase* fDatabase;
    std::map<uint32_t, uint32_t> fClaims; // mark -> rounded length
};

// The audit of the compacting commit that is running, or null.
extern OdbSpaceAudit* gOdbSpaceAudit;

// Claims and releases for the running audit, when it belongs to the current database.
void OdbClaimSpace(uint32_t mark, uint32_t length);
void OdbReleaseClaim(uint32_t mark);

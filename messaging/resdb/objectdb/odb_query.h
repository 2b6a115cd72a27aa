// COdbQuery (class -9): a stored query: a selection criterion (a select), whether it reaches
// into subclasses, the database its members come from, and up to four result trees (tree
// parts). Nothing in this system fills the trees; they carry whatever the record holds.
//
// Record after the persistent base: tree count (2) | deep (1) | >=0x501: source location ID |
// the trees in use, each a tree part's stored form | the select's stored form, or "null".
//
// Invariants: fTreeCount <= 4; the query deletes fSelect exactly when fOwnsSelect is set;
// every tree's owner is this query. One thread.
#pragma once

#include "odb_part.h"

constexpr int32_t kOdbQueryClass = -9;
constexpr int32_t kOdbQueryTrees = 4;

class COdbQuery : public COdbPersist {
public:
    COdbQuery(int32_t memberClass = 1, bool deep = true, COdbSelectBase* select = nullptr,
              bool ownsSelect = true);
    // Deletes an owned select; the trees let go of their roots.
    ~COdbQuery() override;

    int32_t classID() const override { return kOdbQueryClass; }
    uint32_t recordLength(const COdbFormat* format) const override;
    bool commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) override;
    // Raises "~cps" for a tree count above 4; a select of an unknown type raises "notf".
    void readRecord(COdbTypedStream& stream, OdbTag tag) override;
    void writeRecord(COdbTypedStream& stream, OdbTag tag) override;
    intptr_t apply(ApplyFunction fn, intptr_t a, intptr_t b, intptr_t c) override;
    void dropChild(COdbPersist* child) override;
    bool replaceChild(COdbPersist* oldRoot, COdbPersist* newRoot) override;
    void allocateRecord() override;
    void freeRecord() override;
    bool revert() override;
    // Copies the trees and a clone of other's select, which the copy owns: the two queries
    // never share a select.
    void copyFrom(COdbPersist& other) override;
    uint32_t resizeRecord(const COdbFormat* oldFormat, const COdbFormat* newFormat) override;
    bool isPurgeable(uint32_t needed) override;
    bool purge(uint32_t& needed) override;

    // Empties the trees in use and takes select (owned when owns).
    void setSelect(COdbSelectBase* select, bool owns);
    // The members' database: this query's own unless a source location names another open one.
    COdbDatabase* sourceDatabase();
    // Null or the query's own database: no source location. Another database: its location as
    // stored in the query's own database (the equal one already there, else a stored copy). A
    // query not yet in a database keeps no source.
    void setSourceDatabase(COdbDatabase* database);

    uint32_t fDeep;
    uint32_t fOwnsSelect = 1;
    uint16_t fTreeCount = 0;
    COdbSelectBase* fSelect = nullptr;
    ObjectRef fSource;
    COdbPart fTrees[kOdbQueryTrees];

private:
    void clearTrees();
    // Restores the source's stored form when its database is open here; otherwise keeps it.
    void normaliseSource();
};

COdbPersist* OdbMakeQuery();
// A copy of a select of the kit's kinds (members and inner selects copied too); null for null.
// Raises "notf" for a kind it does not know.
COdbSelectBase* OdbCloneSelect(const COdbSelectBase* select);

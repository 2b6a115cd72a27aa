// COdbIterator: walks the entries of one B-tree in key order or in reverse, leaf by leaf,
// optionally filtered or steered by a select, and hands out the entries' objects. Every
// iterator stands in the leaf it is on (a counted reference, linked into the leaf's
// fIterators), so tree changes carry it: moveEntries re-attaches iterators with their entries
// and deleteEntry settles the iterators standing on an entry before removing it.
//
// An ordered walk (fScanAll clear, a select whose relations follow the key order) starts with
// one search and steps over entries that lie before the select's range in the step's
// direction (an equal key the mask excludes, a run of them); it ends at the first entry beyond
// the range. Any other walk tests every entry.
//
// Invariants: an iterator is in fNode's list exactly while fNode is set; fStepState is 3
// exactly when fNode is null (after construction with a node). One thread.
#pragma once

#include "odb_node.h"

class COdbDatabase;

class COdbIterator {
public:
    // Stands at entry 0 of node (descending to a leaf); with start, restart()s.
    COdbIterator(COdbDatabase* database, COdbNode* node, COdbSelectBase* select, bool forward,
                 intptr_t ignored, bool start);
    // Leaves the node.
    virtual ~COdbIterator();
    COdbIterator(const COdbIterator&) = delete;
    COdbIterator& operator=(const COdbIterator&) = delete;

    virtual OdbTag kind() const { return OdbFourCC("iter"); }
    virtual COdbSelectBase* currentSelect() { return fSelect; }
    virtual int32_t iteratedClass() { return 0; }
    virtual int32_t indexClass() { return 0; }
    virtual COdbSelectBase* replaceSelect(COdbSelectBase* select) { return fSelect = select; }
    // Inserts object right after the current entry; answers a new root or null.
    virtual COdbNode* insertAfter(COdbPersist* object);
    virtual int32_t nextClass(bool) { return 0; }
    virtual COdbPersist* currentObject();
    virtual intptr_t applyToMatches(COdbNode::EntryVisitor visitor, intptr_t arg);
    virtual bool skipMatches(int32_t n);
    bool hasCurrent() { return currentEntry() != nullptr; }
    virtual COdbPersist* next();
    virtual COdbPersist* previous();
    // Removes the current entry; answers a new root or null.
    virtual COdbNode* removeCurrent();
    virtual void restart();
    virtual void rootChanged(COdbNode*, COdbNode*) {}
    // Moves to the next accepted entry in key order (dir > 0 ascending); answers whether it
    // stands on one.
    virtual bool stepToMatch(int32_t dir);
    // Moves n entries in key order ignoring the select; answers what could not be moved. A
    // move that runs off the tree stands on its first (last) entry with fStepState 1 or 2 and
    // answers the steps beyond that entry.
    virtual int32_t move(int32_t n);

    // Whether the select steers the walk: fScanAll is clear and the select's relations order
    // the entries (ordered walks end at the first entry beyond the range in the step's
    // direction; entries before the range are stepped over).
    bool steered();
    void attach(COdbNode* node, int32_t index);
    void step(int32_t dir);
    void settle(bool forward);
    // Stands on entry index of leaf where an ordered search found the select's range (status
    // as searchStart answers it) and settles on the first match in the iteration direction;
    // when the search found the range outside the tree, stands past the end (fStepState 1).
    void place(COdbNode* leaf, int32_t index, int32_t status);
    COdbNode* searchStart(COdbNode* root, int32_t& index, int32_t& status);
    void* currentEntry();
    void* nextEntry();
    void* previousEntry();
    // Moves off the current entry before it is removed; answers true when it cannot (the entry
    // is the only one of the tree).
    bool settleForRemoval();

    uint32_t fForward;
    uint32_t fScanAll = 1;
    uint32_t fMatched = 0;
    uint16_t fStepState = 0;
    uint16_t fEntryIndex = 0;
    uint32_t fIteratorNo;
    COdbSelectBase* fSelect; // not owned
    COdbDatabase* fHomeDatabase;
    COdbDatabase* fSearchDatabase = nullptr;
    COdbNode* fNode = nullptr; // counted
    COdbIterator* fNextInNode = nullptr;
    COdbIterator* fPrevInNode = nullptr;

private:
    // One step of nextEntry (pendingState 2) or previousEntry (1) in direction dir.
    void* stepEntry(int32_t dir, uint16_t pendingState);
};

// The temporary iterator that deleteEntry places on the entry being removed.
class COdbNodeIterator : public COdbIterator {
public:
    COdbNodeIterator(COdbDatabase* database, COdbNode* node, int32_t index);
    ~COdbNodeIterator() override = default;
};

// Whether a select's relations follow the key order, so that a search finds its range and the
// first entry beyond the range ends an ordered walk. False for no select, and for a select whose
// steering members have a mask with a hole (below and above, not equal) or are reversed.
bool OdbSelectSteers(COdbSelectBase* select);
// Re-attaches the iterators of source standing on entries from..from+n-1 to dest at to + k.
void OdbMoveIterators(COdbNode* source, int32_t from, COdbNode* dest, int32_t to, int32_t n);
// Detaches every iterator of node (each ends with no node and state 3).
void OdbDetachIterators(COdbNode* node);

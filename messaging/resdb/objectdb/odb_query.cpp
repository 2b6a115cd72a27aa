/*
 * Keeps a selection criterion, up to four result trees and a reference to the database the members
 * come from, and carries them through storing, loading, copying and purging. Overrides such as
 * commit, purge and revert work through the first fTreeCount trees and then hand over to
 * COdbPersist. The select is freed on replacement only when fOwnsSelect is set, and the source is
 * an object ID plus an optional counted pointer. The record layout is spelled out in recordLength,
 * writeRecord and readRecord, so a change to one needs the same change in the others.
 */
#include "odb_query.h"

#include "odb_database.h"
#include "odb_format.h"
#include "odb_location.h"
#include "odb_select.h"
#include "odb_typed_stream.h"

namespace {

constexpr OdbTag kIDTag = OdbFourCC("ID  ");
constexpr OdbTag kSelectTag = OdbFourCC("NIky");

// Without a format the query is treated as belonging to a new database, so the layout choices
// below still have a version to test.
uint32_t Version(const COdbFormat* format) {
    return format != nullptr ? format->fFormatVersion : kOdbNewDatabaseVersion;
}

void CopyBase(const COdbSelectBase& from, COdbSelectBase& to) {
    to.fTag = from.fTag;
    to.fMask = from.fMask;
    to.fFlags = from.fFlags;
}

} // namespace

// Finds the kind by trying casts in turn, builds a fresh select from that kind's own fields, and
// recurses for inner selects and list members. The caller owns the result.
COdbSelectBase* OdbCloneSelect(const COdbSelectBase* select) {
    if (select == nullptr)
        return nullptr;
    COdbSelectBase* copy = nullptr;
    // COdbIDSelect derives from COdbLongSelect, so it has to be tested first; otherwise an ID
    // select would be copied as a plain long select and stored under another type tag.
    if (auto* s = dynamic_cast<const COdbIDSelect*>(select)) {
        copy = new COdbIDSelect(uint32_t(s->fValue));
    } else if (auto* s = dynamic_cast<const COdbLongSelect*>(select)) {
        copy = new COdbLongSelect(s->fTag, s->fValue);
    } else if (auto* s = dynamic_cast<const COdbULongSelect*>(select)) {
        copy = new COdbULongSelect(s->fTag, s->fValue);
    } else if (auto* s = dynamic_cast<const COdbClassSelect*>(select)) {
        copy = new COdbClassSelect(s->fWantedClass, s->fSubclasses);
    } else if (auto* s = dynamic_cast<const COdbObjectSelect*>(select)) {
        copy = new COdbObjectSelect(s->fObject);
    } else if (auto* s = dynamic_cast<const COdbReverseSelect*>(select)) {
        auto* reverse = new COdbReverseSelect();
        try {
            reverse->setInner(OdbCloneSelect(s->fInner));
        } catch (...) {
            // Deleting the half-built copy is enough here: it owns whatever inner select it has
            // already taken.
            delete reverse;
            throw;
        }
        copy = reverse;
    } else if (auto* s = dynamic_cast<const COdbListSelect*>(select)) {
        COdbListSelect* list = nullptr;
        if (auto* a = dynamic_cast<const COdbAndSelect*>(s)) {
            auto* c = new COdbAndSelect();
            // The lead count is particular to the and list, so it is copied here and not in
            // CopyBase.
            c->fLeadCount = a->fLeadCount;
            list = c;
        } else {
            list = new COdbOrSelect();
        }
        try {
            for (int32_t k = 0; k < s->fMemberCount; ++k)
                list->insertMember(OdbCloneSelect(s->fMembers[k]));
        } catch (...) {
            // The list's destructor frees the members cloned so far.
            delete list;
            throw;
        }
        copy = list;
    } else {
        RaiseOdbError(kOdbErrNotFound, "select kind without a copy");
    }
    // Runs last because constructors and setInner set some of these fields themselves; the
    // original's tag, mask and flags must win.
    CopyBase(*select, *copy);
    return copy;
}

COdbPersist* OdbMakeQuery() {
    return new COdbQuery(1, true, nullptr, true);
}

COdbQuery::COdbQuery(int32_t memberClass, bool deep, COdbSelectBase* select, bool ownsSelect)
    : fDeep(deep ? 1 : 0), fTrees{{this, kOdbIDListClass, kOdbTagNull, memberClass, false, false},
                                  {this, kOdbIDListClass, kOdbTagNull, memberClass, false, false},
                                  {this, kOdbIDListClass, kOdbTagNull, memberClass, false, false},
                                  {this, kOdbIDListClass, kOdbTagNull, memberClass, false, false}} {
    // The fields still hold their defaults at this point: no trees in use and a null select, so
    // setSelect has nothing to free and simply takes the new one.
    fSource.fOwner = this;
    setSelect(select, ownsSelect);
}

COdbQuery::~COdbQuery() {
    if (fOwnsSelect)
        delete fSelect;
    fSelect = nullptr;
    COdbPersist* source = fSource.fPointer;
    // The pointer is cleared before the release, so the query never refers to a source whose
    // reference it has given up.
    fSource.fPointer = nullptr;
    if (source != nullptr)
        source->release();
}

void COdbQuery::clearTrees() {
    for (int32_t t = fTreeCount - 1; t >= 0; --t)
        fTrees[t].clearTree();
}

void COdbQuery::setSelect(COdbSelectBase* select, bool owns) {
    clearTrees();
    // Passing the select already held must not delete it; such a call only changes the ownership
    // flag, empties the trees and marks the query dirty.
    if (select != fSelect) {
        if (fOwnsSelect)
            delete fSelect;
        fSelect = select;
    }
    fOwnsSelect = owns ? 1 : 0;
    setDirty(2);
}

COdbDatabase* COdbQuery::sourceDatabase() {
    COdbDatabase* own = database();
    if (!fSource.isSet())
        return own;
    // Only databases this process opened are reached; a missing location counts as none.
    COdbDatabase* db = OdbLocationDatabase(fSource.resolve());
    return db != nullptr ? db : own;
}

void COdbQuery::setSourceDatabase(COdbDatabase* database) {
    COdbDatabase* own = this->database();
    COdbLocation* location = nullptr;
    if (database != nullptr && database != own && own != nullptr)
        if (COdbContainerLocation* theirs = database->getLocation()) {
            // The guard makes the query's own database current while the location is stored there.
            OdbCurrentDatabaseGuard current(gOdbCurrentDatabase, own);
            location = theirs->storeLocation(own);
        }
    bool had = fSource.isSet();
    uint32_t oldID = fSource.fObjectID;
    // The old source is dropped completely, pointer and ID, before the new one is assigned. With
    // no location to store, the query is left without a source.
    fSource.release();
    fSource.fObjectID = 0;
    if (location != nullptr) {
        fSource.assign(location);
        location->release(); // the source holds its own reference
    }
    // Marks the query dirty if there was a source, if there is one now, or if a leftover ID was
    // cleared; going from no source to no source changes nothing.
    if (had || location != nullptr || oldID != fSource.fObjectID)
        setDirty(2);
}

void COdbQuery::normaliseSource() {
    if (!fSource.isSet())
        return;
    // Only a source that reaches a database open here is rewritten; the stored ID of one that
    // does not is kept, so the source comes back once that database is open again.
    if (COdbDatabase* db = OdbLocationDatabase(fSource.resolve()))
        setSourceDatabase(db);
}

uint32_t COdbQuery::recordLength(const COdbFormat* format) const {
    // Room is counted for all four trees, whatever fTreeCount is, so the length does not change as
    // trees come into use. A missing select still takes 4 bytes, for the null tag written in its
    // place.
    uint32_t length = COdbPersist::recordLength(format) +
                      kOdbQueryTrees * fTrees[0].treeLength(format) + 5 +
                      (fSelect ? fSelect->storedSize() : 4);
    // The source ID exists only from version 0x501 on; writeRecord and readRecord make the same
    // test. Its width comes from the format, or is 4 without one.
    if (Version(format) >= 0x501)
        length += format ? format->fIDSize : 4;
    return length;
}

bool COdbQuery::commit(COdbTypedStream& stream, bool force, bool relocate, bool deep) {
    bool any = false;
    // Each tree in use is committed even after an earlier one has reported work; the flag only
    // gathers the results.
    for (int32_t t = 0; t < fTreeCount; ++t)
        if (fTrees[t].commitTree(stream, force, relocate, deep))
            any = true;
    if (COdbPersist::commit(stream, force, relocate, deep))
        any = true;
    return any;
}

void COdbQuery::writeRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbPersist::writeRecord(stream, tag);
    uint32_t v = Version(stream.writeFormat());
    stream.writeShort(fTreeCount, OdbFourCC("NNcn"));
    stream.writeBoolean(fDeep != 0, OdbFourCC("deep"));
    if (v >= 0x501) {
        // Refreshed first, because fObjectID is what gets written on the next line.
        fSource.refresh();
        stream.writeID(fSource.fObjectID, kIDTag);
    }
    for (int32_t t = 0; t < fTreeCount; ++t)
        fTrees[t].writeTree(stream);
    // A missing select is stored as a null tag under the select's own tag, which readRecord
    // recognises by peeking.
    if (fSelect == nullptr)
        stream.writeLong(kOdbTagNull, kSelectTag);
    else
        fSelect->writeTo(stream, kSelectTag);
}

void COdbQuery::readRecord(COdbTypedStream& stream, OdbTag tag) {
    COdbPersist::readRecord(stream, tag);
    uint32_t v = Version(stream.readFormat());
    uint16_t count = stream.readShort(OdbFourCC("NNcn"));
    // Checked before the count is used as an index, since fTrees has exactly four slots.
    if (count > kOdbQueryTrees)
        RaiseOdbError(kOdbErrCorrupt, "query tree count above 4");
    bool deep = stream.readBoolean(OdbFourCC("deep"));
    uint32_t sourceID = v >= 0x501 ? stream.readID(kIDTag) : 0;
    // The trees are emptied under the old count, before that count is reset.
    clearTrees();
    fTreeCount = 0;
    for (int32_t t = 0; t < count; ++t) {
        fTrees[t].readTree(stream);
        // The count rises only after a tree has been read whole, so an error part way leaves just
        // the completed trees in use.
        fTreeCount = uint16_t(t + 1);
    }
    COdbSelectBase* select = nullptr;
    // Peeking leaves the element in place; the null tag must still be consumed by readLong so that
    // the stream moves past it.
    if (stream.peekElementTag() == kOdbTagNull)
        stream.readLong(kSelectTag);
    else
        select = stream.readSelect(kSelectTag);
    // The old select goes only once the new one has been read, so a select of an unknown kind
    // raises while fSelect is still valid.
    if (fOwnsSelect)
        delete fSelect;
    fSelect = select;
    fOwnsSelect = 1;
    fDeep = deep ? 1 : 0;
    COdbPersist* source = fSource.fPointer;
    fSource.fPointer = nullptr;
    if (source != nullptr)
        source->release();
    // Only the ID is kept; no source object is loaded here.
    fSource.fObjectID = sourceID;
}

// The first nonzero result stops the walk and is returned; the base part is visited only when the
// trees all answer 0.
intptr_t COdbQuery::apply(ApplyFunction fn, intptr_t a, intptr_t b, intptr_t c) {
    for (int32_t t = 0; t < fTreeCount; ++t)
        if (intptr_t r = fTrees[t].applyToTree(fn, a, b, c))
            return r;
    return COdbPersist::apply(fn, a, b, c);
}

void COdbQuery::dropChild(COdbPersist* child) {
    // Covers all four slots, including those beyond fTreeCount, so no root pointer to the
    // departing child remains.
    for (COdbPart& tree : fTrees)
        if (child != nullptr && tree.fRoot == child)
            tree.fRoot = nullptr;
    COdbPersist::dropChild(child);
}

// Stops at the first tree that accepts the replacement.
bool COdbQuery::replaceChild(COdbPersist* oldRoot, COdbPersist* newRoot) {
    for (int32_t t = 0; t < fTreeCount; ++t)
        if (fTrees[t].replaceChild(oldRoot, newRoot))
            return true;
    return false;
}

// The base record is allocated first, then the source is restored, then the trees; freeRecord
// releases the trees before the base.
void COdbQuery::allocateRecord() {
    COdbPersist::allocateRecord();
    normaliseSource();
    for (int32_t t = 0; t < fTreeCount; ++t)
        fTrees[t].allocateTree();
}

void COdbQuery::freeRecord() {
    normaliseSource();
    for (int32_t t = 0; t < fTreeCount; ++t)
        fTrees[t].freeTree();
    COdbPersist::freeRecord();
}

// Forgets the source and reverts the trees in use before the base. The select, fDeep and
// fTreeCount are left as they are here.
bool COdbQuery::revert() {
    COdbPersist* source = fSource.fPointer;
    fSource.fPointer = nullptr;
    if (source != nullptr)
        source->release();
    fSource.fObjectID = 0;
    for (int32_t t = 0; t < fTreeCount; ++t)
        fTrees[t].revertTree();
    return COdbPersist::revert();
}

void COdbQuery::copyFrom(COdbPersist& other) {
    COdbPersist::copyFrom(other);
    auto* query = dynamic_cast<COdbQuery*>(&other);
    if (query == nullptr)
        return;
    // Cloned before the trees and the old select are touched: a kind that cannot be copied raises
    // while they are still intact.
    COdbSelectBase* select = OdbCloneSelect(query->fSelect);
    // Must come before fTreeCount is overwritten, because clearTrees goes by the old count.
    clearTrees();
    fTreeCount = query->fTreeCount;
    fDeep = query->fDeep;
    fSource.refresh();
    query->fSource.refresh();
    // When both queries name the same nonzero ID, the source already held is kept with its
    // pointer. Otherwise the pointer is dropped and only the ID is taken over.
    if (query->fSource.fObjectID != fSource.fObjectID || fSource.fObjectID == 0) {
        COdbPersist* source = fSource.fPointer;
        fSource.fPointer = nullptr;
        if (source != nullptr)
            source->release();
        fSource.fObjectID = query->fSource.fObjectID;
    }
    for (int32_t t = 0; t < fTreeCount; ++t)
        fTrees[t].copyTree(query->fTrees[t]);
    if (fOwnsSelect)
        delete fSelect;
    fSelect = select;
    fOwnsSelect = 1;
    setDirty(2);
}

// The trees are resized for their effect; the returned value is the base's alone.
uint32_t COdbQuery::resizeRecord(const COdbFormat* oldFormat, const COdbFormat* newFormat) {
    for (int32_t t = 0; t < fTreeCount; ++t)
        fTrees[t].resizeTree(oldFormat, newFormat);
    return COdbPersist::resizeRecord(oldFormat, newFormat);
}

// A single tree root in memory is enough to keep the query from being purgeable.
bool COdbQuery::isPurgeable(uint32_t needed) {
    bool all = true;
    for (int32_t t = 0; t < fTreeCount; ++t)
        if (fTrees[t].fRoot != nullptr)
            all = false;
    return all && COdbPersist::isPurgeable(needed);
}

// Stops at the first tree that cannot be purged and leaves the base alone; trees purged before it
// stay purged.
bool COdbQuery::purge(uint32_t& needed) {
    for (int32_t t = 0; t < fTreeCount; ++t)
        if (!fTrees[t].purgeTree(needed))
            return false;
    return COdbPersist::purge(needed);
}

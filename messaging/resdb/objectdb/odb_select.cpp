/*
 * Tests objects or node entries against criteria and reports the outcome as a small code: 2 for a
 * match, 1 for below, 4 for above, 0 for no match and no direction. Value and object selects
 * compare and pass the relation through OdbApplySelectMask; reverse and list selects combine the
 * answers of selects they own. Each match returns its verdict and also sets out, which for lists
 * can differ from the verdict. Stored forms are written by writeTo, measured by storedSize and
 * read back by readFrom, so the three have to agree.
 */
#include "odb_select.h"

#include "odb_memory.h"
#include "odb_meta_class.h"
#include "odb_node.h"
#include "odb_persist.h"
#include "odb_typed_stream.h"

#include <functional>
#include <new>

// The mask holds the wanted relations as bits: 1 below, 2 equal, 4 above. A wanted relation gives
// 2. Otherwise, if equal is wanted, the relation itself is the direction: mask 3 with relation 4
// gives 4. If equal is not wanted, the answer follows the mask: mask 1 (below only) with relation
// 2 gives 4, and mask 4 with relation 2 gives 1.
int32_t OdbApplySelectMask(uint32_t mask, int32_t relation) {
    if (mask & uint32_t(relation))
        return 2;
    if (mask & 2)
        return relation;
    return (mask & 1) ? 4 : 1;
}

// Writes nothing by default; kinds with a stored form override it, and class and object selects
// override it to raise.
void COdbSelectBase::writeTo(COdbTypedStream&, OdbTag) const {}

bool OdbSelectFetchValue(COdbPersist* target, int32_t index, OdbTag tag, OdbTag type, void* out) {
    if (target == nullptr)
        return false;
    // An index of 0 or more means target is a node and the field belongs to one of its entries.
    // The cast is unchecked, so callers must pass a COdbNode with such an index.
    if (index >= 0)
        return static_cast<COdbNode*>(target)->getEntryField(index, tag, type, out);
    return target->getField(tag, type, out);
}

COdbPersist* OdbSelectTestedObject(COdbPersist* target, int32_t index) {
    // A negative index means the target itself is tested, and a null target is handed back as
    // null.
    if (target == nullptr || index < 0)
        return target;
    return static_cast<COdbNode*>(target)->entryObject(index);
}

namespace {

// Compares in the type's own order, so the bits 0xFFFFFFFF are below 1 as a signed value and above
// it as an unsigned one. Entry 5 against wanted 9 gives 1.
template <class T> int32_t Compare(T entry, T wanted) {
    return entry == wanted ? 2 : (entry < wanted ? 1 : 4);
}

// Value selects share their stored form; only the type tag and the value's width differ.
void WriteValueSelect(COdbTypedStream& stream, OdbTag typeTag, const COdbSelectBase& select,
                      uint32_t value, bool asID) {
    stream.writeSelectHeader(typeTag, &select, kOdbTagNull);
    // Mask 7 accepts every relation, so the value would decide nothing and is left out, as with
    // match-all. The storedSize methods make the same test: 15 bytes without the value, 19 with
    // it.
    if (!(select.matchAll() || select.fMask == 7)) {
        if (asID)
            stream.writeID(value, OdbFourCC("obj2"));
        else
            stream.writeLong(value, OdbFourCC("obj2"));
    }
    stream.endList();
}

uint32_t ReadValueSelect(COdbTypedStream& stream, COdbSelectBase& select) {
    bool all = stream.readBoolean(OdbFourCC("mach"));
    select.setMatchAll(all);
    // With the match-all flag set no value follows in the stream, so none may be read.
    return all ? 0 : stream.readLong(OdbFourCC("obj2"));
}

} // namespace

// --- value selects ---------------------------------------------------------------------------

uint32_t COdbLongSelect::storedSize() const {
    return (matchAll() || fMask == 7) ? 15 : 19;
}

void COdbLongSelect::readFrom(COdbTypedStream& stream, OdbTag tag, uint32_t mask, OdbTag field) {
    // The base takes the header parts that were already read; the flag and the value are what
    // remains in the stream.
    COdbSelectBase::readFrom(stream, tag, mask, field);
    fValue = int32_t(ReadValueSelect(stream, *this));
}

void COdbLongSelect::writeTo(COdbTypedStream& stream, OdbTag) const {
    // Asking the virtual method lets COdbIDSelect share this code and still be stored under its
    // own tag, with the value written as an ID.
    OdbTag type = storedTypeTag();
    WriteValueSelect(stream, type, *this, uint32_t(fValue), type == OdbFourCC("ID  "));
}

int32_t COdbLongSelect::match(COdbPersist* target, int32_t index, int32_t& out) {
    // Match-all stands for relation 2 and skips the field fetch, so it also works on a target
    // without the field.
    int32_t relation = 2;
    if (!matchAll()) {
        int32_t value = 0;
        if (!OdbSelectFetchValue(target, index, fTag, kOdbTypeLong, &value)) {
            out = 0; // no value: no match and no direction
            return 0;
        }
        relation = Compare(value, fValue);
    }
    // With fValue 10 and mask 3, an entry of 7 has relation 1 and matches (2), while an entry of
    // 12 has relation 4 and gives 4.
    out = OdbApplySelectMask(fMask, relation);
    return out;
}

uint32_t COdbULongSelect::storedSize() const {
    return (matchAll() || fMask == 7) ? 15 : 19;
}

void COdbULongSelect::readFrom(COdbTypedStream& stream, OdbTag tag, uint32_t mask, OdbTag field) {
    COdbSelectBase::readFrom(stream, tag, mask, field);
    fValue = ReadValueSelect(stream, *this);
}

void COdbULongSelect::writeTo(COdbTypedStream& stream, OdbTag) const {
    WriteValueSelect(stream, OdbFourCC("ul~g"), *this, fValue, false);
}

// Works like the long select, but fetches and compares the value as unsigned. A missing field
// again gives 0 with no direction.
int32_t COdbULongSelect::match(COdbPersist* target, int32_t index, int32_t& out) {
    int32_t relation = 2;
    if (!matchAll()) {
        uint32_t value = 0;
        if (!OdbSelectFetchValue(target, index, fTag, kOdbTypeULong, &value)) {
            out = 0;
            return 0;
        }
        relation = Compare(value, fValue);
    }
    out = OdbApplySelectMask(fMask, relation);
    return out;
}

// --- the ID select and its preallocated instance ---------------------------------------------

namespace {
// Raw storage, aligned for any ordinary type; the constructor runs in it each time it is handed
// out.
alignas(std::max_align_t) unsigned char gPreallocatedIDSelect[sizeof(COdbIDSelect)];
bool gPreallocatedBusy = false;
} // namespace

COdbIDSelect::COdbIDSelect(uint32_t id) : COdbLongSelect(OdbFourCC("ID  "), int32_t(id)) {
    // ID 0 is made to match everything instead of being compared with entries.
    if (id == 0)
        setMatchAll(true);
}

void* COdbSelectBase::operator new(size_t size) {
    if (void* block = OdbCachedAllocate(size))
        return block;
    // Throwing here means a new expression never goes on to construct in a null block.
    throw std::bad_alloc();
}

// The destructor is virtual, so size is that of the actual derived select and equals the size
// asked for at allocation.
void COdbSelectBase::operator delete(void* pointer, size_t size) {
    OdbCachedFree(pointer, size);
}

void* COdbIDSelect::operator new(size_t size) {
    // The size test keeps a larger derived class out of a buffer that fits only COdbIDSelect.
    // While the buffer is taken, further ID selects use the ordinary allocation.
    if (!gPreallocatedBusy && size == sizeof(COdbIDSelect)) {
        gPreallocatedBusy = true;
        return gPreallocatedIDSelect;
    }
    return COdbSelectBase::operator new(size);
}

void COdbIDSelect::operator delete(void* pointer, size_t size) {
    // The static buffer must never reach OdbCachedFree; clearing the flag makes it available
    // again.
    if (pointer == gPreallocatedIDSelect) {
        gPreallocatedBusy = false;
        return;
    }
    COdbSelectBase::operator delete(pointer, size);
}

bool COdbIDSelect::isPreallocated(const void* pointer) {
    return pointer == gPreallocatedIDSelect;
}

// --- reverse ---------------------------------------------------------------------------------

COdbReverseSelect::~COdbReverseSelect() {
    delete fInner;
}

void COdbReverseSelect::setInner(COdbSelectBase* inner) {
    // Setting the same inner select again does not delete it; it only copies its fields once more.
    if (inner != fInner)
        delete fInner;
    fInner = inner;
    if (inner != nullptr) {
        // These are copies made at this moment: a later change to the inner select's mask or flags
        // is not seen here until setInner is called again. A null inner leaves the old values
        // standing.
        setMatchAll(inner->matchAll());
        fMask = inner->fMask;
        fTag = inner->fTag;
    }
}

uint32_t COdbReverseSelect::storedSize() const {
    return 14 + (fInner ? fInner->storedSize() : 0);
}

void COdbReverseSelect::readFrom(COdbTypedStream& stream, OdbTag tag, uint32_t mask, OdbTag field) {
    COdbSelectBase::readFrom(stream, tag, mask, field);
    // setInner replaces the mask and tag just set by the base with those of the inner select.
    setInner(stream.readSelect(OdbFourCC("obj2")));
}

void COdbReverseSelect::writeTo(COdbTypedStream& stream, OdbTag) const {
    // Raised before the first write, so no partial form reaches the stream.
    if (fInner == nullptr)
        RaiseOdbError(kOdbErrNotFound);
    // The constant is written and not fTag, because setInner has overwritten fTag with the inner
    // select's tag.
    stream.writeLongTriple(kOdbSelectReverse, kOdbTagNull);
    stream.beginList(kOdbTagNull);
    fInner->writeTo(stream, OdbFourCC("obj2"));
    stream.endList();
}

namespace {
// Exchanges below and above; 2 (match) and 0 (no direction) stay as they are.
int32_t Swap14(int32_t code) {
    return code == 1 ? 4 : (code == 4 ? 1 : code);
}
} // namespace

int32_t COdbReverseSelect::match(COdbPersist* target, int32_t index, int32_t& out) {
    if (fInner == nullptr) {
        out = 0;
        return 0;
    }
    int32_t inner = 0;
    // Both answers have to be swapped, as they can differ when the inner select is a list. An
    // inner result of 1 comes out as 4, so a caller sees the opposite order.
    int32_t result = fInner->match(target, index, inner);
    out = Swap14(inner);
    return Swap14(result);
}

OdbTag COdbReverseSelect::keyTag() const {
    return fInner ? fInner->keyTag() : fTag;
}

// --- lists -----------------------------------------------------------------------------------

COdbListSelect::COdbListSelect(COdbSelectBase* first) {
    // Reordering is on by default; readFrom replaces it with the stored setting.
    fFlags |= kOdbSelectReorder;
    if (first != nullptr)
        insertMember(first);
}

COdbListSelect::~COdbListSelect() {
    for (int32_t i = 0; i < fMemberCount; ++i)
        delete fMembers[i];
}

// The list owns member from the call on, even when it refuses it, so the caller must not delete it
// afterwards. Null is ignored.
void COdbListSelect::insertMember(COdbSelectBase* member, int32_t position) {
    if (member == nullptr)
        return;
    if (fMemberCount >= kOdbMaxListMembers) {
        delete member;
        RaiseOdbError(kOdbErrCorrupt);
    }
    if (position < 0 || position >= fMemberCount)
        position = fMemberCount;
    // Shifts from the end so that nothing is overwritten: inserting at 1 into three members moves
    // slot 2 to 3, then slot 1 to 2.
    for (int32_t i = fMemberCount; i > position; --i)
        fMembers[i] = fMembers[i - 1];
    fMembers[position] = member;
    ++fMemberCount;
}

// Ownership passes to the caller. A position outside the list takes the last member, and an empty
// list gives null.
COdbSelectBase* COdbListSelect::removeMember(int32_t position) {
    if (fMemberCount == 0)
        return nullptr;
    if (position < 0 || position >= fMemberCount)
        position = fMemberCount - 1;
    COdbSelectBase* member = fMembers[position];
    for (int32_t i = position; i + 1 < fMemberCount; ++i)
        fMembers[i] = fMembers[i + 1];
    --fMemberCount;
    // The vacated slot is cleared so it does not keep a pointer to a select the list no longer
    // owns.
    fMembers[fMemberCount] = nullptr;
    return member;
}

void COdbListSelect::exchangeMembers(int32_t a, int32_t b) {
    if (a < 0 || b < 0 || a >= fMemberCount || b >= fMemberCount)
        return;
    COdbSelectBase* t = fMembers[a];
    fMembers[a] = fMembers[b];
    fMembers[b] = t;
}

uint32_t COdbListSelect::storedSize() const {
    uint32_t size = 15;
    for (int32_t i = 0; i < fMemberCount; ++i)
        size += fMembers[i]->storedSize();
    return size;
}

void COdbListSelect::readFrom(COdbTypedStream& stream, OdbTag tag, uint32_t mask, OdbTag field) {
    COdbSelectBase::readFrom(stream, tag, mask, field);
    int32_t count = stream.getListCount();
    // Checked before any member is read, so a bad count raises without building selects.
    if (count < 0 || count > kOdbMaxListMembers)
        RaiseOdbError(kOdbErrCorrupt);
    for (int32_t i = 0; i < count; ++i)
        insertMember(stream.readSelect(kOdbTagNull));
    bool reorder = stream.readBoolean(OdbFourCC("opti"));
    fFlags = reorder ? (fFlags | kOdbSelectReorder) : (fFlags & ~kOdbSelectReorder);
}

void COdbListSelect::writeTo(COdbTypedStream& stream, OdbTag) const {
    stream.writeLongTriple(fTag, kOdbTagNull);
    stream.beginList(kOdbTagNull);
    for (int32_t i = 0; i < fMemberCount; ++i)
        fMembers[i]->writeTo(stream, kOdbTagNull);
    stream.endList();
    // The flag follows the closed member list, which is why readFrom reads it after its loop.
    stream.writeBoolean((fFlags & kOdbSelectReorder) != 0, OdbFourCC("opti"));
}

// Goes down through first members, so nested lists give their innermost lead; an empty list
// answers itself.
COdbSelectBase* COdbListSelect::leadSelect() {
    return fMemberCount > 0 ? fMembers[0]->leadSelect() : this;
}

COdbOrSelect::COdbOrSelect(COdbSelectBase* first) : COdbListSelect(first) {
    // Set after the base constructor has run; writeTo stores this tag as the list's type.
    fTag = kOdbSelectOr;
}

// Members are tried in order until one gives 2. out keeps the first member's result, while the
// return value uses the last one tried: with mask 2, results 1 then 4 set out to 1 and return 4.
// An empty list starts from relation 0.
int32_t COdbOrSelect::match(COdbPersist* target, int32_t index, int32_t& out) {
    int32_t relation = 0;
    out = 0;
    for (int32_t i = 0; i < fMemberCount; ++i) {
        int32_t scratch = 0;
        relation = fMembers[i]->match(target, index, scratch);
        if (i == 0)
            out = relation;
        if (relation == 2)
            break;
    }
    return OdbApplySelectMask(fMask, relation);
}

COdbAndSelect::COdbAndSelect(COdbSelectBase* first) : COdbListSelect(first) {
    fTag = kOdbSelectAnd;
}

// Stops at the first member that does not give 2. out follows only the leading members: with one
// lead and mask 2, results 2 then 4 leave out at 2 and return 4; with two leads both are 4. An
// empty list starts from relation 2.
int32_t COdbAndSelect::match(COdbPersist* target, int32_t index, int32_t& out) {
    int32_t relation = 2;
    out = 2;
    int32_t leads = fLeadCount == 0 ? 1 : fLeadCount;
    for (int32_t i = 0; i < fMemberCount; ++i) {
        int32_t scratch = 0;
        relation = fMembers[i]->match(target, index, scratch);
        if (i < leads)
            out = relation;
        if (relation != 2)
            break;
    }
    return OdbApplySelectMask(fMask, relation);
}

// --- class and object selects ----------------------------------------------------------------

COdbClassSelect::COdbClassSelect(int32_t wantedClass, uint32_t subclasses)
    : fWantedClass(wantedClass), fSubclasses(subclasses) {
    fTag = kOdbSelectClass;
}

void COdbClassSelect::writeTo(COdbTypedStream&, OdbTag) const {
    RaiseOdbError(kOdbErrNotFound);
}

// Answers only 2 or 0, since classes have no order to give a direction, and fMask is not
// consulted. A null object does not match unless match-all is set.
int32_t COdbClassSelect::match(COdbPersist* target, int32_t index, int32_t& out) {
    int32_t result = 0;
    if (matchAll()) {
        result = 2;
    } else if (COdbPersist* object = OdbSelectTestedObject(target, index)) {
        int32_t id = object->classID();
        if (id == fWantedClass) {
            result = 2;
        } else if (fSubclasses != 0) {
            // The metaclass is looked up only when the exact class test has failed; an
            // unregistered class simply does not match.
            COdbMetaClass* meta = COdbMetaClass::lookup(id);
            if (meta != nullptr && meta->isKindOf(fWantedClass))
                result = 2;
        }
    }
    out = result;
    return result;
}

COdbObjectSelect::COdbObjectSelect(COdbPersist* object) : fObject(object) {
    fTag = kOdbSelectObject;
}

void COdbObjectSelect::writeTo(COdbTypedStream&, OdbTag) const {
    RaiseOdbError(kOdbErrNotFound);
}

int32_t COdbObjectSelect::match(COdbPersist* target, int32_t index, int32_t& out) {
    int32_t relation = 2;
    if (!matchAll()) {
        COdbPersist* object = OdbSelectTestedObject(target, index);
        if (object != fObject)
            relation = std::less<const void*>()(object, fObject) ? 1 : 4;
    }
    out = OdbApplySelectMask(fMask, relation);
    return out;
}

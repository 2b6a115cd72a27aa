/*
 * Gives a stream a buffered view of the file and encodes values, strings, marks, lists and selects
 * on top of it. All values go through readBytes and writeBytes, which work on one pool block at a
 * time; switching between reading and writing flushes first. fMark is the logical file position
 * and has to move in step with the block's cursor, which setMark and flush see to. Pending bytes
 * reach the file when the block overflows, when a seek leaves it or on flush. The pool can take a
 * block away between calls, so the block fields may turn null.
 */
#include "odb_block_stream.h"

#include "odb_byte_order.h"
#include "odb_database.h"
#include "odb_extended.h"
#include "odb_format.h"
#include "odb_location.h"
#include "odb_memory.h"
#include "odb_persist.h"
#include "odb_select_base.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// While this is null, readSelect finds no type and raises kOdbErrNotFound.
OdbSelectFactoryLookup gOdbSelectFactoryLookup = nullptr;

COdbBlockStream::COdbBlockStream(COdbDatabase* database) {
    if (database != nullptr) {
        fFileCode = database->getFileCode();
        fFileType = database->getFileType();
        fLength = database->getLength();
        fPhysicalEnd = fLength;
    }
}

// Bytes pending in the write block are released without being written, so close or flush has to
// come first.
COdbBlockStream::~COdbBlockStream() {
    OdbBlockPool::release(fReadBlock);
    OdbBlockPool::release(fWriteBlock);
    fReadBlock = fWriteBlock = nullptr;
    if (fLocation != nullptr) {
        fLocation->forgetDatabase();
        fLocation->release();
        fLocation = nullptr;
    }
}

uint32_t COdbBlockStream::getFileType() {
    return fLocation != nullptr ? fLocation->fTypeCode : fFileType;
}

void COdbBlockStream::setFileType(uint32_t type) {
    fFileType = type;
    if (fLocation != nullptr)
        fLocation->fTypeCode = type;
}

// fLength is the logical length; fPhysicalEnd, which limits the read windows, follows it just on
// commit.
void COdbBlockStream::setLength(uint32_t length, bool commit) {
    fLength = length;
    if (commit) {
        fPhysicalEnd = length;
        dropReadBlock(); // a kept window may hold bytes past the new end
    }
}

void COdbBlockStream::close() {
    if (isOpen())
        flush(false);
}

// Called by the pool when it takes a block back. It clears the pointer alone, as the pool does the
// release.
void COdbBlockStream::loseBlock(OdbBlockBuffer* block) {
    if (fReadBlock == block)
        fReadBlock = nullptr;
    if (fWriteBlock == block)
        fWriteBlock = nullptr;
}

void COdbBlockStream::attachLocation(COdbFileLocation* location) {
    // The clone is made before the old location is released, so passing the stream's own location
    // works. The stream owns the clone; null detaches.
    COdbFileLocation* clone =
        location ? static_cast<COdbFileLocation*>(location->clone()) : nullptr;
    if (fLocation != nullptr) {
        fLocation->forgetDatabase();
        fLocation->release();
    }
    fLocation = clone;
    if (clone != nullptr)
        clone->noteOpenDatabase();
}

// --- blocks -------------------------------------------------------------------------------

void COdbBlockStream::dropReadBlock() {
    OdbBlockPool::release(fReadBlock);
    fReadBlock = nullptr;
}

void COdbBlockStream::dropWriteBlockAfterWrite() {
    OdbBlockPool::release(fWriteBlock);
    fWriteBlock = nullptr;
}

OdbBlockBuffer* COdbBlockStream::getReadBlock(bool create) {
    if (fReadBlock != nullptr || !create)
        return fReadBlock;
    // flush can move fMark forward to the highest byte written, so the mark is saved and put back
    // around it.
    uint32_t mark = fMark;
    if (fWriteBlock != nullptr)
        flush(false);
    OdbBlockBuffer* block = OdbBlockPool::acquire(this, true);
    fMark = mark;
    // A cursor at the block's end means that there is nothing to take from it yet.
    block->cursor = kOdbBlockSize;
    fReadBlock = block;
    return block;
}

OdbBlockBuffer* COdbBlockStream::getWriteBlock(bool create) {
    if (fWriteBlock != nullptr || !create)
        return fWriteBlock;
    uint32_t mark = fMark;
    if (fReadBlock != nullptr)
        flush(false);
    OdbBlockBuffer* block = OdbBlockPool::acquire(this, false);
    fMark = mark;
    block->cursor = 0;
    block->highWater = 0;
    // Ties data offset 0 to the mark; the bytes that follow are written to the file from there.
    block->filePosition = mark;
    fWriteBlock = block;
    return block;
}

void COdbBlockStream::fillReadBlock(uint32_t position, uint32_t n) {
    setMark(position);
    // Records lie side by side: a window still held from an earlier fill serves the records
    // after the one it was read for, so a run of them costs one file read per window.
    if (holdsWindowAtMark())
        return;
    OdbBlockBuffer* block = getReadBlock(true);
    // The default window ends on a multiple of 1024: position 5000 gives 4096 - 904 = 3192 bytes,
    // up to 8192. It is at least 3073 bytes long unless the file ends earlier.
    if (n == 0)
        n = kOdbBlockSize - position % 1024;
    if (n > uint32_t(kOdbBlockSize))
        n = kOdbBlockSize;
    if (uint64_t(position) + n >= fPhysicalEnd)
        n = position < fPhysicalEnd ? fPhysicalEnd - position : 0;
    // The bytes are placed against the end of the block. With 1000 bytes left in the file, cursor
    // and start are both 3096. A full window would give start 0, which marks a write block, so it
    // gets -1.
    block->cursor = kOdbBlockSize - int32_t(n);
    block->start = n == uint32_t(kOdbBlockSize) ? -1 : kOdbBlockSize - int32_t(n);
    block->filePosition = position;
    block->count = 0;
    if (n > 0) {
        try {
            readRaw(block->data + block->cursor, n);
        } catch (...) {
            // A half-filled block must not stay behind, as later reads would take its bytes for
            // file contents.
            dropReadBlock();
            throw;
        }
    }
    block->count = int32_t(n);
}

// A block fresh from the pool has count 0 and filePosition 0. An empty fill at a nonzero position
// still counts as a window.
bool COdbBlockStream::isWindow(const OdbBlockBuffer* block) {
    return block->count > 0 || block->filePosition != 0;
}

bool COdbBlockStream::holdsWindowAtMark() const {
    return fReadBlock != nullptr && fReadBlock->count > 0 && fReadBlock->cursor < kOdbBlockSize;
}

void COdbBlockStream::prepareRead(COdbPersist* object) {
    fillReadBlock(object->fMark, 0);
}

void COdbBlockStream::seekToObject(COdbPersist* object) {
    setMark(object->fMark);
}

// Takes what the window holds, then refills or goes to the file. With 100 bytes left, a read of
// 300 copies 100, fills a new window at the mark and copies 200 from it.
void COdbBlockStream::readBytes(void* destination, uint32_t n, OdbTag) {
    if (n == 0)
        return;
    auto* out = static_cast<uint8_t*>(destination);
    OdbBlockBuffer* block = getReadBlock(true);
    if (!isWindow(block)) {
        // No window: the bytes come straight from the file.
        try {
            readRaw(out, n);
        } catch (...) {
            dropReadBlock();
            throw;
        }
        fMark += n;
        dropReadBlock();
        return;
    }
    if (block->cursor < kOdbBlockSize) {
        uint32_t take = std::min<uint32_t>(n, uint32_t(kOdbBlockSize - block->cursor));
        std::memcpy(out, block->data + block->cursor, take);
        block->cursor += int32_t(take);
        fMark += take;
        out += take;
        n -= take;
        if (n == 0)
            return; // a spent window stays, so the next read knows it is reading on
    }
    // The window is spent and the read goes on past it: the next window starts at the mark.
    // A read larger than any window goes to the file as one piece.
    dropReadBlock();
    // 3072 is below the smallest default window of 3073 bytes, so such a read fits the refill
    // unless the file ends first.
    if (n <= uint32_t(kOdbBlockSize - 1024)) {
        fillReadBlock(fMark, 0);
        block = fReadBlock;
        if (block != nullptr && uint32_t(kOdbBlockSize - block->cursor) >= n) {
            std::memcpy(out, block->data + block->cursor, n);
            block->cursor += int32_t(n);
            fMark += n;
            return;
        }
        dropReadBlock(); // the file ends inside the read: the file call reports it
    }
    readRaw(out, n);
    fMark += n;
}

void COdbBlockStream::writeBytes(const void* source, uint32_t n, OdbTag) {
    if (n == 0)
        return;
    OdbBlockBuffer* block = getWriteBlock(true);
    // The test is strict, so a buffered write leaves the cursor below 4096. At cursor 4000, 95
    // bytes are buffered, while 96 send the first 4000 to the file and start a block at the next
    // position.
    if (n < uint32_t(kOdbBlockSize - block->cursor)) {
        std::memcpy(block->data + block->cursor, source, n);
        block->cursor += int32_t(n);
    } else {
        // Taken before writeRaw, while the block's fields still describe the old contents. Bytes
        // between cursor and highWater need no write of their own, since the new bytes reach at
        // least to the block's end.
        uint32_t next = block->filePosition + uint32_t(block->cursor);
        if (block->cursor > 0)
            writeRaw(block->data, uint32_t(block->cursor));
        if (n < uint32_t(kOdbBlockSize)) {
            OdbBlockBuffer* fresh = getWriteBlock(true);
            fresh->filePosition = next;
            std::memcpy(fresh->data, source, n);
            fresh->cursor = int32_t(n);
        } else {
            // A piece of a whole block or more skips the buffer.
            writeRaw(source, n);
        }
    }
    fMark += n;
}

// Keeps the block when the new position can be reached by moving its cursor; otherwise flushes.
// Without a block, only the mark changes.
void COdbBlockStream::setMark(uint32_t position) {
    if (position == fMark)
        return;
    bool backward = position < fMark;
    uint32_t d = backward ? fMark - position : position - fMark;
    bool taken = false;
    if (OdbBlockBuffer* w = fWriteBlock) {
        int64_t c = w->cursor;
        // From cursor 300, going back 100 sets highWater to 300 and the cursor to 200, so the 100
        // bytes after it stay pending. Going back to offset 0 or beyond flushes.
        if (backward && d < c) {
            if (w->highWater == 0 || w->highWater < c)
                w->highWater = int32_t(c);
            w->cursor = int32_t(c - d);
            taken = true;
        } else if (!backward && w->highWater != 0 && c + d <= std::max<int64_t>(w->highWater, c)) {
            w->cursor = int32_t(c + d);
            taken = true;
        } else if (!backward && w->highWater <= c && d <= kOdbPaddingGap && c + d < kOdbBlockSize &&
                   readsZeros(w->filePosition + uint32_t(c), uint32_t(d))) {
            // The padding after a record: its bytes join the block as the zeros they read as,
            // so records laid out one after another reach the file in one write.
            std::memset(w->data + c, 0, size_t(d));
            w->cursor = int32_t(c + d);
            taken = true;
        }
    } else if (OdbBlockBuffer* r = fReadBlock) {
        int64_t c = r->cursor;
        // room is the number of window bytes before the cursor: with start 3096 and cursor 3200
        // the mark can go back 104 bytes. start -1 stands for a window that begins at offset 0.
        int64_t room = r->start == -1 ? c : c - r->start;
        if (backward && d <= room) {
            r->cursor = int32_t(c - d);
            taken = true;
        } else if (!backward && c + d < kOdbBlockSize) {
            r->cursor = int32_t(c + d);
            taken = true;
        }
    } else {
        taken = true;
    }
    if (!taken)
        flush(false);
    // Set after the flush, which may itself have moved fMark.
    fMark = position;
}

void COdbBlockStream::flush(bool) {
    dropReadBlock();
    if (OdbBlockBuffer* w = fWriteBlock) {
        // After a step back the pending bytes reach to highWater, beyond the cursor. With cursor
        // 200 and highWater 300, all 300 are written and the mark advances by 100; a caller that
        // needs the old mark must save it.
        int32_t n = std::max(w->cursor, w->highWater);
        if (w->highWater > w->cursor)
            fMark += uint32_t(w->highWater - w->cursor);
        if (n > 0)
            writeRaw(w->data, uint32_t(n));
        else
            dropWriteBlockAfterWrite();
    }
}

// --- encodings ----------------------------------------------------------------------------

void COdbBlockStream::readChars(void* destination, uint32_t count, OdbTag tag) {
    // The same OdbSubstituteByte is applied on reading and on writing, so it has to undo itself
    // for text to come back unchanged.
    readBytes(destination, count, tag);
    auto* p = static_cast<uint8_t*>(destination);
    for (uint32_t i = 0; i < count; ++i)
        p[i] = OdbSubstituteByte(p[i]);
}

void COdbBlockStream::writeChars(const void* source, uint32_t count, OdbTag tag) {
    const auto* p = static_cast<const uint8_t*>(source);
    // The bytes are converted in pieces of up to 256 in a local buffer, which leaves the caller's
    // source as it was.
    uint8_t buffer[256];
    while (count > 0) {
        uint32_t n = std::min<uint32_t>(count, sizeof buffer);
        for (uint32_t i = 0; i < n; ++i)
            buffer[i] = OdbSubstituteByte(p[i]);
        writeBytes(buffer, n, tag);
        p += n;
        count -= n;
    }
}

// Answers heap memory that the caller frees with std::free, also giving back the charge to
// gOdbMemoryUsed, as COdbBlobPart::freeData does. A zero size or position yields null and sets
// size to 0.
uint8_t* COdbBlockStream::readBlockAt(uint32_t position, uint32_t& size) {
    if (size == 0 || position == 0) {
        size = 0;
        return nullptr;
    }
    uint64_t end = uint64_t(position) + size;
    if (end > std::max(fPhysicalEnd, fLength))
        RaiseOdbError(kOdbErrCorrupt);
    // Charged before the allocation; each failure below takes the charge back.
    chargeObjectMemory(size);
    auto* bytes = static_cast<uint8_t*>(OdbAllocateBytes(size));
    if (bytes == nullptr) {
        gOdbMemoryUsed -= int32_t(size);
        RaiseOdbError(kOdbErrNoMemory);
    }
    uint32_t saved = fMark;
    try {
        setMark(position);
        readBytes(bytes, size);
        // Puts the mark back so that a record being read can go on, provided that the old mark
        // lies before the physical end.
        if (saved < fPhysicalEnd)
            setMark(saved);
    } catch (...) {
        std::free(bytes);
        gOdbMemoryUsed -= int32_t(size);
        throw;
    }
    return bytes;
}

double COdbBlockStream::readDouble(OdbTag tag) {
    uint8_t raw[8];
    readBytes(raw, 8, tag);
    double v;
    // The file holds the eight bytes in the reverse of memory order; writeDouble reverses them
    // again.
    uint8_t reversed[8];
    OdbReverse8(raw, reversed);
    std::memcpy(&v, reversed, 8);
    return v;
}

// Copies the two bytes without swapping, unlike readShort, and clears the upper half of the
// destination.
void COdbBlockStream::readShortRaw(uint32_t* destination, OdbTag tag) {
    uint16_t v = 0;
    readBytes(&v, 2, tag);
    *destination = v;
}

float COdbBlockStream::readFloat(OdbTag tag) {
    uint32_t bits = readLong(tag);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

uint32_t COdbBlockStream::readLong(OdbTag tag) {
    uint8_t raw[4];
    readBytes(raw, 4, tag);
    return OdbLoadBE32(raw);
}

uint16_t COdbBlockStream::readShort(OdbTag tag) {
    uint8_t raw[2];
    readBytes(raw, 2, tag);
    return OdbLoadBE16(raw);
}

double COdbBlockStream::readExtended(OdbTag tag) {
    uint8_t raw[10];
    readBytes(raw, 10, tag);
    return OdbExtendedToDouble(raw);
}

// capacity includes the NUL. A stored length of 20 with capacity 16 gives 15 characters and a NUL,
// and the mark skips the other 5. With capacity 0 the destination is not touched.
uint32_t COdbBlockStream::readString(char* destination, uint32_t capacity, OdbTag tag) {
    uint32_t length = readByte(tag);
    uint32_t room = capacity > 0 ? capacity - 1 : 0;
    uint32_t n = std::min(length, room);
    readBytes(destination, n, tag);
    if (capacity > 0)
        destination[n] = 0;
    // Bytes beyond the capacity belong to this string; leave the mark after them.
    if (length > n)
        setMark(fMark + (length - n));
    return n;
}

void COdbBlockStream::writeDouble(const double* value, OdbTag tag) {
    uint8_t raw[8];
    OdbReverse8(value, raw);
    writeBytes(raw, 8, tag);
}

void COdbBlockStream::writeShortRaw(const uint16_t* value, OdbTag tag) {
    writeBytes(value, 2, tag);
}

void COdbBlockStream::writeFloat(const float* value, OdbTag tag) {
    uint32_t bits;
    std::memcpy(&bits, value, 4);
    writeLong(bits, tag);
}

void COdbBlockStream::writeLong(uint32_t value, OdbTag tag) {
    uint8_t raw[4];
    OdbStoreBE32(raw, value);
    writeBytes(raw, 4, tag);
}

void COdbBlockStream::writeShort(uint16_t value, OdbTag tag) {
    uint8_t raw[2];
    OdbStoreBE16(raw, value);
    writeBytes(raw, 2, tag);
}

void COdbBlockStream::writeExtended(const double* value, OdbTag tag) {
    uint8_t raw[10];
    OdbDoubleToExtended(*value, raw);
    writeBytes(raw, 10, tag);
}

// Writes a length byte and the characters, without NUL or padding. The length is cut to capacity -
// 1 and to 255, the most the byte can hold; a null source gives length 0.
void COdbBlockStream::writeString(const char* source, uint32_t capacity, OdbTag tag) {
    size_t length = source ? std::strlen(source) : 0;
    uint32_t room = capacity > 0 ? capacity - 1 : 0;
    if (room > 255)
        room = 255;
    uint32_t n = length >= room ? room : uint32_t(length);
    writeByte(uint8_t(n), tag);
    writeBytes(source, n, tag);
}

uint32_t COdbBlockStream::readMark(OdbTag tag) {
    uint32_t value = readLong(tag);
    // Wider marks take a second long, which is read and dropped here and written as 0 by
    // writeMark. Without a format the mark is 4 bytes.
    if (fReadFormat != nullptr && int16_t(fReadFormat->fMarkSize) > 4)
        readLong(tag);
    return value;
}

void COdbBlockStream::writeMark(uint32_t value, OdbTag tag) {
    writeLong(value, tag);
    if (fWriteFormat != nullptr && int16_t(fWriteFormat->fMarkSize) > 4)
        writeLong(0, tag);
}

// --- lists and selects --------------------------------------------------------------------

void COdbBlockStream::beginList(OdbTag) {
    // Depth 0 means no open list, so frames use the indices 1 to kOdbMaxListDepth.
    if (fListDepth >= kOdbMaxListDepth)
        RaiseOdbError(kOdbErrCorrupt);
    // A held write block is what tells writing from reading, so a writer must have buffered
    // something before it opens a list.
    bool writing = fWriteBlock != nullptr;
    // Only a list being written counts its nested lists; a list being read keeps the count it
    // read, so that walking its elements ends.
    if (fListDepth > 0 && writing)
        ++fLists[fListDepth].count;
    ++fListDepth;
    ListFrame& frame = fLists[fListDepth];
    frame = ListFrame{};
    frame.tag = OdbFourCC("list");
    if (writing) {
        // The count is not known yet: its place is remembered and a zero written, which endList
        // replaces.
        frame.position = fMark;
        writeShort(0);
    } else {
        frame.count = int16_t(readShort());
        frame.index = 0;
    }
}

void COdbBlockStream::endList() {
    if (fListDepth <= 0)
        return;
    ListFrame& frame = fLists[fListDepth];
    // A count of 0 needs no patch, as beginList already wrote it. Otherwise the mark goes back to
    // the placeholder and then returns to the list's end.
    if (fWriteBlock != nullptr && frame.count > 0) {
        uint32_t mark = fMark;
        setMark(frame.position);
        writeShort(uint16_t(frame.count));
        setMark(mark);
    }
    --fListDepth;
}

int32_t COdbBlockStream::getListCount() {
    return fListDepth > 0 ? fLists[fListDepth].count : 0;
}

OdbTag COdbBlockStream::getElementTag() {
    return fListDepth > 0 ? fLists[fListDepth].tag : kOdbTagNull;
}

// Reads the next four bytes and puts the mark back, so the element itself still starts with its
// tag. Inside a list, getElementTag answers this tag afterwards.
OdbTag COdbBlockStream::peekElementTag() {
    uint32_t mark = fMark;
    OdbTag tag = readLong();
    if (fListDepth > 0)
        fLists[fListDepth].tag = tag;
    setMark(mark);
    return tag;
}

bool COdbBlockStream::nextListElement() {
    if (fListDepth <= 0)
        return false;
    ListFrame& frame = fLists[fListDepth];
    // beginList leaves index 0 on the first element, so this moves on before it tests: a count of
    // 3 answers true, true, false. Check getListCount first, since an empty list has no first
    // element.
    ++frame.index;
    return frame.index < frame.count;
}

// Leaves the list open; the caller writes the select's contents and then calls endList.
void COdbBlockStream::writeSelectHeader(OdbTag typeTag, const COdbSelectBase* select, OdbTag arg) {
    writeLong(typeTag);
    writeLong(select->fMask);
    writeLong(select->fTag);
    beginList(arg);
    writeBoolean(select->matchAll() || select->fMask == 7);
}

// Takes the three longs in the order writeSelectHeader wrote them and leaves what follows the
// list's start to readFrom. The list is closed on each way out, so fListDepth stays balanced even
// when this raises.
COdbSelectBase* COdbBlockStream::readSelect(OdbTag arg) {
    OdbTag typeTag = readLong();
    uint32_t mask = readLong();
    OdbTag keyTag = readLong();
    beginList(arg);
    COdbSelectBase* select = gOdbSelectFactoryLookup ? gOdbSelectFactoryLookup(typeTag) : nullptr;
    if (select == nullptr) {
        endList();
        RaiseOdbError(kOdbErrNotFound);
    }
    try {
        select->readFrom(*this, keyTag, mask, kOdbTagNull);
    } catch (...) {
        // Until it is returned the select belongs to this method, so a failed read must delete it.
        delete select;
        endList();
        throw;
    }
    endList();
    return select;
}

void COdbBlockStream::writeLongTriple(uint32_t value, OdbTag tag) {
    writeLong(value, tag);
    writeLong(2, tag);
    writeLong(value, tag);
}

// The engine's failure classes. They are thrown by value and caught by reference inside the
// engine; the exported functions catch every one of them, so none leaves the library.
//
// Each class keeps the fields its throw sites fill in. The context word of VqException is
// pointer-sized: some throw sites put the failing object (a region, a stream) there.
#pragma once

#include "vq_file_spec.h"

#include <cstddef>
#include <cstdint>

class VqItem;
class VqStream;

class VqException {
public:
    VqException() = default;
    explicit VqException(uintptr_t context) : context(context) {}
    VqException(const VqException&) = default;
    VqException& operator=(const VqException&) = default;
    virtual ~VqException() = default;

    // Every class of the family answers 0.
    virtual int32_t TypeCode() const { return 0; }

    uint32_t word1 = 0;
    uint32_t word2 = 0;
    uintptr_t context = 0; // the object or value that failed, where a throw site knows it
};

// A required object, or locked memory, is missing.
class VqNullObject : public VqException {
public:
    explicit VqNullObject(int32_t code = 0) : code(code) {}
    int32_t code;
};

// An item without a child list, or a child index out of range.
class VqItemException : public VqException {
public:
    explicit VqItemException(VqItem* item = nullptr) : item(item) {}
    VqItem* item;
};

class foTypingException : public VqException {};

// An attribute identifier below 128 that the attribute registry does not know.
class VqUnknownAttribute : public VqException {
public:
    explicit VqUnknownAttribute(uint16_t id = 0) : id(id) {}
    uint16_t id;
};

// A reference could not be resolved; the context word may carry it.
class VqReferenceException : public VqException {
public:
    using VqException::VqException;
};

// An identifier that is in use already.
class VqIDCollision : public VqException {
public:
    explicit VqIDCollision(uint32_t id = 0) : id(id) {}
    uint32_t id;
};

class VqStreamComplexException : public VqException {};

class VqCommandStackException : public VqException {};

// A failure with a short text: at most kMaxText characters are kept.
class VqMsgException : public VqException {
public:
    static constexpr size_t kMaxText = 63;
    // text: a C string or null (the empty text).
    explicit VqMsgException(const char* text = nullptr);
    const char* Text() const { return text_; }

private:
    char text_[kMaxText + 1];
};

class VqNotImplemented : public VqMsgException {
public:
    using VqMsgException::VqMsgException;
};

// An object record with an unusable persist mode.
class VqArchiveException : public VqException {};

// A corrupt or incomplete archive.
class VqCorruptArchive : public VqArchiveException {};

// A version that could not be read.
class VqUnknownVersion : public VqArchiveException {
public:
    explicit VqUnknownVersion(uint16_t version = 0) : version(version) {}
    uint16_t version;
};

class VqStreamException : public VqException {
public:
    explicit VqStreamException(VqStream* stream = nullptr, int32_t code = 0)
        : stream(stream), code(code) {}
    VqStream* stream;
    int32_t code;
};

// A position outside the stream.
class VqBadPosition : public VqStreamException {
public:
    explicit VqBadPosition(VqStream* stream = nullptr, int64_t position = 0)
        : VqStreamException(stream), position(position) {}
    int64_t position;
    int32_t flag = 1;
};

class VqBufferInUse : public VqStreamException {
public:
    using VqStreamException::VqStreamException;
};

class VqNoStreamBuffer : public VqStreamException {
public:
    using VqStreamException::VqStreamException;
};

// Fewer bytes than requested were left; value is the requested count.
class VqStreamEmpty : public VqStreamException {
public:
    explicit VqStreamEmpty(VqStream* stream = nullptr, int64_t value = 0)
        : VqStreamException(stream), value(value) {}
    int64_t value;
};

// The stream cannot grow; value is the count or position asked for.
class VqStreamFull : public VqStreamException {
public:
    explicit VqStreamFull(VqStream* stream = nullptr, int64_t value = 0)
        : VqStreamException(stream), value(value) {}
    int64_t value;
};

class VqErrorException : public VqException {
public:
    explicit VqErrorException(int32_t code = 0) : code(code) {}
    int32_t code;
};

// code: the system's last error.
class VqMemoryException : public VqErrorException {
public:
    using VqErrorException::VqErrorException;
};

// A block could not be allocated; size is the byte count asked for.
class VqAllocationException : public VqMemoryException {
public:
    explicit VqAllocationException(int32_t code = 0, size_t size = 0)
        : VqMemoryException(code), size(size) {}
    size_t size;
};

// A file operation failed. code: the system's last error (0 when the call gives none).
class VqFileException : public VqErrorException {
public:
    enum Operation : int32_t {
        kCreate = 0,
        kDelete = 1,
        kOpen = 3,
        kClose = 4,
        kRead = 5,  // also size
        kWrite = 6, // also set length and flush
        kSeek = 7,  // also tell
    };
    VqFileException(int32_t code, int32_t operation, const VqFileSpec& file)
        : VqErrorException(code), operation(operation), file(file) {}
    int32_t operation;
    VqFileSpec file;
};

// code: 0 open, 8 format registration, 9 conversion, 11.
class VqClipboardException : public VqErrorException {
public:
    using VqErrorException::VqErrorException;
};

class VqCommandException : public VqErrorException {
public:
    using VqErrorException::VqErrorException;
};

// A text-kit command failed: code 6 or 101 to 108.
class PgCmdException : public VqCommandException {
public:
    using VqCommandException::VqCommandException;
};

// RTF reading failed: code 1 bad version, 2 header word out of order, 3 token too long,
// 4 a reader limit (group depth, table entries) exceeded.
class PgRtfException : public VqErrorException {
public:
    using VqErrorException::VqErrorException;
};

class VqStreamPlayerException : public VqErrorException {
public:
    using VqErrorException::VqErrorException;
};

// Root of the media player failures.
class xXrtPlayer : public VqException {};
class xOpenPlayer : public xXrtPlayer {};
class xResourceUnavailable : public xXrtPlayer {};
class xPlayerCommand : public xXrtPlayer {};
class xErrorState : public xXrtPlayer {};
class xInputStream : public xXrtPlayer {};

// An image that cannot be shown.
class xCantDisplay : public VqException {
public:
    explicit xCantDisplay(int32_t value1 = 0, int32_t value2 = 0)
        : value1(value1), value2(value2) {}
    int32_t value1;
    int32_t value2;
};

// Ends the VqThread that raises it, with exit code 0.
class VqTerminateThread : public VqException {};

// streamInfo: what the player library's stream query says of a stream's header, cached.
//
// The query runs before every answer while it is pending: at construction, after Init and
// Reset, and after every query that failed (a stream that is still arriving is asked again
// until its header is complete). An empty stream is never handed to the library; while the
// query is pending every answer is 0.
//
// Threads: the user-interface thread.
#pragma once

#include "vq_exception_aware.h"
#include "vq_player_library.h"

#include <cstdint>

class VqStream;

class streamInfo : public VqExceptionAware {
public:
    // stream: not owned, may be null; it must outlive the answers asked of this object.
    explicit streamInfo(VqStream* stream = nullptr) : stream_(stream) {}
    explicit streamInfo(VqStream& stream) : stream_(&stream) {}
    streamInfo(const streamInfo&) = delete;
    streamInfo& operator=(const streamInfo&) = delete;

    // Another stream; the query is pending again.
    void Init(VqStream* stream);
    // The query is pending again (the stream changed).
    void Reset() { pending_ = true; }

    // Whether the query succeeded.
    bool IsValid();
    bool HasImage() { return Flags() & 0x1; }
    bool HasSound() { return Flags() & 0x2; }
    bool HasMidi() { return Flags() & 0x4; }
    bool HasFlag10() { return Flags() & 0x10; }
    // 3 for 'XRTf', 10 for 'BMP ', 13 for 'GIFf', 12 for 'JPEG', else 0.
    uint16_t GetFormat();
    // The record's word at +12 (format detection requires it nonzero).
    uint32_t GetReadyWord();
    // The picture's width and height in pixels (0 when unknown).
    void GetSize(int32_t& width, int32_t& height);
    // The whole record of the last successful query (zero while pending).
    const StreamQuery& GetRecord() {
        Probe();
        return record_;
    }

    // Clears the record, sets its size and, when the stream holds at least one byte, runs the
    // library's query over all of it. 0 on success, else the library's code (-1 for an empty
    // or unreadable stream).
    static int32_t QueryStreamHeader(VqStream& stream, StreamQuery& record);

private:
    void Probe();
    uint32_t Flags() {
        Probe();
        return pending_ ? 0 : record_.flags;
    }

    VqStream* stream_;
    bool pending_ = true;
    StreamQuery record_{};
};

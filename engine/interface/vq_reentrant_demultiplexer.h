// VqReentrantDemultiplexer: reads a document while it is still arriving, in chunks of any size.
//
// Every chunk is stored in a memory stream at the count of bytes received so far; then the load
// state machine runs as far as the bytes allow: the 12-byte document header, then the body up
// to the length the header announces, then, for choreography documents (kind 2), a resumable
// load that may take several calls. Headers and bodies are read through the current object
// instance as a VqDocInstance.
//
// States: 0 header, 1 body, 2 choreography load, 3 failed, 4 done. 0 -> 1 when the header is in
// and accepted (magic, version, a length past the header, kind 1 or 2); 1 -> 4 (kind 2: -> 2)
// when the announced length is in and a document was read; 2 -> 4 when the archive's LoadStep
// says the load is complete; any state -> 3 when an exception leaves AddBytes. States 3 and 4
// are final: later chunks are still stored, but nothing else changes.
//
// Memory: while the body is awaited the receive stream grows in large steps towards the
// announced length, but its block never exceeds 8 times the bytes received (plus one small
// step), so a header that announces a huge length costs nothing until the bytes arrive.
//
// Ownership: the archive and the receive stream belong to the demultiplexer. The document
// belongs to it until TakeDocument; the destructor runs the document's EndArchive (unless the
// load failed) and then deletes a document that nobody took, so a taken document must live
// until the demultiplexer is destroyed. Copying is deleted. Threads: one thread.
#pragma once

#include "vq_doc_instance.h"
#include "vq_exception_aware.h"
#include "vq_memory_stream.h"

#include <cstdint>

class VqArchive;
class VqObject;

class VqReentrantDemultiplexer : public VqExceptionAware {
public:
    enum State : int32_t { kHeader = 0, kBody = 1, kChoreography = 2, kFailed = 3, kDone = 4 };

    // Empty receive stream, state 0, header size 12, all counts 0; window is kept for reading
    // the document.
    explicit VqReentrantDemultiplexer(VqWindowLink window);
    VqReentrantDemultiplexer(const VqReentrantDemultiplexer&) = delete;
    VqReentrantDemultiplexer& operator=(const VqReentrantDemultiplexer&) = delete;
    // Never throws (EndArchive's exceptions are dropped).
    ~VqReentrantDemultiplexer() override;

    // Slot 1: need = fewer than 12 bytes received; else reads the header from the start of the
    // receive stream (filling version, kind and total length) and answers whether it is
    // acceptable. No document instance: VqException.
    virtual int HeaderReady(int& need);
    // Slot 2: need = fewer bytes than the total length; else makes the archive after the header
    // (MakeArchive; null: VqAllocationException), reads the document through it and answers
    // whether a document was read. A first object that is not a document is deleted.
    virtual int BodyReady(int& need);
    // Slot 3: need = the archive's LoadStep answered 0; answers 1 (LoadStep's exceptions
    // propagate).
    virtual int ChoreographyStep(int& need);
    // Slot 4: a loading archive of kind 0 on the receive stream at its position; null when out
    // of memory. Kind 2: the document instance's strata choreography archive
    // (VqDocInstance::NewStrataArchive); a program without one raises VqUnknownVersion.
    virtual VqArchive* MakeArchive();

    // Stores length bytes of data and advances the state machine. Answers 1 when the load is
    // done or has failed, 0 when it needs more bytes. Null data or length 0: nothing is stored
    // and the answer is whether the state is final. A rejected header raises VqUnknownVersion
    // (with the version read), a body without a document VqException, a received count past
    // 0xFFFFFFFF VqStreamException; every exception of a step propagates and leaves state 3.
    int AddBytes(const void* data, uint32_t length);
    // The first chunk: AddBytes.
    int Start(const void* data, uint32_t length) { return AddBytes(data, length); }
    // In states 3 and 4: hands the document over (the caller owns it; it must live until this
    // demultiplexer is destroyed); a second call, or another state, answers null.
    VqObject* TakeDocument();

    int32_t GetState() const { return state_; }
    uint16_t GetVersion() const { return version_; }
    uint16_t GetKind() const { return kind_; }
    uint32_t GetReceived() const { return received_; }
    uint32_t GetTotalLength() const { return totalLength_; }
    uint32_t GetHeaderSize() const { return headerSize_; }
    // The document read so far (still owned by whoever owns it), or null.
    VqObject* GetDocument() const { return document_; }
    VqArchive* GetArchive() const { return archive_; }
    VqMemoryStream& GetReceiveStream() { return receive_; }
    VqWindowLink GetWindow() const { return window_; }

protected:
    // The document read was handed over as it was read (to a window's handle): the
    // demultiplexer no longer owns it.
    void ReleaseDocument() { taken_ = true; }

private:
    // Sets the receive stream's grow step for storing length more bytes: while the body is
    // awaited, the block grows towards the announced length by up to 8 x the bytes received.
    void PrepareRoom(uint32_t length);

    VqArchive* archive_ = nullptr; // owned; made by BodyReady
    VqMemoryStream receive_;       // every byte received, at its offset
    uint16_t version_ = 0;
    uint16_t kind_ = 0;
    uint32_t received_ = 0; // also the write position
    int32_t state_ = kHeader;
    uint32_t headerSize_ = VqDocInstance::kHeaderSize;
    uint32_t totalLength_ = 0;
    VqObject* document_ = nullptr; // owned until taken
    bool taken_ = false;
    VqWindowLink window_;
};

// Sets a demultiplexer's state to failed when an exception leaves its scope, unless released.
class DemuxErrorJanitor : public VqExceptionAware {
public:
    explicit DemuxErrorJanitor(int32_t& state) : state_(state) {}
    DemuxErrorJanitor(const DemuxErrorJanitor&) = delete;
    DemuxErrorJanitor& operator=(const DemuxErrorJanitor&) = delete;
    ~DemuxErrorJanitor() override;
    void Release() { released_ = true; }

private:
    int32_t& state_;
    bool released_ = false;
};

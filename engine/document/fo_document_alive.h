// Guards for document operations that send host events. The host may delete the document
// while it handles an event; the operation then has to return at once, and whatever it set on
// the document must not be put back on freed memory.
// Threads: the user-interface thread.
#pragma once

#include "fo_document.h"

#include <cstdint>

// Whether the document still exists. Holds the document's liveness block, so asking costs no
// lookup; the document itself may go at any time.
class DocumentAlive {
public:
    explicit DocumentAlive(foDocument* document) : ref_(document) {}
    DocumentAlive(const DocumentAlive&) = delete;
    DocumentAlive& operator=(const DocumentAlive&) = delete;
    bool operator()() const { return ref_.Get() != nullptr; }

private:
    VqItem::VqItemRef ref_;
};

// Sets or clears bits of the document's flag word for its lifetime and puts them back as they
// were, unless the document is gone by then. Never throws from its destructor.
class LiveFlagJanitor {
public:
    LiveFlagJanitor(foDocument* document, uint32_t mask, int set)
        : document_(document), alive_(document), mask_(mask) {
        const uint32_t flags = document_->GetFlags();
        saved_ = flags & mask_;
        document_->SetFlags(set ? flags | mask_ : flags & ~mask_);
    }
    LiveFlagJanitor(const LiveFlagJanitor&) = delete;
    LiveFlagJanitor& operator=(const LiveFlagJanitor&) = delete;
    ~LiveFlagJanitor() {
        if (alive_())
            document_->SetFlags((document_->GetFlags() & ~mask_) | saved_);
    }

private:
    foDocument* document_;
    DocumentAlive alive_;
    uint32_t mask_;
    uint32_t saved_ = 0;
};

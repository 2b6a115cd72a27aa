/*
 * Keeps streams in an array by index and ties each one to an attachment made for the set's owner.
 * Put, Reserve, Get and Remove pass the index through CheckIndex before they touch the array.
 * Storing or removing a stream adjusts count_ and attaches or detaches with the current owner_, so
 * owner_ may change only through SetOwner, which moves the attachments with it. Put and the
 * removals overwrite an entry before they detach its stream, because the detach may free it.
 */
#include "vq_stream_complex.h"

#include "vq_exception.h"
#include "vq_stream.h"

VqStreamComplex::VqStreamComplex() = default;

VqStreamComplex::VqStreamComplex(const VqStreamComplex& other) : VqExceptionAware(other) {
    for (size_t i = 0; i < other.entries_.GetSize(); ++i) {
        VqStream* stream = other.entries_.GetAt(i);
        // Gaps keep their place: streams at 0 and 3 are cloned to 0 and 3, with a count of 2.
        if (!stream)
            continue;
        auto* clone = static_cast<VqStream*>(stream->Clone());
        if (!clone) {
            // No destructor runs for an object whose constructor throws, so the clones already
            // stored are detached here.
            RemoveAll();
            throw VqAllocationException(0, 0);
        }
        Put(clone, static_cast<int32_t>(i));
    }
}

VqStreamComplex::~VqStreamComplex() {
    RemoveAll();
}

void VqStreamComplex::CheckIndex(int32_t index) {
    if (index < 0 || index > kMaxIndex)
        throw VqCorruptArchive();
}

void VqStreamComplex::SetOwner(VqObject* owner) {
    if (owner == owner_)
        return;
    VqObject* old = owner_;
    for (size_t i = 0; i < entries_.GetSize(); ++i) {
        if (VqStream* stream = entries_.GetAt(i)) {
            stream->AttachShared(owner);
            stream->DetachShared(old);
        }
    }
    owner_ = owner;
}

void VqStreamComplex::Reserve(int32_t index) {
    CheckIndex(index);
    // Grows only: on an empty set index 7 makes 8 entries, and index 3 afterwards changes nothing.
    if (static_cast<size_t>(index) >= entries_.GetSize())
        entries_.Resize(static_cast<size_t>(index) + 1);
}

void VqStreamComplex::Put(VqStream* stream, int32_t index) {
    Reserve(index);
    size_t i = static_cast<size_t>(index);
    VqStream* old = entries_.GetAt(i);
    if (old == stream)
        return;
    // The new stream is attached before the old one lets go, so a refused attachment leaves
    // the entry as it was.
    if (stream)
        stream->AttachShared(owner_);
    entries_.PutAt(i, stream);
    if (stream)
        ++count_;
    // Replacing one stream by another counts up above and down here, a net change of 0.
    if (old) {
        --count_;
        old->DetachShared(owner_);
    }
}

VqStream* VqStreamComplex::Get(int32_t index, int required) {
    CheckIndex(index);
    VqStream* stream = entries_.GetAt(static_cast<size_t>(index));
    if (!stream && required)
        throw VqStreamComplexException();
    return stream;
}

void VqStreamComplex::Remove(int32_t index) {
    CheckIndex(index);
    size_t i = static_cast<size_t>(index);
    if (i >= entries_.GetSize())
        return;
    if (VqStream* stream = entries_.GetAt(i)) {
        entries_.PutAt(i, nullptr);
        --count_;
        stream->DetachShared(owner_);
    }
}

void VqStreamComplex::RemoveAll() {
    if (count_ == 0)
        return;
    for (size_t i = 0; i < entries_.GetSize(); ++i) {
        if (VqStream* stream = entries_.GetAt(i)) {
            entries_.PutAt(i, nullptr);
            --count_;
            stream->DetachShared(owner_);
        }
    }
    // Resize(0) only frees the block; shrinking first would reallocate, which may fail, and
    // this runs in the destructor.
    entries_.Resize(0);
}

const char* VqStreamComplex::CheckInvariants() const {
    uint32_t present = 0;
    for (size_t i = 0; i < entries_.GetSize(); ++i)
        if (entries_.GetAt(i))
            ++present;
    if (present != count_)
        return "count differs from the entries present";
    if (entries_.GetSize() > static_cast<size_t>(kMaxIndex) + 1)
        return "more entries than indexes";
    return nullptr;
}

// Refers to the set's own array, not a copy, so the set must outlive the iterator.
VqStreamComplex::Iterator::Iterator(const VqStreamComplex& set)
    : entries_(set.entries_), size_(set.entries_.GetSize()) {}

VqStream* VqStreamComplex::Iterator::First(int32_t* index) {
    current_ = 0;
    return Next(index);
}

VqStream* VqStreamComplex::Iterator::Next(int32_t* index) {
    while (current_ < size_) {
        // Moves past the entry before returning it, so the next call resumes behind it.
        size_t i = current_++;
        if (VqStream* stream = entries_.GetAt(i)) {
            if (index)
                *index = static_cast<int32_t>(i);
            return stream;
        }
    }
    return nullptr;
}

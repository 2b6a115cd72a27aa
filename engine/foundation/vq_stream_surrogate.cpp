/*
 * Forwards stream calls to a target stream while keeping a separate position, so several
 * surrogates can work on one target at different places. A transfer moves the target to position_,
 * runs there and then advances position_. The plain surrogate stores a bare pointer; the shared
 * one pairs that pointer with an attachment, made in Retarget and undone in the destructor or
 * Assign. SetTarget alone changes no attachment, so code that calls it on a shared stream must
 * balance the attachment itself.
 */
#include "vq_stream_surrogate.h"

#include "vq_class_info.h"
#include "vq_exception.h"

#include <new>

namespace {
VqObject* CreateSurrogate(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) VqStreamSurrogate();
}

VqObject* CreateSharedStream(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) VqSharedStream();
}

const ClassInfo gSurrogateClass(ClassKey(VqStreamSurrogate::kClassId), CreateSurrogate);
const ClassInfo gSharedStreamClass(ClassKey(VqSharedStream::kClassId), CreateSharedStream);
} // namespace

VqStreamSurrogate::VqStreamSurrogate() = default;

VqStreamSurrogate::VqStreamSurrogate(const VqStreamSurrogate& other)
    : VqStream(other), position_(other.position_), target_(other.target_) {}

VqStreamSurrogate::~VqStreamSurrogate() = default;

VqObject* VqStreamSurrogate::Clone() const {
    // A refused allocation gives null instead of an exception, so callers must test the result.
    return new (std::nothrow) VqStreamSurrogate(*this);
}

const ClassInfo& VqStreamSurrogate::GetClassInfo() const {
    return gSurrogateClass;
}

VqStream& VqStreamSurrogate::RequireTarget() {
    if (!target_)
        throw VqStreamException(this, 0);
    return *target_;
}

void VqStreamSurrogate::Write(const void* source, uint32_t count) {
    VqStream& target = RequireTarget();
    Positioner keep(&target);
    target.Seek(position_);
    target.Write(source, count);
    // Reached only when the transfer did not throw: writing 20 bytes at 100 leaves 120, a failed
    // write leaves 100.
    position_ += count;
}

void VqStreamSurrogate::Read(void* destination, uint32_t count) {
    VqStream& target = RequireTarget();
    Positioner keep(&target);
    target.Seek(position_);
    target.Read(destination, count);
    position_ += count;
}

uint32_t VqStreamSurrogate::Seek(uint32_t position) {
    position_ = position;
    return position;
}

uint32_t VqStreamSurrogate::Tell() {
    return position_;
}

uint32_t VqStreamSurrogate::SetLength(uint32_t length) {
    uint32_t result = RequireTarget().SetLength(length);
    // After a cut from 100 to 40 a position of 70 becomes 40, while a position of 10 stays.
    if (position_ > result)
        position_ = result;
    return result;
}

uint32_t VqStreamSurrogate::Length() {
    return target_ ? target_->Length() : 0;
}

void VqStreamSurrogate::SetAccessMode(int32_t mode) {
    // The mode is kept on this stream as well, so the call has an effect even without a target.
    VqStream::SetAccessMode(mode);
    if (target_)
        target_->SetAccessMode(mode);
}

void VqStreamSurrogate::Flush() {
    if (target_)
        target_->Flush();
}

void VqStreamSurrogate::Reserved3() {
    if (target_)
        target_->Reserved3();
}

void* VqStreamSurrogate::LockBuffer(uint32_t length, uint32_t offset) {
    return RequireTarget().LockBuffer(length, offset);
}

void VqStreamSurrogate::UnlockBuffer(void* pointer) {
    RequireTarget().UnlockBuffer(pointer);
}

void VqStreamSurrogate::SetTarget(VqStream* stream) {
    target_ = stream;
}

VqSharedStream::VqSharedStream() = default;

VqSharedStream::VqSharedStream(VqStream* target, uint32_t position) {
    Retarget(target);
    position_ = position;
}

VqSharedStream::~VqSharedStream() {
    if (VqStream* target = GetTarget()) {
        // The pointer is cleared first because the detach may delete the target.
        SetTarget(nullptr);
        target->DetachShared(this);
    }
}

VqObject* VqSharedStream::Clone() const {
    return new (std::nothrow) VqSharedStream(GetTarget(), 0);
}

const ClassInfo& VqSharedStream::GetClassInfo() const {
    return gSharedStreamClass;
}

uint32_t VqSharedStream::SetMark(uint32_t word) {
    if (VqStream* target = GetTarget())
        return target->SetMark(word);
    // Without a target the word is handed back and stored nowhere.
    return word;
}

void VqSharedStream::NotifyChanged(void* change) {
    if (VqStream* target = GetTarget())
        target->NotifyChanged(change);
}

VqSharedStream* VqSharedStream::Assign(VqSharedStream* other) {
    if (other == this)
        return this;
    VqStream* next = other ? other->GetTarget() : nullptr;
    // When both streams share one target, other's attachment keeps it alive between this detach
    // and the new attach.
    if (VqStream* target = GetTarget()) {
        SetTarget(nullptr);
        target->DetachShared(this);
    }
    // The target is null at this point, so if attaching throws, the destructor finds nothing to
    // detach.
    Retarget(next);
    position_ = 0;
    return this;
}

uint32_t VqSharedStream::GetTargetMark() {
    VqStream* target = GetTarget();
    return target ? target->GetMark() : 0;
}

void DiscardUnusedWrapper(VqSharedStream* wrapper) noexcept {
    if (!wrapper)
        return;
    if (VqStream* target = wrapper->GetTarget()) {
        // Clearing the target keeps the destructor run by the delete below from detaching a second
        // time, which could free the stream.
        wrapper->SetTarget(nullptr);
        target->UndoAttachShared(wrapper);
    }
    delete wrapper;
}

void VqSharedStream::Retarget(VqStream* stream) {
    // Attaching comes before storing, so an exception here leaves the previous target pointer in
    // place.
    if (stream)
        stream->AttachShared(this);
    SetTarget(stream);
}

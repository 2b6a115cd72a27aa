/*
 * Bounds are checked here against the window, and the transfer itself is left to the surrogate,
 * which works at position_ in the target. Seek and Tell convert by adding or subtracting start_:
 * with start 100, Seek(10) sets position_ to 110 and Tell answers 10.
 */
#include "vq_sub_stream.h"

#include "vq_class_info.h"
#include "vq_exception.h"

#include <new>

namespace {
VqObject* CreateSubStream(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) VqSubStream();
}

const ClassInfo gSubStreamClass(ClassKey(VqSubStream::kClassId), CreateSubStream);
} // namespace

VqSubStream::VqSubStream() = default;

VqSubStream::VqSubStream(VqStream* target, uint32_t start, uint32_t window, int growable)
    : start_(start), window_(window), growable_(growable) {
    SetTarget(target);
    position_ = start;
}

VqSubStream::VqSubStream(const VqSubStream& other)
    : VqStreamSurrogate(other), start_(other.start_), window_(other.window_),
      growable_(other.growable_) {}

VqSubStream::~VqSubStream() = default;

VqObject* VqSubStream::Clone() const {
    return new (std::nothrow) VqSubStream(*this);
}

const ClassInfo& VqSubStream::GetClassInfo() const {
    return gSubStreamClass;
}

void VqSubStream::Write(const void* source, uint32_t count) {
    // The sums are 64-bit because a 32-bit one could wrap and pass the test. With start 100 and
    // window 50, 10 bytes at position_ 140 fit exactly and 11 raise.
    if (!growable_ && uint64_t(position_) + count > uint64_t(start_) + window_)
        throw VqStreamFull(this, count);
    VqStreamSurrogate::Write(source, count);
}

void VqSubStream::Read(void* destination, uint32_t count) {
    // The growable flag plays no part here, unlike in Write.
    if (uint64_t(position_) + count > uint64_t(start_) + window_)
        throw VqStreamEmpty(this, count);
    VqStreamSurrogate::Read(destination, count);
}

uint32_t VqSubStream::Seek(uint32_t position) {
    // A position equal to the window is accepted, so the end itself can be reached.
    if (!growable_ && position > window_)
        throw VqStreamFull(this, position);
    position_ = start_ + position;
    return position_;
}

uint32_t VqSubStream::Tell() {
    return position_ - start_;
}

uint32_t VqSubStream::SetLength(uint32_t length) {
    if (!growable_ && length > window_)
        throw VqStreamFull(this, length);
    window_ = length;
    return length;
}

uint32_t VqSubStream::Length() {
    return window_;
}

/*
 * Adapts the stream interface to one VqFile, which does the system work and raises its failures.
 * The constructor, Reopen and OpenExisting each open the file before recording the access mode, so
 * a failed open never reaches SetAccessMode.
 */
#include "vq_file_stream.h"

#include "vq_class_info.h"
#include "vq_debug_report.h"
#include "vq_exception.h"

#include <new>

namespace {
VqObject* CreateFileStream(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) VqFileStream();
}

const ClassInfo gFileStreamClass(ClassKey(VqFileStream::kClassId), CreateFileStream);
} // namespace

VqFileStream::VqFileStream() = default;

VqFileStream::VqFileStream(const VqFileSpec& spec, int openExisting, int32_t accessMode)
    : file_(spec) {
    if (!openExisting)
        spec.Create();
    // If this raises, a file created or emptied just above stays that way on disk.
    file_.Open(accessMode);
    SetAccessMode(accessMode);
}

VqFileStream::~VqFileStream() {
    try {
        // In a destructor this runs this class's CloseFile, even if a subclass overrides it.
        CloseFile();
    } catch (const VqException&) {
        VqDebugReport("VqFileStream: closing the file failed\n");
    }
}

VqObject* VqFileStream::Clone() const {
    // Mode 3 asks for write access too, so cloning a stream opened for reading fails where writing
    // is denied.
    return new (std::nothrow) VqFileStream(file_.GetSpec(), 1, kReadWrite);
}

const ClassInfo& VqFileStream::GetClassInfo() const {
    return gFileStreamClass;
}

void VqFileStream::Write(const void* source, uint32_t count) {
    file_.Write(source, count);
}

void VqFileStream::Read(void* destination, uint32_t count) {
    uint32_t got = file_.Read(destination, count);
    if (got < count) {
        // A short read is the end of the file: undo it, so the caller sees nothing consumed.
        file_.Seek(-static_cast<int64_t>(got), VqFile::kFromCurrent);
        throw VqStreamEmpty(this, count);
    }
}

uint32_t VqFileStream::Seek(uint32_t position) {
    return file_.Seek(position, VqFile::kFromStart);
}

uint32_t VqFileStream::Tell() {
    return file_.Tell();
}

uint32_t VqFileStream::SeekFrom(int32_t offset, int32_t origin) {
    return file_.Seek(offset, origin);
}

uint32_t VqFileStream::SetLength(uint32_t length) {
    file_.SetLength(length);
    return length;
}

uint32_t VqFileStream::Length() {
    return file_.GetSize();
}

void VqFileStream::Flush() {
    file_.Flush();
}

void VqFileStream::Reopen(int openExisting, int32_t accessMode) {
    // Tested before Create, which would otherwise truncate the file while this stream has it open.
    if (file_.IsOpen())
        throw VqStreamException(this, 0);
    if (!openExisting)
        file_.GetSpec().Create();
    file_.Open(accessMode);
    SetAccessMode(accessMode);
}

void VqFileStream::CloseFile() {
    file_.Close();
}

void VqFileStream::OpenExisting(const VqFileSpec& spec, int32_t accessMode, int shareDelete) {
    if (file_.IsOpen())
        throw VqStreamException(this, 0);
    // The new path remains set even when Open fails.
    file_.SetSpec(spec);
    file_.Open(accessMode, shareDelete);
    SetAccessMode(accessMode);
}

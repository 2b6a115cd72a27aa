/*
 * Passes primitive reads and writes straight to the stream, and hands whole objects to the current
 * VqObjectRecords instance together with the archive itself. Writing marks an object in a set
 * before its record and appends it to a table after it. The instance must exist before a non-null
 * object is written or any is read.
 */
#include "vq_archive.h"

#include "vq_exception.h"
#include "vq_object.h"
#include "vq_object_container.h"
#include "vq_stream.h"
#include "vq_stream_encoding.h"

#include <atomic>

namespace {
std::atomic<VqObjectRecords*> gCurrentRecords{nullptr};
// The smallest growth of the written-object table.
constexpr size_t kTableStep = 10;
} // namespace

VqArchive::VqArchive(VqStream* stream, int loading, int32_t kind)
    : stream_(stream), loading_(loading), kind_(kind), startPosition_(stream ? stream->Tell() : 0) {
}

VqArchive::~VqArchive() {
    delete attachment_;
}

void VqArchive::SetAttachment(Attachment* attachment) {
    // Setting the attachment already held must change nothing: the delete below would leave
    // attachment_ dangling.
    if (attachment == attachment_)
        return;
    delete attachment_;
    attachment_ = attachment;
}

void VqArchive::Hook() {}

int VqArchive::LoadStep() {
    return 1;
}

void VqArchive::Write(const void* bytes, uint32_t length) {
    stream_->Write(bytes, length);
}

void VqArchive::Read(void* buffer, uint32_t length) {
    stream_->Read(buffer, length);
}

uint32_t VqArchive::WriteVarInt(int32_t value, uint8_t fixedLength) {
    return stream_->WriteVarInt(value, fixedLength, kVqArchiveBias);
}

int32_t VqArchive::ReadVarInt(uint8_t fixedLength) {
    return stream_->ReadVarInt(fixedLength, kVqArchiveBias);
}

void VqArchive::WriteFloat(double value) {
    stream_->WriteFloat(value);
}

double VqArchive::ReadFloat() {
    return stream_->ReadFloat();
}

uint32_t VqArchive::WriteString(const char* text, uint32_t length) {
    return stream_->WriteString(text, length);
}

uint32_t VqArchive::ReadString(char* buffer, uint32_t capacity) {
    return stream_->ReadString(buffer, capacity);
}

bool VqArchive::IsWritten(const VqObject* object) const {
    return started_.Contains(object);
}

void VqArchive::WriteObject(VqObject* object) {
    if (!object)
        return;
    VqObjectRecords* records = VqObjectRecords::Current();
    // Tested before the object is marked, so a call that fails here leaves it unmarked and a later
    // call can still write it.
    if (!records)
        throw VqException();
    // One look-up both tests and marks the object.
    if (!started_.Insert(object))
        return;
    // If A's record writes B and B's writes A, the inner call for A returns at once; the table
    // then lists B, then A. When a record throws, its object stays marked but does not enter the
    // table.
    records->WriteObjectRecord(*this, object);
    table_.PrepareGeometricGrowth(table_.GetSize(), kTableStep);
    table_.PutAt(table_.GetSize(), object);
}

VqObject* VqArchive::ReadObject(int rethrow) {
    VqObject* object = nullptr;
    try {
        VqObjectRecords* records = VqObjectRecords::Current();
        if (!records)
            throw VqException();
        // The object goes by reference, so the handlers below see whatever was made before a
        // throw.
        records->ReadObjectRecord(*this, object);
    } catch (const VqException& failure) {
        // Memory running out is no damage to pass over: it fails the read whatever the caller
        // asked for.
        if (rethrow || dynamic_cast<const VqMemoryException*>(&failure) ||
            dynamic_cast<const VqTerminateThread*>(&failure)) {
            DropPartial(object);
            throw;
        }
    } catch (...) {
        DropPartial(object);
        throw;
    }
    // Also reached after a dropped VqException, so the object may be null or only partly read.
    return object;
}

void VqArchive::DropPartial(VqObject* object) {
    // The partial object is lost to the caller: free it unless the container holds it (its
    // owner then deletes it).
    if (!container_ || !container_->Holds(object))
        delete object;
}

void VqArchive::SetObjectContainer(VqObjectContainer* container) {
    container_ = container;
}

void VqArchive::AddStreamObject(VqStream*, int32_t, int32_t, int32_t, int32_t, int32_t) {}

void VqArchive::StructureRead() {}

VqObjectRecords* VqObjectRecords::Current() {
    return gCurrentRecords.load(std::memory_order_acquire);
}

VqObjectRecords::VqObjectRecords() {
    gCurrentRecords.store(this, std::memory_order_release);
}

VqObjectRecords::~VqObjectRecords() {
    VqObjectRecords* expected = this;
    // Clears the pointer only while it still names this instance: if B was made after A,
    // destroying A leaves B current.
    gCurrentRecords.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

#include "fake_document.h"

#include "vq_stream_surrogate.h"

#include "vq_class_info.h"
#include "vq_archive.h"
#include "vq_exception.h"
#include "vq_item_attributes.h"
#include "vq_item_iterators.h"

#include <new>

namespace {
VqObject* CreateFakeDocument(uint16_t* version) {
    *version = 0;
    return new (std::nothrow) FakeDocument();
}
const ClassInfo gFakeDocumentClass(ClassKey(FakeDocument::kClassId), CreateFakeDocument);
} // namespace

FakeCommandStack::~FakeCommandStack() {
    for (VqCommand* command : done)
        delete command;
}

void FakeCommandStack::Execute(VqCommand* command) {
    if (!command)
        return;
    try {
        command->Do();
    } catch (...) {
        try {
            command->Undo();
        } catch (...) {
        }
        delete command;
        throw;
    }
    done.push_back(command);
}

bool FakeCommandStack::UndoLast() {
    if (done.empty())
        return false;
    VqCommand* command = done.back();
    done.pop_back();
    command->Undo();
    delete command;
    return true;
}

FakeDocument::FakeDocument(int32_t resolutionX, int32_t resolutionY)
    : VqDocument(resolutionX, resolutionY) {
    ++liveCount;
}

FakeDocument::FakeDocument(const VqWindow& window, int32_t resolutionX, int32_t resolutionY)
    : VqDocument(window, resolutionX, resolutionY) {
    ++liveCount;
}

FakeDocument::FakeDocument(const FakeDocument& other)
    : VqDocument(other), exclusive(other.exclusive), playOnDownload(other.playOnDownload),
      growsHorizontally(other.growsHorizontally), growsVertically(other.growsVertically),
      skipHidden(other.skipHidden), grandchildrenFirst(other.grandchildrenFirst) {
    ++liveCount;
}

FakeDocument::~FakeDocument() {
    --liveCount;
    // The children leave while the selection still exists.
    DeleteChildren();
}

void FakeDocument::WriteReferencedObjects(VqArchive& archive) {
    if (!grandchildrenFirst || archive.IsLoading()) {
        VqDocument::WriteReferencedObjects(archive);
        return;
    }
    ChildIterator children(this);
    for (VqItem* child = children.First(); child; child = children.Next()) {
        ChildIterator grandchildren(child);
        for (VqItem* g = grandchildren.First(); g; g = grandchildren.Next())
            archive.WriteObject(g);
        archive.WriteObject(child);
    }
    SharedStreamIterator streams(*this);
    for (VqSharedStream* shared = streams.First(); shared; shared = streams.Next())
        archive.WriteObject(shared->GetTarget());
}

VqItemIterator* FakeDocument::NewVisOrderIterator(VqItem* item) {
    if (skipHidden)
        return new NoHiddenVisOrderIterator(item);
    return VqDocument::NewVisOrderIterator(item);
}

void FakeDocument::SetReadOnly(int readOnly) {
    if (readOnly)
        SetAttribute(new VqReadOnlyAttribute());
    else
        DeleteAttribute(VqReadOnlyAttribute::kId);
}

const ClassInfo& FakeDocument::GetClassInfo() const {
    return gFakeDocumentClass;
}

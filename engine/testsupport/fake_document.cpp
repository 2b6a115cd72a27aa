#include "fake_document.h"

#include "vq_class_info.h"
#include "vq_exception.h"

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
    : VqDocument(resolutionX, resolutionY) {}

FakeDocument::FakeDocument(const VqWindow& window, int32_t resolutionX, int32_t resolutionY)
    : VqDocument(window, resolutionX, resolutionY) {}

FakeDocument::FakeDocument(const FakeDocument& other) : VqDocument(other) {}

FakeDocument::~FakeDocument() {
    // The children leave while the selection still exists.
    DeleteChildren();
}

const ClassInfo& FakeDocument::GetClassInfo() const {
    return gFakeDocumentClass;
}

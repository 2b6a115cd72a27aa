// FakeDocument: a document root for tests (item class 0x1F81), with a FakeSelection and a
// FakeCommandStack that runs and keeps the commands it is given. It archives as every document
// does (its items' record and its own object container); switches set its growth, its
// exclusive and read-only state, whether its visual order skips hidden children, and whether
// it writes each grandchild ahead of its parent (so a read sees children before their parent).
#pragma once

#include "fake_selection.h"
#include "vq_command.h"
#include "vq_document.h"

#include <vector>

class FakeCommandStack {
public:
    FakeCommandStack() = default;
    FakeCommandStack(const FakeCommandStack&) = delete;
    FakeCommandStack& operator=(const FakeCommandStack&) = delete;
    ~FakeCommandStack();
    // Runs Do and keeps the command; a command that raises is undone, deleted and the
    // exception passed on.
    void Execute(VqCommand* command);
    // Undoes and deletes the last command; false when there is none.
    bool UndoLast();
    std::vector<VqCommand*> done; // owned, oldest first
};

class FakeDocument : public VqDocument {
public:
    static constexpr int32_t kClassId = 0x1F81;
    FakeDocument(int32_t resolutionX = 96, int32_t resolutionY = 96);
    FakeDocument(const VqWindow& window, int32_t resolutionX = 96, int32_t resolutionY = 96);
    FakeDocument(const FakeDocument& other);
    ~FakeDocument() override;

    VqObject* Clone() const override { return new FakeDocument(*this); }
    const ClassInfo& GetClassInfo() const override;
    void WriteReferencedObjects(VqArchive& archive) override;
    int GrowsHorizontally() override { return growsHorizontally; }
    int GrowsVertically() override { return growsVertically; }
    VqItemIterator* NewVisOrderIterator(VqItem* item) override;
    // Sets or removes the read-only attribute (15).
    void SetReadOnly(int readOnly);

    void ExecuteCommand(VqCommand* command) override { commands.Execute(command); }
    VqSelection& GetSelection() override { return selection; }
    int IsExclusive() override { return exclusive; }
    int AllowsPlayOnDownload() override { return playOnDownload; }

    FakeSelection selection;
    FakeCommandStack commands;
    int exclusive = 1;
    int playOnDownload = 1;
    int growsHorizontally = 0;
    int growsVertically = 0;
    int skipHidden = 0;         // the visual order skips hidden children
    int grandchildrenFirst = 0; // each grandchild is written ahead of its parent

    // Documents alive in the process, so tests can show that reads leak nothing.
    static inline int liveCount = 0;
};

// FakeDocument: a document root for tests (item class 0x1F81), with a FakeSelection and a
// FakeCommandStack that runs and keeps the commands it is given.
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
    void SerializeBody(VqArchive&, uint32_t) override {}

    void ExecuteCommand(VqCommand* command) override { commands.Execute(command); }
    VqSelection& GetSelection() override { return selection; }
    int IsExclusive() override { return exclusive; }
    int AllowsPlayOnDownload() override { return playOnDownload; }

    FakeSelection selection;
    FakeCommandStack commands;
    int exclusive = 1;
    int playOnDownload = 1;
};

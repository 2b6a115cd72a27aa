// A command for tests that logs its calls ("<name>.Do", ".Undo", ".OnStacked", ".~") and can be
// told to throw, to grow while it does, to refuse undo or redo, and to report a size.
#pragma once

#include "vq_command.h"
#include "vq_exception.h"

#include <string>
#include <vector>

using Log = std::vector<std::string>;

class LoggedCommand : public VqCommand {
public:
    LoggedCommand(std::string name, Log* log, int16_t id = 16)
        : VqCommand(id), name_(std::move(name)), log_(log) {}
    ~LoggedCommand() override { log_->push_back(name_ + ".~"); }
    void Do() override {
        log_->push_back(name_ + ".Do");
        if (throwOnDo)
            throw VqException();
        size += grow;
    }
    void Undo() override {
        log_->push_back(name_ + ".Undo");
        if (throwOnUndo)
            throw VqException();
    }
    bool CanUndo() override { return canUndo; }
    bool CanRedo() override { return canRedo; }
    uint32_t GetSize() override { return size; }
    void OnStacked(VqCommandStack*) override { log_->push_back(name_ + ".OnStacked"); }

    bool throwOnDo = false;
    bool throwOnUndo = false;
    bool canUndo = true;
    bool canRedo = true;
    uint32_t size = 16;
    uint32_t grow = 0;

private:
    std::string name_;
    Log* log_;
};

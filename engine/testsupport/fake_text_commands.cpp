#include "fake_text_commands.h"

#include "column_style_record.h"
#include "fake_typing_command.h"
#include "vq_command.h"
#include "vq_exception.h"
#include "vq_kit_text.h"

#include <string>

namespace {

VqKitText& Require(const VqKitTextRef& ref) {
    VqKitText* text = ref.Get();
    if (!text)
        throw VqNullObject();
    return *text;
}

// Formatting swapped through one kit undo record.
class StyleChange : public VqCommand {
public:
    StyleChange(VqKitText* text, int16_t id) : VqCommand(id), text_(text) {}
    ~StyleChange() override {
        if (record_)
            pgDisposeUndo(record_);
    }
    void Do() override {
        const KitRef object = Require(text_).GetKitObject();
        if (!object)
            throw VqNullObject();
        if (!record_) {
            record_ = pgPrepareUndo(object, KIT_UNDO_FORMAT, nullptr);
            if (!record_)
                throw VqAllocationException();
            return;
        }
        Swap(object);
    }
    void Undo() override {
        const KitRef object = Require(text_).GetKitObject();
        if (!object || !record_)
            throw VqNullObject();
        Swap(object);
    }

private:
    void Swap(KitRef object) {
        const KitRef reverse = pgUndo(object, record_, 1, 0);
        if (!reverse)
            throw VqNullObject();
        record_ = reverse;
    }
    VqKitTextRef text_;
    KitRef record_ = 0;
};

class ColumnChange : public VqCommand {
public:
    ColumnChange(VqKitText* text, int32_t count, int32_t gap, int16_t id)
        : VqCommand(id), text_(text), count_(count), gap_(gap) {}
    void Do() override {
        VqKitText& text = Require(text_);
        text.GetColumns(oldCount_, oldGap_);
        text.ApplyColumns(count_, gap_);
    }
    void Undo() override { Require(text_).ApplyColumns(oldCount_, oldGap_); }

private:
    VqKitTextRef text_;
    int32_t count_;
    int32_t gap_;
    int32_t oldCount_ = 1;
    int32_t oldGap_ = 0;
};

class ColumnStyleChange : public VqCommand {
public:
    ColumnStyleChange(VqKitText* text, const ColumnStyleRecord& style, int16_t id)
        : VqCommand(id), text_(text), style_(style) {}
    void Do() override {
        VqKitText& text = Require(text_);
        old_ = text.columnStyle;
        text.columnStyle = style_;
    }
    void Undo() override { Require(text_).columnStyle = old_; }

private:
    VqKitTextRef text_;
    ColumnStyleRecord style_;
    ColumnStyleRecord old_;
};

} // namespace

FakeTextCommands::FakeTextCommands() : previous_(SetTextCommands(this)) {}

FakeTextCommands::~FakeTextCommands() {
    SetTextCommands(previous_);
}

VqCommand* FakeTextCommands::NewStyleChange(VqKitText* text, int16_t undoNameId) {
    log.push_back("style " + std::to_string(undoNameId));
    return new StyleChange(text, undoNameId);
}

VqCommand* FakeTextCommands::NewColumnStyleChange(VqKitText* text, int16_t count, int16_t gap,
                                                  int16_t undoNameId) {
    log.push_back("columns " + std::to_string(count) + " " + std::to_string(gap) + " " +
                  std::to_string(undoNameId));
    return new ColumnChange(text, count, gap, undoNameId);
}

VqCommand* FakeTextCommands::NewColumnStyleChange(VqKitText* text, const ColumnStyleRecord& style,
                                                  int16_t undoNameId) {
    log.push_back("columnStyle " + std::to_string(style.ruleKind) + " " +
                  std::to_string(undoNameId));
    return new ColumnStyleChange(text, style, undoNameId);
}

VqTypingCommand* FakeTextCommands::NewTypingCommand(VqKitText* text, char key) {
    log.push_back("typing " + std::to_string(static_cast<unsigned char>(key)));
    return NewFakeTypingCommand(text, key, false);
}

VqTypingCommand* FakeTextCommands::NewForwardDeleteTypingCommand(VqKitText* text) {
    log.push_back("forwardDelete");
    return NewFakeTypingCommand(text, 0, true);
}

// foTextImportGeometryPreservor: the first command of a plain-text import. Its Do remembers the
// text box's layout rule before the text goes in; its Undo, which runs after the insertions
// were taken out again, gives the box that rule back, so a box that grew on import shrinks back.
// Undo-name -1: the import's list names the step.
//
// The text is held by reference: a text that is gone, or has no kit object, is left alone.
// Threads: the user-interface thread.
#pragma once

#include "vq_command.h"
#include "vq_kit_text.h"

#include <memory>

class VqGeometry;

class foTextImportGeometryPreservor : public VqCommand {
public:
    explicit foTextImportGeometryPreservor(VqKitText* text);
    ~foTextImportGeometryPreservor() override;

    // A new stamp; with a kit object, a copy of the text's current rule.
    void Do() override;
    // A new stamp; with a kit object and a rule kept, the text takes the rule and lays itself
    // out from it.
    void Undo() override;

    // The rule kept by the last Do (null before one).
    const VqGeometry* GetSavedRule() const { return rule_.get(); }

private:
    VqKitTextRef text_;
    std::unique_ptr<VqGeometry> rule_;
};

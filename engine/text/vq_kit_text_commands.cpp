// The steps that text changes share: the undo step a change runs first and the settings report
// to the host.
#include "vq_kit_text.h"

#include "fo_document.h"
#include "vq_text_commands.h"

#include <algorithm>

void VqKitText::RunStyleCommand() {
    // The command snapshots the formatting before the change that follows it, so that the
    // change is one undo step of the document.
    VqDocument* document = GetDocument(0);
    if (!document)
        return;
    document->ExecuteCommand(GetTextCommands().NewStyleChange(this, VqTextCommands::kUndoStyle));
}

void VqKitText::RunColumnCommand(int32_t count, int32_t gap) {
    VqDocument* document = GetDocument(1);
    document->ExecuteCommand(GetTextCommands().NewColumnStyleChange(
        this, static_cast<int16_t>(std::clamp(count, 1, kMaxColumns)),
        static_cast<int16_t>(std::clamp<int32_t>(gap, 0, 0x7FFF)), VqTextCommands::kUndoColumns));
}

void VqKitText::ReportStyle() {
    if (auto* document = dynamic_cast<foDocument*>(GetDocument(0)))
        document->SendStyleInfo(this, 0);
}

void VqKitText::ReapplyLinkStyles() {
    ReapplyHyperlinkStyles();
}

// The two drop messages by which other tools turn a dropped item into a hyperlink in an
// editable document: "_Kez_MUI_DROP" (a drop object of the frame) and "_Kez_ManWD" (a block
// with the description and the target).
#pragma once

#include <windows.h>

#include <cstdint>

namespace foliotool {

struct DocumentRecord;

// The longest target a drop or the dialog passes on, and the description of a "_Kez_ManWD"
// block, which lies within its bytes 4 to 131.
constexpr size_t kMaxTarget = 512;
constexpr size_t kManualDescriptionSize = 128;
constexpr size_t kManualTargetOffset = 132;

LRESULT HyperlinkDrop(DocumentRecord* record, WPARAM phase, LPARAM dropObject);
LRESULT ManualWindowDrop(DocumentRecord* record, WPARAM phase, LPARAM block);

// Links the selection to target with description: with no selection (or none the engine
// reports) the description is inserted first, followed by a blank, and becomes the selection.
// Then tells the frame the form changed.
void LinkSelection(DocumentRecord* record, const char* target, const char* description);

} // namespace foliotool

// The bubble that shows a hyperlink's description when the mouse rests on it: a topmost pop-up
// owned by the view, sized to its text in the system's status font.
#pragma once

#include <windows.h>

namespace foliotool {

struct DocumentRecord;

// Shows the bubble for text at (x, y) in the view's client coordinates, kept inside the view.
// Character 127 in text is a line break (it becomes a carriage return in text itself).
void CreateBubbleWindow(DocumentRecord* record, char* text, int x, int y);
// The bubble's size for text (lines end at carriage returns) in that font.
SIZE MeasureBubbleText(HDC dc, HFONT font, const char* text);
// Where a bubble of that size goes for a requested point inside a client rectangle.
POINT PlaceBubble(POINT requested, SIZE size, const RECT& client);

LRESULT CALLBACK vq_BubbleTextWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace foliotool

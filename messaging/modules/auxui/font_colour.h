// The colour and font dialogs' records, made from and read back into the appearance record:
// plain conversions, the dialogs themselves run through the seam.
#pragma once

#include "prefs_records.h"

#include <windows.h>

#include <commdlg.h>

namespace auxui {

// The i-th (1 to 16) custom colour: a grey of i * 15.9375 per component, cut.
COLORREF CustomGrey(int i);
// A chosen black would read as "no colour" to the program.
COLORREF StoredColour(COLORREF chosen);

// The point size as kept (0 means 12), the face cut to 31 characters.
LOGFONTA LogFontFor(const AppearanceRecord& record, int logPixelsY /* 0: no device */);
// Flags, size limits and colour of the font dialog around font.
CHOOSEFONTA ChooseFontFor(HWND owner, LOGFONTA* font, COLORREF textColour);
// What an OK font dialog stores.
void StoreChosenFont(AppearanceRecord& record, const CHOOSEFONTA& chosen);

} // namespace auxui

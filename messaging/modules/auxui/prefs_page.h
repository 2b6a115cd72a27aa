// The page's dialog procedure and what it shows.
#pragma once

#include "prefs_records.h"

#include <windows.h>

#include <string>

namespace auxui {

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The sample texts for a record (resource strings 571 and 570 filled in).
std::string FontSampleText(const AppearanceRecord& record);
std::string MagnificationSampleText(const AppearanceRecord& record);

// The page's copy of the appearance record (zero while no page is open).
AppearanceRecord& PageAppearance();

} // namespace auxui

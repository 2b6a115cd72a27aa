// The Windows clipboard as another program uses it: tests and benchmarks empty it, offer data on
// it from a window of their own and read what is on it, outside any engine.
#pragma once

#include <windows.h>

#include <string>

// Empties the clipboard as window (null: no owner), then offers a copy of bytes as format when
// format is not 0. False when the clipboard could not be opened or refused the data.
bool OfferOnClipboard(HWND window, UINT format = 0, const std::string& bytes = {});

// The bytes of format on the clipboard, as long as its block (GlobalSize); "" when the format
// is absent or its owner supplied nothing. Asking may send the owner a render request. The
// clipboard is opened as reader (null: no window).
std::string ClipboardBytes(UINT format, HWND reader = nullptr);

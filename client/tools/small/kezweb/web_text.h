// Text rules of the web tool: addresses as the service's scripts see them, extension lists of
// helper applications, the user agent and page titles. Plain C++ over text.
#pragma once

#include <string>

namespace kezweb {

// The text with every blank turned into '+', cut before the second of two consecutive '?'.
std::string FixAddressText(const std::string& text);

// Whether the extension is one of the list's tokens, ignoring case. Tokens are separated by
// blanks, ',' and ';', each optionally led by '.' and '*' ("*.htm; *.html"); a token holds at
// most 31 characters and a longer run continues as the next token.
bool ExtensionInList(const char* list, const char* extension);

// The text after the path's last '.', or null when the path has none.
const char* FileExtension(const char* path);

// True only when both are given, the type is "application/unknown" and the extension is "mid"
// or "avi" (all ignoring case): files the client opens itself.
bool IsClientMediaFile(const char* contentType, const char* path);

// The user agent text for an engine of that version: "; Kez 3.0" from version 4 on; else the
// registry's "User Agent" value (null: it could not be read, which gives an empty text) with
// "; Kez 3.0" inserted before its first "; Windows", or the fixed text when the key could not
// be opened or the value has no "; Windows".
std::string BuildUserAgent(long version, bool keyOpened, const char* value);

// A title as the view keeps it: longer than 127 characters gives the first 125 and "..".
std::string CutTitle(const char* title);

// Case-insensitive comparisons of plain ASCII texts.
bool EqualNoCase(const std::string& a, const std::string& b);
bool StartsWithNoCase(const char* text, const char* prefix);

} // namespace kezweb

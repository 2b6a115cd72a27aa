// Turns checked resource bytes into Windows objects. Every function first runs the byte
// checks of rdb_payloads / rdb_menu_stream / rdb_dialog_check and answers the failure value
// (0, or -1 for dialog boxes) when the bytes do not fit. The caller keeps the bytes; the
// returned handle is the caller's.
#ifndef RDB_WIN_CONVERT_H
#define RDB_WIN_CONVERT_H

#include <windows.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Copies at most size - 1 characters and a NUL; answers the count copied. A null buffer or a
// size below 1 writes nothing and answers 0; bytes without NUL answer 0 and an empty string.
int rdbCopyString(std::span<const uint8_t> data, LPSTR buffer, int size);
// The same copy of text already decoded; nothing copies as an empty string and answers 0.
int rdbCopyText(std::optional<std::string_view> text, LPSTR buffer, int size);
HBITMAP rdbMakeBitmap(std::span<const uint8_t> data);
HICON rdbMakeIcon(std::span<const uint8_t> data, HINSTANCE instance);
// The last menu bar of the stream; bars it replaces are destroyed.
HMENU rdbMakeMenu(std::span<const uint8_t> data);
HACCEL rdbMakeAccelerators(std::span<const uint8_t> data);
HWND rdbCreateDialogFrom(std::span<const uint8_t> data, HINSTANCE instance, HWND parent,
                         DLGPROC proc, LPARAM param);
INT_PTR rdbDialogBoxFrom(std::span<const uint8_t> data, HINSTANCE instance, HWND parent,
                         DLGPROC proc, LPARAM param);

// The first 32-bit word, or the default when fewer than 4 bytes are there.
inline DWORD rdbDecodeValueOr(std::span<const uint8_t> data, DWORD defaultValue) {
    if (data.size() < 4) {
        return defaultValue;
    }
    return DWORD(data[0]) | (DWORD(data[1]) << 8) | (DWORD(data[2]) << 16) | (DWORD(data[3]) << 24);
}
#endif

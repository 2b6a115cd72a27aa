// The records the preferences page exchanges with the program, packed and little-endian, and
// the page and instance records of this process (pointer-sized fields; both sizes asserted).
#pragma once

#include "nmx_records.h"

#include <cstddef>
#include <cstdint>

namespace auxui {

// Ids of the program that the page asks and of the notification it hears.
constexpr uint32_t kIdAccount = 259;     // (6, 259, 3) read, (6, 259, 2) write
constexpr uint32_t kIdAppearance = 4;    // (6, 4, 3) read, (6, 4, 2) write
constexpr uint32_t kIdPreferences = 265; // (7, 265, 1) add pages; (6, 265, 2) add one
constexpr uint32_t kRead = 3;
constexpr uint32_t kWrite = 2;
constexpr uint32_t kAddPages = 1;
constexpr uint32_t kAddPage = 2;
constexpr uint32_t kPageDialog = 34;
constexpr uint32_t kRichTextClass = 0x10002;
constexpr uint32_t kRichTextItem = 2050;

#pragma pack(push, 1)

struct AccountRecord {
    uint8_t head[33];
    char text[19];         // byte 33; zero-terminated when the program sends it so
    uint32_t firstOption;  // byte 52
    uint32_t secondOption; // byte 56
};
static_assert(sizeof(AccountRecord) == 60);
static_assert(offsetof(AccountRecord, text) == 33);
static_assert(offsetof(AccountRecord, firstOption) == 52);

// Style bits: 1 underline, 2 bold, 4 italic, 8 strike-out.
struct AppearanceRecord {
    uint32_t options[4]; // bytes 0, 4, 8, 12
    uint32_t background; // byte 16, COLORREF
    uint8_t keep20[4];
    uint32_t textColour; // byte 24
    uint8_t keep28[4];
    uint32_t points; // byte 32; 0 means 12
    uint8_t keep36[4];
    uint32_t styleBits; // byte 40
    uint8_t keep44[4];
    char face[64];          // byte 48, not always terminated
    uint32_t magnification; // byte 112
    uint8_t keep116[4];
    uint32_t option5; // byte 120
};
static_assert(sizeof(AppearanceRecord) == 124);
static_assert(offsetof(AppearanceRecord, background) == 16);
static_assert(offsetof(AppearanceRecord, textColour) == 24);
static_assert(offsetof(AppearanceRecord, points) == 32);
static_assert(offsetof(AppearanceRecord, styleBits) == 40);
static_assert(offsetof(AppearanceRecord, face) == 48);
static_assert(offsetof(AppearanceRecord, magnification) == 112);
static_assert(offsetof(AppearanceRecord, option5) == 120);

// The page the program adds: {u32 0, u32 dialog, procedure, 16 zeros}.
struct PageRecord {
    uint32_t zero;
    uint32_t dialog;
    void* procedure;
    uint8_t zeros[16];
};
static_assert(sizeof(PageRecord) == nmx::BySize(28, 32));

#pragma pack(pop)

// A rich-text control's instance data: the text window, its window handle and the two creation
// values of its template item. Natural alignment: 12 bytes in 32-bit builds, 24 in 64-bit.
struct RichTextInstance {
    void* textWindow; // TveWindow*
    void* window;     // HWND
    uint16_t values[2];
};
static_assert(sizeof(RichTextInstance) == nmx::BySize(12, 24));

} // namespace auxui

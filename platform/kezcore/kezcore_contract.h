// The contract between the client's main program, the support library and every tool module:
// the shared information block, the tool records, the handler and entry-point types, and the
// kinds and ids that route tool messages. Every in-process record keeps its documented field
// order; handles and pointers are pointer-sized, so the offsets differ between 32 and 64 bits.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// Handler kinds.
enum : int {
    TOOL_KIND_MESSAGE = 1,
    TOOL_KIND_ATOM = 2,
    TOOL_KIND_PACKET = 4,
    TOOL_KIND_FRAME_UI = 6,
    TOOL_KIND_OBJECT = 8,
    TOOL_KIND_SECOND_BROADCAST = 10,
    TOOL_KIND_FILE = 11,
};

// The id that reaches every handler registered under (kind, TOOL_ID_BROADCAST).
constexpr int TOOL_ID_BROADCAST = 0xFF01;

// Ids of kind 1 that the frame and the support library answer.
constexpr int TOOL_ID_FRAME = 40;

// Most arguments a send or a post may carry.
constexpr int kMaxToolArgs = 16;

// A tool handler. Only the low 16 bits of message are compared. The handler writes 0 (not
// taken), 1 (taken) or 2 (taken and failed) into *status; the third argument is never read;
// args points at kMaxToolArgs pointer-sized slots, zero past the sender's count.
using ToolHandler = intptr_t (*)(uint32_t message, int32_t* status, intptr_t unused,
                                 intptr_t* args);

// The registration block whose address tools give as the owner of their registrations.
struct ToolRegistrationBlock {
    uint32_t toolId;
    uint32_t reserved;
};

// The support library's record of one loaded tool, handed to ToolInit and valid until ToolEnd
// returns. diagWord is also the tool's report target for ReportToolError.
struct ToolRecord {
    uint32_t diagWord;
    HINSTANCE instance;
    uint8_t flags;
    ToolRegistrationBlock registration;
};

// ToolInit(client, frame, unused, unused, instance, block, record, flag): 0 on success, -1 on
// failure. flag 1 means "started with the client; broadcast 35 follows".
using ToolInitProc = intptr_t (*)(intptr_t clientWindow, intptr_t frameWindow, intptr_t unused1,
                                  intptr_t unused2, intptr_t instance, intptr_t block,
                                  intptr_t record, intptr_t flag);
// ToolEnd(flag): returns 1.
using ToolEndProc = intptr_t (*)(intptr_t flag);

// Timer callback: the event's handle and the data given at creation.
using TimerCallback = void (*)(intptr_t event, intptr_t data);

#pragma pack(push, 1)
// The client-wide block the main program builds once and every tool reads. Tools never write
// it. Allocated by the main program as zero-filled shareable global memory.
struct SharedInfoBlock {
    uint16_t toolMsgId;      // registered message "KezToolMsg"
    uint32_t versionFlag;    // 1 when Windows is at least 3.1
    uint16_t windowsVersion; // low word of the version value: major in the low byte
    uint8_t reserved1[8];
    HACCEL accelerators;
    HMENU frameMenu;
    HICON appIcon;
    HINSTANCE instance;
    HWND frameWindow;
    HWND clientWindow;
    HWND toolbarWindow;
    uint8_t reserved2[4];
    int32_t showCommand;
    uint8_t reserved3[16];
    char appTitle[16];
    char appShortName[16];
    char frameClass[16];
    char childClass[16];
    char toolbarClass[16];
    uint32_t colorDepth; // 4, 8 or 24; 0 for an unknown COLORMODE
    char commandLine[128];
    HPALETTE palette;
    LOGPALETTE* paletteBlock;
    uint8_t reserved4[12];
    uint32_t closeAtStart; // set by another component: the frame closes at start-up
};
#pragma pack(pop)

#if INTPTR_MAX == INT64_MAX
static_assert(offsetof(SharedInfoBlock, accelerators) == 16);
static_assert(offsetof(SharedInfoBlock, instance) == 40);
static_assert(offsetof(SharedInfoBlock, frameWindow) == 48);
static_assert(offsetof(SharedInfoBlock, clientWindow) == 56);
static_assert(offsetof(SharedInfoBlock, toolbarWindow) == 64);
static_assert(offsetof(SharedInfoBlock, showCommand) == 76);
static_assert(offsetof(SharedInfoBlock, appTitle) == 96);
static_assert(offsetof(SharedInfoBlock, colorDepth) == 176);
static_assert(offsetof(SharedInfoBlock, commandLine) == 180);
static_assert(offsetof(SharedInfoBlock, palette) == 308);
static_assert(offsetof(SharedInfoBlock, paletteBlock) == 316);
static_assert(offsetof(SharedInfoBlock, closeAtStart) == 336);
static_assert(sizeof(SharedInfoBlock) == 340);
#else
static_assert(offsetof(SharedInfoBlock, accelerators) == 16);
static_assert(offsetof(SharedInfoBlock, instance) == 28);
static_assert(offsetof(SharedInfoBlock, frameWindow) == 32);
static_assert(offsetof(SharedInfoBlock, clientWindow) == 36);
static_assert(offsetof(SharedInfoBlock, toolbarWindow) == 40);
static_assert(offsetof(SharedInfoBlock, showCommand) == 48);
static_assert(offsetof(SharedInfoBlock, appTitle) == 68);
static_assert(offsetof(SharedInfoBlock, colorDepth) == 148);
static_assert(offsetof(SharedInfoBlock, commandLine) == 152);
static_assert(offsetof(SharedInfoBlock, palette) == 280);
static_assert(offsetof(SharedInfoBlock, paletteBlock) == 284);
static_assert(offsetof(SharedInfoBlock, closeAtStart) == 300);
static_assert(sizeof(SharedInfoBlock) == 304);
#endif

#include "tool_info.h"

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

// The word whose address every send passes: the taker writes 0 (not taken), 1 (taken) or
// 2 (taken and failed).
using ToolStatusWord = int32_t;
enum : ToolStatusWord {
    TOOL_STATUS_NOT_TAKEN = 0,
    TOOL_STATUS_TAKEN = 1,
    TOOL_STATUS_FAILED = 2,
};

// The argument block of a kind 2 (atom) call: pointer-sized slots, so in a 32-bit build the
// data pointer lies at +4, the length at +8, the form value at +12, the object id at +16 and
// the default result at +20. formValue and objectId hold 32-bit numbers whole.
struct AtomArgs {
    intptr_t reserved;      // 0
    intptr_t data;          // the atom's data bytes (may be 0); read only within length
    intptr_t length;        // 0 to 65535
    intptr_t formValue;     // the sender's form value: the SID of the call
    intptr_t objectId;      // an object of the form, or 0
    intptr_t defaultResult; // what the handler answers unless it computes another
};
static_assert(sizeof(AtomArgs) / sizeof(intptr_t) <= kMaxToolArgs);
#if INTPTR_MAX == INT64_MAX
static_assert(offsetof(AtomArgs, data) == 8 && offsetof(AtomArgs, length) == 16);
static_assert(offsetof(AtomArgs, formValue) == 24 && offsetof(AtomArgs, objectId) == 32);
static_assert(offsetof(AtomArgs, defaultResult) == 40 && sizeof(AtomArgs) == 48);
#else
static_assert(offsetof(AtomArgs, data) == 4 && offsetof(AtomArgs, length) == 8);
static_assert(offsetof(AtomArgs, formValue) == 12 && offsetof(AtomArgs, objectId) == 16);
static_assert(offsetof(AtomArgs, defaultResult) == 20 && sizeof(AtomArgs) == 24);
#endif

// The support library's record of one client object (a form or an area of it), the first
// argument of every kind 8 message. The library owns it; handlers write only createdWindow,
// dataLength/data (both ways), resultCode and styleBits. Object handles (formObject,
// secondObject) are non-zero 32-bit numbers that are never reused; a stale one answers 0.
struct ToolObjectRecord {
    int16_t kind;           // 8 and 9 document windows (9 opened for editing)
    HWND parentWindow;      // made by the library
    HWND createdWindow;     // the tool's window for the object, written by the tool
    uint32_t ownerToolId;   // a tool acts only on objects of its own id
    int32_t requestedWidth; // 0: fill the form
    int32_t requestedHeight;
    int32_t currentWidth;
    int32_t currentHeight;
    int32_t x;
    int32_t y;
    uint32_t dataLength;
    void* data;
    intptr_t formObject;
    intptr_t secondObject; // a file or printer object of the frame
    int32_t resultCode;    // 1 done; 521 data filled with a document
    uint32_t styleBits;
    HWND* windowVariable; // where the tool keeps the object's window, or null
};
#if INTPTR_MAX == INT64_MAX
static_assert(offsetof(ToolObjectRecord, parentWindow) == 8);
static_assert(offsetof(ToolObjectRecord, ownerToolId) == 24);
static_assert(offsetof(ToolObjectRecord, dataLength) == 52);
static_assert(offsetof(ToolObjectRecord, data) == 56);
static_assert(offsetof(ToolObjectRecord, windowVariable) == 88);
#else
static_assert(offsetof(ToolObjectRecord, parentWindow) == 4);
static_assert(offsetof(ToolObjectRecord, ownerToolId) == 12);
static_assert(offsetof(ToolObjectRecord, dataLength) == 40);
static_assert(offsetof(ToolObjectRecord, data) == 44);
static_assert(offsetof(ToolObjectRecord, windowVariable) == 64);
#endif

// The id of the object notifications that reach every kind 8 handler, with their messages.
enum : int {
    TOOL_OBJECT_CREATE = 0,  // make the object's window
    TOOL_OBJECT_DESTROY = 1, // the form closes
    TOOL_OBJECT_DATA = 2,
    TOOL_OBJECT_SIZE = 12, // the form was resized; current sizes hold the new size
};

#pragma pack(push, 1)
// One file transfer as the service describes it: 957 bytes, little-endian, no pointers; it is
// stored whole in client databases and so keeps its bytes exactly.
struct TransferRecord {
    uint16_t flags; // TRANSFER_* bits
    uint8_t kind;   // non-zero: resume
    uint32_t reserved1;
    uint32_t packets; // packet count, starts at 1
    uint32_t fileId;
    uint32_t value; // sent with requests
    uint32_t length;
    uint32_t resume; // bytes written
    uint32_t reserved2;
    char name[21];
    char description[33];
    uint8_t reserved3[92];
    char fileName[260];  // spool or file name
    char directory[260]; // spool or download directory
    char originalName[260];
};
#pragma pack(pop)
static_assert(offsetof(TransferRecord, kind) == 2 && offsetof(TransferRecord, packets) == 7);
static_assert(offsetof(TransferRecord, fileId) == 11 && offsetof(TransferRecord, value) == 15);
static_assert(offsetof(TransferRecord, length) == 19 && offsetof(TransferRecord, resume) == 23);
static_assert(offsetof(TransferRecord, name) == 31 && offsetof(TransferRecord, description) == 52);
static_assert(offsetof(TransferRecord, fileName) == 177 &&
              offsetof(TransferRecord, directory) == 437 &&
              offsetof(TransferRecord, originalName) == 697);
static_assert(sizeof(TransferRecord) == 957);

enum : uint16_t {
    TRANSFER_IN_PROGRESS = 0x1,
    TRANSFER_ESCAPE_PENDING = 0x20,
    TRANSFER_STRIP_HEADER = 0x40,
    // Spooled; for the document tool the same bit means "from the service's archive".
    TRANSFER_SPOOLED = 0x80,
    TRANSFER_FINISHED = 0x100,
};

// File and transfer notifications: kind 11, id 8. One argument layout per message serves every
// sender and receiver (slots of the argument block, in order):
//    2 TOOL_FILE_OPEN       file object, file type
//   12 TOOL_FILE_FINISHED   file id, bytes written, file length, TransferRecord*, full path, 0
//   13 TOOL_FILE_FAILED     file id
//   16 TOOL_FILE_BLOCK      TransferRecord*, block address, block byte count
//   17 TOOL_FILE_STARTING   file name, TransferRecord*, value, uint32_t* answer, file handle or
//                           0; a status of 1 takes the progress display
//   18 TOOL_FILE_CANCELLED  file id
//   21 TOOL_FILE_BATCH_ENDED (none)
//   22 TOOL_FILE_DROPPED    full path (at most 259 characters)
//   27 TOOL_FILE_STORED     TransferRecord*
//   28 TOOL_FILE_RECORD     TransferRecord*
constexpr int TOOL_ID_FILE = 8;
enum : int {
    TOOL_FILE_OPEN = 2,
    TOOL_FILE_FINISHED = 12,
    TOOL_FILE_FAILED = 13,
    TOOL_FILE_BLOCK = 16,
    TOOL_FILE_STARTING = 17,
    TOOL_FILE_CANCELLED = 18,
    TOOL_FILE_BATCH_ENDED = 21,
    TOOL_FILE_DROPPED = 22,
    TOOL_FILE_STORED = 27,
    TOOL_FILE_RECORD = 28,
};

#include "tool_info.h"

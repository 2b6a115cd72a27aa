// The messaging program's core library as the messaging modules use it: the object manager,
// SNAC buffers, nicknames, guarded memory, lists, profile values and debug texts.
//
// Threads: everything here runs on the program's user-interface thread; nothing is locked.
// Errors: no call throws; each answers 0 (or null) when it cannot do what was asked.
//
// Wire form of a SNAC, shared with the server:
//   header, 10 bytes: u16 family, u16 subtype, u16 flags, u32 request id;
//   every number on the wire is big-endian;
//   a TLV is u16 type, u16 length, then length bytes of value;
//   SNACPutString writes a u16 length and the characters (no terminator);
//   a nickname is a u8 length (1 to 32) and its characters;
//   a nickname with information is the nickname, then the first 22 bytes of NickInfo as they
//   stand (the class byte is the third of them).
// Nicknames are 1 to 32 printable characters, not all spaces; two nicknames are the same when
// they match ignoring case and spaces.
#pragma once

#include <cstdint>

extern "C" {

// --- Object manager --------------------------------------------------------------------------

// The record every handler gets. No pointer lies before byte 20, so the offsets hold in 32-bit
// and 64-bit builds alike.
#pragma pack(push, 1)
struct OMCallRecord {
    uint32_t kind;      // byte 0
    uint32_t id;        // byte 4: the id the handler was registered under
    uint32_t message;   // byte 8
    uint32_t size;      // byte 12
    uint32_t depth;     // byte 16: nesting of sends when this call was made
    uint32_t unhandled; // byte 20: preset to 1; a handler that takes the message sets 0
};
#pragma pack(pop)
static_assert(sizeof(OMCallRecord) == 24);

// A handler answers a 32-bit result. data is valid only during the call.
typedef uint32_t (*OMHandler)(OMCallRecord* call, uint32_t message, uint32_t size, void* data);

// Registers handler under (kind, id). Several handlers may share one (kind, id); a send offers
// the message to them in registration order until one takes it. Answers nonzero on success,
// 0 when out of memory or when failure of this registration was requested for a test.
// Registering the same (kind, id, handler) twice is refused (0).
uint32_t OMRegister(uint32_t kind, uint32_t id, OMHandler handler);

// Removes the registration of (kind, id, handler); safe during a dispatch, including the
// handler's own. Answers nonzero when it was registered.
uint32_t OMUnregister(uint32_t kind, uint32_t id, OMHandler handler);

// Offers (message, size, data) to the handlers of (kind, id). Answers the result of the
// handler that took it, or 0 when none did. Sends may nest up to 64 deep (deeper ones answer 0).
uint32_t OMSendMessage(uint32_t kind, uint32_t id, uint32_t message, uint32_t size,
                       const void* data);

// As OMSendMessage, but the receiver may fill the record at data.
uint32_t OMSendMessageByRef(uint32_t kind, uint32_t id, uint32_t message, uint32_t size,
                            void* data);

// --- SNAC buffers ----------------------------------------------------------------------------

// A cursor over memory that the caller owns. Writing and reading share the one position.
struct SNACBuffer {
    uint8_t* memory;
    uint32_t capacity;
    uint32_t position;
};

// Starts a cursor at the start of memory (capacity bytes). Answers 0 when buffer is null or
// memory is null with a nonzero capacity.
uint32_t SNACOpen(SNACBuffer* buffer, uint32_t capacity, void* memory);

// Every put answers 0 and writes nothing when the rest does not fit.
uint32_t SNACPutHeader(SNACBuffer* buffer, uint16_t family, uint16_t subtype, uint16_t flags,
                       uint32_t requestId);
uint32_t SNACPutByte(SNACBuffer* buffer, uint8_t value);
uint32_t SNACPutWord(SNACBuffer* buffer, uint16_t value);
uint32_t SNACPutLong(SNACBuffer* buffer, uint32_t value);
uint32_t SNACPutBlock(SNACBuffer* buffer, uint32_t length, const void* data);
// u16 length and the characters; 0 when the text is longer than 65535 characters.
uint32_t SNACPutString(SNACBuffer* buffer, const char* text);
// u8 length and the characters; 0 for a null, empty or longer than 255 characters name.
uint32_t PutSNACNickname(SNACBuffer* buffer, const char* nickname);

// Every get answers 0 and consumes nothing when the data runs short.
uint32_t SNACGetHeader(SNACBuffer* buffer, uint16_t* family, uint16_t* subtype, uint16_t* flags,
                       uint32_t* requestId);
uint32_t SNACGetByte(SNACBuffer* buffer, uint8_t* value);
uint32_t SNACGetWord(SNACBuffer* buffer, uint16_t* value);
uint32_t SNACGetBlock(SNACBuffer* buffer, uint32_t length, void* data);
uint32_t SNACSkipBytes(SNACBuffer* buffer, uint32_t length);
// Reads a nickname into out (at least 33 bytes), zero-terminated; 0 for a length of 0 or
// above 32.
uint32_t GetSNACNickname(SNACBuffer* buffer, char* out);
// Reads a nickname with information into a 55-byte NickInfo.
uint32_t GetSNACNickWithInfo(SNACBuffer* buffer, void* nickInfo);
uint32_t SNACBytesRemaining(const SNACBuffer* buffer);
uint32_t SNACBytesTransferred(const SNACBuffer* buffer);

// --- Nicknames -------------------------------------------------------------------------------

uint32_t IsValidNickname(const char* text);
uint32_t IsSameNickname(const char* a, const char* b);

// --- Memory ----------------------------------------------------------------------------------

// Zero-filled block, or null. Each block lies between guard bytes that RealMemFree checks.
void* RealMemAlloc(uint32_t size);
// Keeps the contents up to the smaller size; new bytes are zero. Null block: as RealMemAlloc.
// On failure answers null and leaves the block as it was.
void* RealMemRealloc(void* block, uint32_t size);
// Null is ignored.
void RealMemFree(void* block);
// A guarded copy of text, or null.
char* o_strdup(const char* text);

// --- Lists -----------------------------------------------------------------------------------

// A list is a pointer to its first node; modules walk the nodes directly.
struct ListNode {
    void* item;
    ListNode* next;
};

uint32_t List_Init(ListNode** list);
// Appends a node for item (item stays the caller's until destroyed through the list).
uint32_t List_Add(ListNode** list, void* item);
uint32_t List_GetCount(ListNode** list);
// Unlinks the node of item and frees node and item with RealMemFree. 0 when absent.
uint32_t List_DestroyItem(ListNode** list, void* item);
// Frees every node and item and empties the list.
uint32_t List_DestroyAllItems(ListNode** list);

// --- Profile ---------------------------------------------------------------------------------

// In-memory profile values; unset keys read 0. The first argument is unused.
int32_t ProfGetLong(uint32_t reserved, const char* section, const char* key);
uint32_t ProfSetLong(uint32_t reserved, const char* section, const char* key, int32_t value);

// --- Debug texts -----------------------------------------------------------------------------

// Format as printf; the text is recorded (no window is ever opened).
void DebugMsg(const char* format, ...);
void DebugBox(const char* format, ...);

} // extern "C"

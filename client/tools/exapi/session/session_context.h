// Session contexts and atom tables. The service drives a tool with atoms: numbered script
// commands of an atom set, delivered as kind 2 messages whose id is the set and whose message
// is the atom number. This family turns each call into a call of a typed handler and keeps one
// SessionContext per service session (SID: the form value of the call), so that a sequence of
// atoms can build state across calls. Each module that links it has its own tables and
// contexts. User-interface thread only.
//
// Memory: contexts are blocks of tag "KERCON" and tables of tag "KERATT" of the support
// library; each is freed under the tag it was allocated with. The contexts form one list, the
// most recently used first, and so do the tables.
#pragma once

#include "kezcore_contract.h"

#include <cstddef>
#include <cstdint>

// The common head of every context; a tool's context type derives from it and adds its own
// fields, declaring its size with SetContextSize. Allocated zero-filled.
struct SessionContext {
    uint32_t sid;
    uint16_t atomSet;
    uint16_t atomNumber;
    uint16_t dataLength;
    int32_t status;         // returned as the handled value; 1 before each call
    const uint8_t* data;    // the atom's data during the call (length dataLength)
    uint32_t objectId;      // copied from the call's arguments
    intptr_t defaultResult; // copied from the call's arguments
    intptr_t result;        // returned to the library; the default result before each call
    SessionContext* next;
    SessionContext* previous;
    uint32_t formObject; // what the library answers for the SID ((1, 32, 26))
};

// Handlers by call kind. Results go into context->result, the handled value into
// context->status.
using ContextHandler = void (*)(SessionContext* context);                // kind 1
using ValueHandler = void (*)(SessionContext* context, uint32_t value);  // kinds 2, 3, 5
using TextHandler = void (*)(SessionContext* context, const char* text); // kind 4
using DataHandler = void (*)(SessionContext* context, const uint8_t* data, uint16_t length); // 6
using DefaultAtomHandler = void (*)(SessionContext* context, uint16_t atom, const uint8_t* data,
                                    uint16_t length);
using ContextCallback = void (*)(SessionContext* context);

// Call kinds:
//   0 none: the set's default handler, or not handled (status 0, the default result)
//   1 handler(context)
//   2, 3 handler(context, value): the data's first min(length, 4) bytes, big-endian
//   4 handler(context, text): a terminated copy of the data, valid during the call; null for
//     length 0
//   5 handler(context, 1 when that value is non-zero, else 0)
//   6 handler(context, data, length)
enum : uint32_t {
    ATOM_CALL_NONE = 0,
    ATOM_CALL_CONTEXT = 1,
    ATOM_CALL_VALUE = 2,
    ATOM_CALL_VALUE_SIGNED = 3,
    ATOM_CALL_TEXT = 4,
    ATOM_CALL_FLAG = 5,
    ATOM_CALL_DATA = 6,
};

// One entry of a table given to RegisterAtomTable; a list ends with a zero kind or handler.
struct AtomEntry {
    uint16_t atom;
    uint32_t kind;
    void (*handler)(); // of the kind's type; use the helpers below
};
inline AtomEntry OnContext(uint16_t atom, ContextHandler h) {
    return {atom, ATOM_CALL_CONTEXT, reinterpret_cast<void (*)()>(h)};
}
inline AtomEntry OnValue(uint16_t atom, ValueHandler h, uint32_t kind = ATOM_CALL_VALUE) {
    return {atom, kind, reinterpret_cast<void (*)()>(h)};
}
inline AtomEntry OnText(uint16_t atom, TextHandler h) {
    return {atom, ATOM_CALL_TEXT, reinterpret_cast<void (*)()>(h)};
}
inline AtomEntry OnFlag(uint16_t atom, ValueHandler h) {
    return {atom, ATOM_CALL_FLAG, reinterpret_cast<void (*)()>(h)};
}
inline AtomEntry OnData(uint16_t atom, DataHandler h) {
    return {atom, ATOM_CALL_DATA, reinterpret_cast<void (*)()>(h)};
}
constexpr AtomEntry kAtomListEnd = {0, 0, nullptr};

// Sets the size of a new context (at least sizeof(SessionContext)) and the callbacks called
// with each new context and with each context being closed (either may be null).
void SetContextSize(size_t size, ContextCallback creation, ContextCallback closing);

// Opens the set's table and stores every entry of the list (atoms 0 to 255; others are
// ignored); a default handler replaces the table's. On first use of a set it registers the
// atom dispatcher as (2, set) and, once for the module, the broadcast handler as (1, 0xFF01),
// both with owner "Kernel". Answers 0 when the table cannot be made or registered (nothing is
// left behind), non-zero otherwise.
int RegisterAtomTable(uint16_t atomSet, const AtomEntry* list, DefaultAtomHandler defaultHandler);

// Closes every context (each reported as "Force closing context for SID %lu" at level 1,
// closing callback, freed), unregisters the dispatchers and the broadcast handler and frees
// the tables. Called by the broadcast handler on message 45 and by the tool at ToolEnd.
void CloseAllContexts();

// The context of a SID, or null; does not change the order.
SessionContext* FindSessionContext(uint32_t sid);
// Live contexts and tables of the module (for tests).
size_t LiveSessionContexts();
size_t LiveAtomTables();

// The owner text of the family's registrations.
extern const char kKernelOwner[];

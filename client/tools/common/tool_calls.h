// Thin wrappers over the support library for tool code: sends and posts with pointer-sized
// arguments, the shared status word, and the calls of the client database, the profile and
// the paths. User-interface thread only (posts excepted).
#pragma once

#include "kezcore.h"

#include <cstdint>

namespace tool {

// The module's shared status word, for the many callers that never read it.
ToolStatusWord* SharedStatus();

// SendToolMessage with every argument widened to a pointer-sized slot.
template <class... A>
intptr_t Send(int kind, int id, int message, ToolStatusWord* status, A... args) {
    return kez::Send(kind, id, message, status, args...);
}
// The same with the shared status word.
template <class... A> intptr_t SendShared(int kind, int id, int message, A... args) {
    return kez::Send(kind, id, message, SharedStatus(), args...);
}
// PostToolMessage with pointer-sized arguments; 1 when queued.
template <class... A> intptr_t Post(int kind, int id, int message, A... args) {
    return kez::Post(kind, id, message, args...);
}

// Client database 1. GetRecord with a null buffer answers a block allocated under tag, which
// the caller frees with TagFree and the same tag; with a buffer, *length is its capacity on
// entry and the count copied on return. Null when the record is missing.
void* GetRecord(uint32_t id, void* buffer, uint16_t* length, const char* tag);
bool PutRecord(uint32_t id, const void* data, uint16_t length);
bool RecordExists(uint32_t id);
uint32_t NewGlobalId();
// Asks the service for a missing record; poll RecordExists afterwards.
void RequestRecord(uint32_t id);

// The client's profile (wkez.ini).
int ProfileInt(const char* section, const char* key, int defaultValue);
bool WriteProfileInt(const char* section, const char* key, int value);

// The path of name in the client directory into buffer (MAX_PATH characters); false, with an
// empty text, when it does not fit.
bool ClientFilePath(char* buffer, const char* name);

} // namespace tool

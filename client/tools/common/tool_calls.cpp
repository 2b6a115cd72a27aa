/*
 * Forwards record, profile and path calls to the support library, fixing the client database at 1
 * and turning integer results into bool where success is all that counts.
 */
#include "tool_calls.h"

namespace tool {
namespace {

ToolStatusWord g_sharedStatus;

} // namespace

// The word has static storage, so the pointer stays valid between calls, and its content is common
// to all users.
ToolStatusWord* SharedStatus() {
    return &g_sharedStatus;
}

void* GetRecord(uint32_t id, void* buffer, uint16_t* length, const char* tag) {
    return IDB_Get(1, id, buffer, length, tag);
}

bool PutRecord(uint32_t id, const void* data, uint16_t length) {
    return IDB_Put(1, id, data, length, 0, 0) != 0;
}

bool RecordExists(uint32_t id) {
    return IDB_Exists(1, id) != 0;
}

uint32_t NewGlobalId() {
    return IDB_GetGID();
}

void RequestRecord(uint32_t id) {
    IDB_DodRequest(id, id);
}

int ProfileInt(const char* section, const char* key, int defaultValue) {
    return KezGetProfileInt(section, key, defaultValue);
}

bool WriteProfileInt(const char* section, const char* key, int value) {
    return KezWriteProfileInt(section, key, value) != 0;
}

bool ClientFilePath(char* buffer, const char* name) {
    return KezGetClientFilePath(buffer, name) != 0;
}

} // namespace tool

// The client database exports and the stand-in's delivery on demand.
#include "core_log.h"
#include "kezcore.h"
#include "record_store.h"
#include "service_link.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace kezcore;

namespace {

// Reads a delivered record file; false when it is missing or larger than a record may be.
bool ReadRecordFile(const char* path, std::vector<uint8_t>* bytes) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart <= 0xFFFF;
    if (ok) {
        bytes->resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        ok = bytes->empty() ||
             (ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) &&
              read == bytes->size());
    }
    CloseHandle(file);
    return ok;
}

void Deliver(uint32_t id, const std::string& path) {
    std::vector<uint8_t> bytes;
    RecordStore* store = ClientDatabase(1);
    if (store == nullptr || !ReadRecordFile(path.c_str(), &bytes)) {
        LogLine("DOD", "%08x not delivered", id);
        return;
    }
    if (store->Put(id, bytes.data(), static_cast<uint16_t>(bytes.size())))
        LogLine("DOD", "%08x delivered %zu bytes", id, bytes.size());
}

} // namespace

extern "C" int DatabaseInit(const char* directory) {
    try {
        SetDatabaseDirectory(directory != nullptr ? directory : ClientDirectory());
        return ClientDatabase(1) != nullptr ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" void* IDB_Get(int database, uint32_t id, void* buffer, uint16_t* length,
                         const char* tag) {
    try {
        if (length == nullptr)
            return nullptr;
        const uint16_t capacity = *length;
        *length = 0;
        RecordStore* store = ClientDatabase(database);
        uint16_t size = 0;
        const uint8_t* data = store != nullptr ? store->Find(id, &size) : nullptr;
        if (data == nullptr)
            return nullptr;
        if (buffer == nullptr) {
            buffer = TagAlloc(tag != nullptr ? tag : "IDB_Get", size, 0);
            if (buffer == nullptr)
                return nullptr;
        } else if (size > capacity) {
            size = capacity;
        }
        std::memcpy(buffer, data, size);
        *length = size;
        return buffer;
    } catch (...) {
        return nullptr;
    }
}

extern "C" int IDB_Put(int database, uint32_t id, const void* data, uint16_t length, int, int) {
    try {
        if (data == nullptr && length != 0)
            return 0;
        RecordStore* store = ClientDatabase(database);
        return store != nullptr && store->Put(id, static_cast<const uint8_t*>(data), length) ? 1
                                                                                             : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" int IDB_Exists(int database, uint32_t id) {
    try {
        RecordStore* store = ClientDatabase(database);
        uint16_t size = 0;
        return store != nullptr && store->Find(id, &size) != nullptr ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" uint32_t IDB_GetGID(void) {
    try {
        RecordStore* store = ClientDatabase(1);
        return store != nullptr ? store->NewGlobalId() : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" int IDB_DodRequest(uint32_t id, uint32_t /*second*/) {
    try {
        LogLine("DOD", "%08x", id);
        char path[MAX_PATH];
        const int length = std::snprintf(path, sizeof path, "%s\\service\\records\\%08x.rec",
                                         ClientDirectory(), id);
        if (length < 0 || length >= MAX_PATH || !KezFileExists(path))
            return 1;
        const std::string file = path;
        RunLater(100, [id, file] { Deliver(id, file); });
        return 1;
    } catch (...) {
        return 0;
    }
}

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
    // Put takes its length as a uint16_t, so 65535 bytes is the most that survives the cast in
    // Deliver.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart <= 0xFFFF;
    if (ok) {
        bytes->resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        // An empty file is accepted as a record of no bytes, without a read. A read that comes up
        // short counts as failure.
        ok = bytes->empty() ||
             (ReadFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &read, nullptr) &&
              read == bytes->size());
    }
    CloseHandle(file);
    return ok;
}

// Copies size bytes. Records of up to 16 bytes, the common ones, go as two moves that may
// overlap, with no call.
inline void CopyRecord(uint8_t* to, const uint8_t* from, size_t size) {
    // For size 11 the head covers bytes 0 to 7 and the tail bytes 3 to 10; bytes 3 to 7 are
    // written twice with the same values. Both parts are loaded before either is stored.
    if (size >= 8 && size <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + size - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
    } else if (size >= 4 && size < 8) {
        // The same with 4-byte parts: size 5 moves bytes 0 to 3 and 1 to 4.
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
    } else if (size > 16) {
        std::memcpy(to, from, size);
    } else if (size != 0) {
        // Covers sizes 1 to 3 without a loop: size 1 writes index 0 three times, size 2 writes 0,
        // 1, 1 and size 3 writes 0, 1, 2.
        to[0] = from[0];
        to[size / 2] = from[size / 2];
        to[size - 1] = from[size - 1];
    }
}

// Run through RunLater, so it looks the store up itself instead of relying on a pointer taken at
// the time of the request. The record goes into database 1 under the requested id; a missing store
// or unreadable file leaves only a log line.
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

// A null directory selects the client directory. The directory is set before database 1 is asked
// for, and the answer is 1 only when that database is available. Like the other exports with a
// catch-all, it turns an exception into 0 so that none crosses the C interface.
extern "C" int DatabaseInit(const char* directory) {
    try {
        SetDatabaseDirectory(directory != nullptr ? directory : ClientDirectory());
        return ClientDatabase(1) != nullptr ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// length works both ways: the room in buffer on entry, the bytes copied on return, 0 when nothing
// is found. With a null buffer the entry value is ignored and a block of the record's size comes
// from TagAlloc, which passes to the caller. Otherwise a large record is cut: room for 8 and a
// record of 20 give 8 bytes and a length of 8.
extern "C" void* IDB_Get(int database, uint32_t id, void* buffer, uint16_t* length,
                         const char* tag) {
    try {
        if (length == nullptr)
            return nullptr;
        // Saved before the slot is cleared, because the same variable carries the capacity in and
        // the size out.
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
        CopyRecord(static_cast<uint8_t*>(buffer), data, size);
        *length = size;
        return buffer;
    } catch (...) {
        return nullptr;
    }
}

extern "C" int IDB_Put(int database, uint32_t id, const void* data, uint16_t length, int, int) {
    try {
        // Null data is accepted with length 0, which stores an empty record.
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
        // The pointer from Find decides, not the size, so size is only there to satisfy the call.
        return store != nullptr && store->Find(id, &size) != nullptr ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" uint32_t IDB_GetGID(void) {
    try {
        RecordStore* store = ClientDatabase(1);
        // New ids are drawn from database 1; 0 means that it is not available.
        return store != nullptr ? store->NewGlobalId() : 0;
    } catch (...) {
        return 0;
    }
}

// Answers 1 even when no file exists for the id: the request was taken, and the log shows it. Only
// an exception gives 0. Id 0x1A looks for service\records\0000001a.rec under the client directory.
extern "C" int IDB_DodRequest(uint32_t id, uint32_t /*second*/) {
    try {
        LogLine("DOD", "%08x", id);
        char path[MAX_PATH];
        const int length = std::snprintf(path, sizeof path, "%s\\service\\records\\%08x.rec",
                                         ClientDirectory(), id);
        if (length < 0 || length >= MAX_PATH || !KezFileExists(path))
            return 1;
        // The lambda needs its own copy of the path, as the local array is gone once this call
        // returns.
        const std::string file = path;
        RunLater(100, [id, file] { Deliver(id, file); });
        return 1;
    } catch (...) {
        return 0;
    }
}

extern "C" uint16_t IDB_OpenDatabase(uint32_t number, const char* fileName, int create) {
    try {
        // The handle is narrowed to 16 bits, the width the close, delete and enumerate exports
        // take. It is looked up by ClientDatabase, just as the database numbers of IDB_Get and
        // IDB_Put are.
        return static_cast<uint16_t>(OpenClientDatabase(number, fileName, create != 0));
    } catch (...) {
        return 0;
    }
}

extern "C" int IDB_CloseDatabase(uint16_t handle) {
    try {
        return CloseClientDatabase(handle) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" int IDB_DatabaseExists(uint32_t number, const char* fileName) {
    try {
        return ClientDatabaseExists(number, fileName) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

extern "C" int IDB_DeleteRecord(uint16_t handle, uint32_t id) {
    try {
        RecordStore* store = ClientDatabase(handle);
        // An unknown handle and a Remove that answers false both give 0.
        return store != nullptr && store->Remove(id) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Answers how many times the callback ran, including the call that stopped it: with three records
// and a 0 from the second call, the answer is 2. The callback's info and data pointers hold only
// during that call.
extern "C" int IDB_EnumRecords(uint16_t handle, IDB_EnumCallback callback, void* context) {
    try {
        RecordStore* store = ClientDatabase(handle);
        if (store == nullptr || callback == nullptr)
            return 0;
        int visited = 0;
        // The ids are taken first and each record copied, so the callback may change the store.
        for (uint32_t id : store->Ids()) {
            uint16_t length = 0;
            const uint8_t* data = store->Find(id, &length);
            // An earlier callback may have removed this record; it is then passed over and not
            // counted.
            if (data == nullptr)
                continue;
            const std::vector<uint8_t> copy(data, data + length);
            const IDB_RecordInfo info = {id, length};
            ++visited;
            if (callback(&info, copy.data(), context) == 0)
                break;
            // The callback may have closed the database, which would leave the old pointer
            // dangling, so the handle is looked up again before the next record.
            store = ClientDatabase(handle);
            if (store == nullptr)
                break;
        }
        return visited;
    } catch (...) {
        return 0;
    }
}

extern "C" int KezCreateDirectory(const char* path) {
    try {
        if (path == nullptr || path[0] == 0 || std::strlen(path) >= MAX_PATH)
            return 0;
        std::string folder = path;
        // Creates each parent in turn. The search starts at index 3 to step over a root such as
        // "C:\": for "C:\a\b" the loop creates "C:\a" and the call after it creates the full path.
        for (size_t at = folder.find_first_of("\\/", 3); at != std::string::npos;
             at = folder.find_first_of("\\/", at + 1))
            CreateDirectoryA(folder.substr(0, at).c_str(), nullptr);
        CreateDirectoryA(folder.c_str(), nullptr);
        // The results of CreateDirectoryA are ignored because it also fails for folders that
        // already exist; this final check decides the answer.
        return KezDirectoryExists(path);
    } catch (...) {
        return 0;
    }
}

extern "C" int KezDirectoryExists(const char* path) {
    if (path == nullptr || path[0] == 0)
        return 0;
    const DWORD attributes = GetFileAttributesA(path);
    // A plain file of that name gives 0.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

extern "C" int KezDriveHasRoom(const char* path, uint64_t bytes) {
    ULARGE_INTEGER available = {};
    // The figure asked for is the space available to the calling user, which a disk quota can make
    // smaller than the free space of the drive. An exact fit is enough.
    if (path == nullptr || !GetDiskFreeSpaceExA(path, &available, nullptr, nullptr))
        return 0;
    return available.QuadPart >= bytes ? 1 : 0;
}

/*
 * Stores records by 32-bit id in an append-only file with a copy in memory, and manages the client
 * databases built on it. Open replays the file through Load into table_; afterwards lookups use
 * memory, while Put, Remove and NewGlobalId first append an entry and then change memory. A
 * database is addressed by a handle: 1 is opened on first use by FindClientDatabase, 2 to 65 are
 * slots filled by OpenClientDatabase. The State() object owns the stores, so a store pointer is
 * good only until its database is closed.
 */
#include "record_store.h"

#include "core_log.h"

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <memory>

namespace kezcore {
namespace {

constexpr uint8_t kMagic[8] = {'K', 'Z', 'D', 'B', 1, 0, 0, 0};
// One byte of type, four of key and two of length. A record with 3 bytes of data takes 7 + 3 + 4 =
// 14 bytes in the file.
constexpr size_t kEntryHead = 7; // type, key, length
constexpr size_t kEntryCheck = 4;
constexpr uint8_t kTypeRecord = 1;
constexpr uint8_t kTypeGlobalId = 2;
constexpr uint8_t kTypeDeleted = 3;

// 32-bit FNV-1a. It detects damaged or half-written entries, not deliberate changes.
uint32_t Fnv(const uint8_t* bytes, size_t size, uint32_t hash = 2166136261u) {
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 16777619u;
    return hash;
}

uint32_t Read32(const uint8_t* p) {
    // Only the top byte needs the cast: as an int, a value of 128 or more shifted by 24 would
    // reach the sign bit.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Put32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

bool WriteAll(HANDLE file, const uint8_t* bytes, size_t size) {
    DWORD written = 0;
    // A short write counts as a failure, so Append can cut the partial entry off.
    return WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

} // namespace

RecordStore::~RecordStore() {
    Close();
}

bool RecordStore::Open(const std::string& path, const std::string& name) {
    Close();
    name_ = name;
    // Only reading is shared, so a second Open of the same file fails while this one holds it. A
    // missing file is created with size 0 and gets its header in Load.
    file_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        LogLine("DATABASE", "%s: cannot open %s (%lu)", name_.c_str(), path.c_str(),
                GetLastError());
        return false;
    }
    LARGE_INTEGER size = {};
    GetFileSizeEx(file_, &size);
    std::vector<uint8_t> bytes;
    if (size.QuadPart > 0) {
        // The file is read with one ReadFile call into one buffer, so its size has to stay within
        // the call's 32-bit count.
        if (size.QuadPart > 0x7FFFFFFF) {
            LogLine("DATABASE", "%s: file too large", name_.c_str());
            Close();
            return false;
        }
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        if (!ReadFile(file_, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
            read != bytes.size()) {
            LogLine("DATABASE", "%s: read failed", name_.c_str());
            Close();
            return false;
        }
    }
    Load(bytes);
    return true;
}

// Replays the entries in file order, so the last one for a key wins: a record, a second record and
// a deletion of the same id leave nothing in the table. Replay ends at the first entry that is
// incomplete or fails its check.
void RecordStore::Load(const std::vector<uint8_t>& bytes) {
    table_.Clear();
    lastGlobalId_ = 0;
    size_t good = 0;
    if (bytes.size() >= sizeof kMagic && std::memcmp(bytes.data(), kMagic, sizeof kMagic) == 0) {
        good = sizeof kMagic;
        // The smallest entry, 11 bytes, has to fit before the head is read; the full size is
        // tested once the length is known. In a 30-byte file a 14-byte entry at 8 moves good to
        // 22, and as 22 + 11 exceeds 30, the last 8 bytes are dropped.
        while (good + kEntryHead + kEntryCheck <= bytes.size()) {
            const uint8_t* entry = bytes.data() + good;
            const uint16_t length = static_cast<uint16_t>(entry[5] | (entry[6] << 8));
            const size_t total = kEntryHead + length + kEntryCheck;
            if (good + total > bytes.size())
                break;
            // With a failed check the length is unreliable too, so there is no way to find the
            // next entry.
            if (Read32(entry + kEntryHead + length) != Fnv(entry, kEntryHead + length))
                break;
            const uint32_t key = Read32(entry + 1);
            if (entry[0] == kTypeRecord)
                table_.Put(key, entry + kEntryHead, length);
            else if (entry[0] == kTypeDeleted)
                table_.Erase(key);
            else if (entry[0] == kTypeGlobalId && key > lastGlobalId_)
                lastGlobalId_ = key;
            good += total;
        }
    }
    LARGE_INTEGER cut = {};
    // Zero means that the header is absent or different. A new file gets its header here; any
    // other content is replaced by it.
    if (good == 0) {
        if (!bytes.empty())
            LogLine("DATABASE", "%s: not a database file, %zu bytes dropped", name_.c_str(),
                    bytes.size());
        cut.QuadPart = 0;
        SetFilePointerEx(file_, cut, nullptr, FILE_BEGIN);
        SetEndOfFile(file_);
        WriteAll(file_, kMagic, sizeof kMagic);
        return;
    }
    if (good < bytes.size())
        LogLine("DATABASE", "%s: entry cut at offset %zu, %zu bytes dropped", name_.c_str(), good,
                bytes.size() - good);
    // New entries have to follow the last good one directly; behind damaged bytes the next Load
    // would not reach them.
    cut.QuadPart = static_cast<LONGLONG>(good);
    SetFilePointerEx(file_, cut, nullptr, FILE_BEGIN);
    SetEndOfFile(file_);
}

// Returns the object to its unopened state, so Open can call it first and repeated calls do no
// harm.
void RecordStore::Close() {
    if (file_ != INVALID_HANDLE_VALUE)
        CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    table_.Clear();
    lastGlobalId_ = 0;
}

bool RecordStore::Remove(uint32_t id) {
    uint16_t length = 0;
    // An unknown id writes nothing. The deletion is written before the table changes, so after a
    // failed write the record remains readable.
    if (table_.Find(id, &length) == nullptr || !Append(kTypeDeleted, id, nullptr, 0))
        return false;
    table_.Erase(id);
    return true;
}

std::vector<uint32_t> RecordStore::Ids() const {
    return table_.Ids();
}

bool RecordStore::Append(uint8_t type, uint32_t key, const uint8_t* data, uint16_t length,
                         LARGE_INTEGER* start) {
    if (file_ == INVALID_HANDLE_VALUE)
        return false;
    std::vector<uint8_t> entry(kEntryHead + length + kEntryCheck);
    entry[0] = type;
    Put32(entry.data() + 1, key);
    // Low byte first, as Load reads it: length 300 is stored as 44, 1.
    entry[5] = static_cast<uint8_t>(length);
    entry[6] = static_cast<uint8_t>(length >> 8);
    if (length != 0)
        std::memcpy(entry.data() + kEntryHead, data, length);
    Put32(entry.data() + kEntryHead + length, Fnv(entry.data(), kEntryHead + length));
    LARGE_INTEGER end = {};
    LARGE_INTEGER at = {};
    if (!SetFilePointerEx(file_, end, &at, FILE_END))
        return false;
    if (start != nullptr)
        *start = at;
    if (!WriteAll(file_, entry.data(), entry.size())) {
        // A partial entry would hide every later one: cut it off again.
        SetFilePointerEx(file_, at, nullptr, FILE_BEGIN);
        SetEndOfFile(file_);
        LogLine("DATABASE", "%s: write failed (%lu)", name_.c_str(), GetLastError());
        return false;
    }
    return true;
}

// Writes the file first, then memory. A repeated id appends another entry, and the older one stays
// in the file but loses at replay.
bool RecordStore::Put(uint32_t id, const uint8_t* data, uint16_t length) {
    LARGE_INTEGER start = {};
    if (!Append(kTypeRecord, id, data, length, &start))
        return false;
    try {
        table_.Put(id, data, length);
    } catch (...) {
        // Memory refused: a record the caller was told failed must not come back at the next
        // start.
        SetFilePointerEx(file_, start, nullptr, FILE_BEGIN);
        SetEndOfFile(file_);
        throw;
    }
    return true;
}

// The number is written before it is handed out, so a restart does not issue it again. It travels
// in the key field with no data. After 0xFFFFFFFF comes 1, because 0 is the answer for failure.
uint32_t RecordStore::NewGlobalId() {
    uint32_t next = lastGlobalId_ + 1;
    if (next == 0)
        next = 1;
    if (!Append(kTypeGlobalId, next, nullptr, 0))
        return 0;
    lastGlobalId_ = next;
    return next;
}

// ---- The client databases ----

namespace {

struct Numbered {
    uint32_t number = 0;
    std::unique_ptr<RecordStore> store; // null: the handle is free
};

constexpr int kMaxNumbered = 64;

struct Databases {
    std::string directory;
    std::unique_ptr<RecordStore> first;
    Numbered numbered[kMaxNumbered]; // handle = index + 2
};

Databases& State() {
    static Databases* state = new Databases; // lives until the process ends
    return *state;
}

std::string Folder() {
    const Databases& state = State();
    return state.directory.empty() ? std::string(ClientDirectory()) : state.directory;
}

// Separators, wildcards and the two dot names are refused, so the name can only mean an entry
// directly in Folder(). Names of 244 characters or more are refused as well.
bool BareFileName(const char* name) {
    if (name == nullptr || name[0] == 0 || std::strlen(name) >= MAX_PATH - 16)
        return false;
    return std::strpbrk(name, "\\/:*?\"<>|") == nullptr && std::strcmp(name, ".") != 0 &&
           std::strcmp(name, "..") != 0;
}

} // namespace

RecordStore* detail::FindClientDatabase(int handle) {
    Databases& state = State();
    if (handle >= 2 && handle < kMaxNumbered + 2)
        return state.numbered[handle - 2].store.get();
    if (handle != 1)
        return nullptr;
    // A failed open leaves first null, so the next call with handle 1 tries again.
    if (state.first == nullptr) {
        auto store = std::make_unique<RecordStore>();
        if (!store->Open(Folder() + "\\client1.idb", "database 1"))
            return nullptr;
        state.first = std::move(store);
        openFirstDatabase = state.first.get();
    }
    return state.first.get();
}

// The number identifies a database: if it is already open, its handle is returned whatever
// fileName says. Otherwise the first free slot is taken; with slots 0 and 1 in use, free becomes
// 4, which is slot 2.
int OpenClientDatabase(uint32_t number, const char* fileName, bool create) {
    if (!BareFileName(fileName))
        return 0;
    Databases& state = State();
    int free = 0;
    for (int i = 0; i < kMaxNumbered; ++i) {
        if (state.numbered[i].store != nullptr && state.numbered[i].number == number)
            return i + 2;
        if (state.numbered[i].store == nullptr && free == 0)
            free = i + 2;
    }
    const std::string path = Folder() + "\\" + fileName;
    // Handles here start at 2, so free can use 0 for no slot left.
    if (free == 0 || (!create && GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES))
        return 0;
    auto store = std::make_unique<RecordStore>();
    char name[32];
    std::snprintf(name, sizeof name, "database %08x", number);
    if (!store->Open(path, name))
        return 0;
    // The slot is filled only after a successful Open; a failure leaves it free.
    state.numbered[free - 2].number = number;
    state.numbered[free - 2].store = std::move(store);
    return free;
}

bool CloseClientDatabase(int handle) {
    if (handle < 2 || handle >= kMaxNumbered + 2)
        return false;
    Numbered& entry = State().numbered[handle - 2];
    if (entry.store == nullptr)
        return false;
    // The handle becomes free, and a later open can give it to another database.
    entry.store.reset();
    entry.number = 0;
    return true;
}

bool ClientDatabaseExists(uint32_t number, const char* fileName) {
    for (const Numbered& entry : State().numbered)
        if (entry.store != nullptr && entry.number == number)
            return true;
    return BareFileName(fileName) &&
           GetFileAttributesA((Folder() + "\\" + fileName).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void SetDatabaseDirectory(const std::string& directory) {
    // Open stores belong to the old directory; a handle kept across the change would go on writing
    // there.
    CloseDatabases();
    State().directory = directory;
}

void CloseDatabases() {
    // Cleared before the store is destroyed, so it does not point at a dead object.
    detail::openFirstDatabase = nullptr;
    State().first.reset();
    for (Numbered& entry : State().numbered) {
        entry.store.reset();
        entry.number = 0;
    }
}

} // namespace kezcore

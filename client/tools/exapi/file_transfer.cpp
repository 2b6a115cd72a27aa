#include "file_transfer.h"

#include "byte_order.h"
#include "confined_path.h"
#include "exapi_state.h"
#include "install_records.h"
#include "start_packet.h"
#include "tool_boxes.h"
#include "tool_calls.h"
#include "tool_registrations.h"
#include "transfer_codec.h"
#include "transfer_estimates.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kSpoolDatabase = 997;
constexpr char kSpoolFile[] = "spool.lst";
constexpr uint32_t kDownloadDirectoryRecord = 0x1402000E;
constexpr uint32_t kSpeedRecord = 0x1400002A;
constexpr uint32_t kThumbValueRecord = 0x14000114;
constexpr uint32_t kThumbLettersRecord = 0x14000113;
constexpr uint32_t kProgressForm = 2656592;
constexpr uint32_t kStatusForm = 2101776;
constexpr uint32_t kManagerForm = 2101777;
constexpr size_t kRequestSize = 14;
constexpr uint32_t kWindowBytes = 4096;
constexpr int kPacketsPerCall = 9;
constexpr uint32_t kNoLength = 0xFFFFFF; // a 24-bit length that may have been cut

constexpr uint16_t Token(char a, char b) {
    return static_cast<uint16_t>(static_cast<uint8_t>(a) << 8 | static_cast<uint8_t>(b));
}

struct Engine {
    TransferRecord record = {};
    HANDLE file = INVALID_HANDLE_VALUE;
    std::string path;
    transfer::PacketDecoder decoder;
    bool requested = false; // a download was asked for; its start packet is due
    bool receiving = false;
    bool sending = false;
    uint32_t generation = 0; // grows whenever a transfer ends: callers re-check after calls out
    DWORD startTick = 0;
    unsigned lastPercent = 101;
    bool compress = true;
    uint32_t maxPayload = 1017;
    bool hasReply = false;
    uint8_t reply[2] = {};
    bool closeAfter = false;
    bool batch = false;
    bool statusWindow = false;
    uint32_t progressForm = kProgressForm;
    uint16_t spool = 0;
    std::string chosen; // the file the user chose to send in this session
    // The upload.
    uint8_t letter = 'x';
    std::vector<uint8_t> memory; // a thumbnail's bytes
    bool fromMemory = false;
    uint64_t uploadLength = 0;
    uint64_t consumed = 0; // input bytes coded
    uint32_t windowed = 0; // bytes sent since the service last asked for more
    bool paused = false;
    bool lastSent = false;
    std::vector<uint8_t> block; // the 16 KB read block
    size_t blockUsed = 0;
    size_t blockAt = 0;
    // The request being built by download-manager atoms.
    uint32_t numbers[24] = {};
    std::string texts[24];
};

Engine& State() {
    static Engine* engine = new Engine; // lives with the module
    return *engine;
}

// ---- Calls out ----

void SendRaw(const uint8_t* data, size_t size, void (*callback)(intptr_t) = nullptr,
             intptr_t value = 0) {
    tool::SendShared(1, 35, 6, data, size, callback, value);
}

void Answer(uint8_t type, int code = -1) {
    const uint8_t packet[3] = {'x', type, static_cast<uint8_t>(code)};
    SendRaw(packet, code < 0 ? 2 : 3);
}

template <class... A> intptr_t Notify(int message, A... args) {
    int32_t status = 0;
    return kez::Send(TOOL_KIND_FILE, TOOL_ID_FILE, message, &status, args...);
}

template <class... A> intptr_t NotifyStatus(int message, int32_t* status, A... args) {
    return kez::Send(TOOL_KIND_FILE, TOOL_ID_FILE, message, status, args...);
}

void Status(const std::string& text) {
    DebugLine("%s", text.c_str());
    tool::SendShared(1, 1, 288, kStatusForm, 2, text.c_str(), -1);
}

void Report(const std::string& text) {
    ToolReportAt(2, "%s", text.c_str());
    Status(text);
}

int Box(const char* text, const char* caption, UINT type) {
    return ToolMessageBox(text, caption, type);
}

void PutBig(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 24);
    at[1] = static_cast<uint8_t>(value >> 16);
    at[2] = static_cast<uint8_t>(value >> 8);
    at[3] = static_cast<uint8_t>(value);
}

uint32_t GetBig(const uint8_t* at) {
    return static_cast<uint32_t>(at[0]) << 24 | at[1] << 16 | at[2] << 8 | at[3];
}

// An atom's number: up to 4 bytes, big-endian.
uint32_t ReadBigValue(const uint8_t* data, size_t length) {
    return data != nullptr && length > 0
               ? ReadBigEndian(data, 0, static_cast<int>(std::min<size_t>(length, 4)))
               : 0;
}

std::string BaseName(const std::string& name) {
    const size_t slash = name.find_last_of("\\/");
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

std::string RecordName(const TransferRecord& record) {
    char name[kRecordText];
    CopyCut(name, sizeof name, record.originalName[0] != 0 ? record.originalName : record.fileName);
    return name;
}

uint32_t Speed() {
    if (Exapi().online) {
        int32_t status = 0;
        const intptr_t speed = kez::Send(1, 34, 17, &status);
        if (status != 0 && speed > 0)
            return static_cast<uint32_t>(speed);
    }
    uint8_t stored[2] = {};
    uint16_t length = sizeof stored;
    if (tool::GetRecord(kSpeedRecord, stored, &length, nullptr) != nullptr && length == 2 &&
        (stored[0] | stored[1]) != 0)
        return static_cast<uint32_t>(stored[0] << 8 | stored[1]);
    return transfer::kDefaultSpeed;
}

// ---- Spool ----

uint16_t SpoolDatabase() {
    Engine& engine = State();
    if (engine.spool == 0)
        engine.spool = IDB_OpenDatabase(kSpoolDatabase, kSpoolFile, 1);
    return engine.spool;
}

bool ReadSpoolRecord(uint32_t fileId, TransferRecord* record) {
    uint16_t length = sizeof *record;
    std::memset(record, 0, sizeof *record);
    if (SpoolDatabase() == 0 ||
        IDB_Get(SpoolDatabase(), fileId, record, &length, "xfr005") == nullptr ||
        length != sizeof *record)
        return false;
    record->name[sizeof record->name - 1] = 0;
    record->description[sizeof record->description - 1] = 0;
    record->fileName[kRecordText - 1] = 0;
    record->directory[kRecordText - 1] = 0;
    record->originalName[kRecordText - 1] = 0;
    return true;
}

void StoreSpoolRecord(const TransferRecord& record) {
    if (SpoolDatabase() != 0)
        IDB_Put(SpoolDatabase(), record.fileId, &record, sizeof record, 0, 0);
}

void DeleteSpoolRecord(uint32_t fileId) {
    if (SpoolDatabase() != 0)
        IDB_DeleteRecord(SpoolDatabase(), fileId);
}

std::string SpoolPath(uint32_t fileId) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.spl", static_cast<unsigned long>(fileId));
    return SpoolDirectory() + "\\" + name;
}

// ---- Progress ----

void ShowProgress() {
    Engine& engine = State();
    const unsigned percent = transfer::Percent(engine.record.resume, engine.record.length);
    if (percent == engine.lastPercent)
        return;
    engine.lastPercent = percent;
    tool::SendShared(1, 1, 288, engine.progressForm, 1,
                     Format("File Transfer - %u%%", percent).c_str(), static_cast<int>(percent));
    const std::string estimate = transfer::EstimateDuring(
        engine.record.resume, engine.record.length, GetTickCount() - engine.startTick, "remaining");
    tool::SendShared(1, 1, 288, engine.progressForm, 2, estimate.c_str(), -1);
}

// ---- Ending a transfer ----

void CloseFile() {
    Engine& engine = State();
    if (engine.file != INVALID_HANDLE_VALUE)
        CloseHandle(engine.file);
    engine.file = INVALID_HANDLE_VALUE;
}

void ResetTransfer() {
    Engine& engine = State();
    CloseFile();
    engine.requested = false;
    engine.receiving = false;
    engine.sending = false;
    engine.hasReply = false;
    engine.memory.clear();
    engine.fromMemory = false;
    engine.paused = false;
    engine.lastSent = false;
    engine.lastPercent = 101;
    ++engine.generation;
}

// A download ends without its file: 'x' 'A' with the code, the spool record deleted (a spooled
// file with it), notification 13.
void FailDownload(uint8_t code, const std::string& report) {
    Engine& engine = State();
    const TransferRecord record = engine.record;
    const bool spooled = record.flags & TRANSFER_SPOOLED;
    const std::string path = engine.path;
    ResetTransfer();
    if (!report.empty())
        Report(report);
    DeleteSpoolRecord(record.fileId);
    if (spooled && !path.empty())
        DeleteFileA(path.c_str());
    Answer('A', code);
    Notify(TOOL_FILE_FAILED, record.fileId);
    if (engine.batch) {
        engine.batch = false;
        Notify(TOOL_FILE_BATCH_ENDED);
    }
}

void CancelTransfer(bool ask, bool byUser) {
    Engine& engine = State();
    if (!engine.receiving && !engine.sending && !engine.requested)
        return;
    if (ask) {
        const uint32_t generation = engine.generation;
        const int answer = Box("Are you sure you want to cancel the file transfer?",
                               "Download Manager", MB_YESNO | MB_ICONQUESTION);
        if (answer != IDYES || generation != engine.generation)
            return;
    }
    if (engine.sending) {
        ResetTransfer();
        Answer('K', byUser ? 0xFD : 0xFF);
        return;
    }
    FailDownload(byUser ? 0xFD : 0xFF, "");
}

// ---- Downloads ----

// The decoder's file: blocks appended and reported (notification 16), bytes taken back from
// its end for a '[' whose bytes were flushed already.
class FileSink : public transfer::BlockSink {
public:
    explicit FileSink(uint32_t generation) : generation_(generation) {}
    bool Append(const uint8_t* data, size_t size) override {
        Engine& engine = State();
        DWORD written = 0;
        if (engine.generation != generation_ ||
            !WriteFile(engine.file, data, static_cast<DWORD>(size), &written, nullptr) ||
            written != size)
            return false;
        Notify(TOOL_FILE_BLOCK, &engine.record, data, size);
        return engine.generation == generation_;
    }
    bool TakeBack(size_t count, uint8_t* bytes) override {
        Engine& engine = State();
        LARGE_INTEGER back;
        back.QuadPart = -static_cast<LONGLONG>(count);
        DWORD read = 0;
        return engine.generation == generation_ &&
               SetFilePointerEx(engine.file, back, nullptr, FILE_CURRENT) &&
               ReadFile(engine.file, bytes, static_cast<DWORD>(count), &read, nullptr) &&
               read == count && SetFilePointerEx(engine.file, back, nullptr, FILE_CURRENT) &&
               SetEndOfFile(engine.file);
    }

private:
    uint32_t generation_;
};

// The expected size of the finished file, or 0 when the length cannot tell.
uint64_t ExpectedSize(const TransferRecord& record) {
    if (record.length == 0 || record.length >= kNoLength)
        return 0;
    if (record.flags & TRANSFER_STRIP_HEADER)
        return record.length > transfer::kMarkedHeaderSize
                   ? record.length - transfer::kMarkedHeaderSize
                   : 0;
    return record.length;
}

// Decodes one data packet into the file; false when the transfer ended.
bool ReceivePacket(const uint8_t* data, size_t size) {
    Engine& engine = State();
    const uint32_t generation = engine.generation;
    // The drive must hold the packet's bytes (a run unfolds to at most 256 bytes per 3).
    while (!KezDriveHasRoom(engine.record.directory, static_cast<uint64_t>(size) * 86)) {
        const int answer =
            Box("Out of disk space!", "Kezworks for Windows", MB_RETRYCANCEL | MB_ICONSTOP);
        if (generation != engine.generation)
            return false;
        if (answer != IDRETRY) {
            FailDownload(0xFF, "");
            return false;
        }
    }
    FileSink sink(generation);
    const transfer::DecodeStatus result = engine.decoder.Packet(data, size, sink);
    if (generation != engine.generation)
        return false;
    const std::string name = RecordName(engine.record);
    if (result == transfer::DecodeStatus::BadRepeat) {
        FailDownload(0xFF, name + ":Damaged packet caused download failure");
        return false;
    }
    if (result != transfer::DecodeStatus::Ok) {
        FailDownload(0xFF,
                     name + ":File write error caused download failure, removing file remains");
        return false;
    }
    const uint64_t expected = ExpectedSize(engine.record);
    if (expected != 0 && engine.decoder.fileBytes() > expected) {
        FailDownload(0xFF, name + ":The file is longer than announced; download failed");
        return false;
    }
    ++engine.record.packets;
    engine.record.resume = static_cast<uint32_t>(engine.decoder.fileBytes());
    if (engine.decoder.escapePending())
        engine.record.flags |= TRANSFER_ESCAPE_PENDING;
    else
        engine.record.flags &= ~TRANSFER_ESCAPE_PENDING;
    if (engine.record.flags & TRANSFER_SPOOLED)
        StoreSpoolRecord(engine.record);
    Notify(TOOL_FILE_STORED, &engine.record);
    if (generation != engine.generation)
        return false;
    ShowProgress();
    return generation == engine.generation;
}

void FinishDownload() {
    Engine& engine = State();
    const std::string name = RecordName(engine.record);
    const uint64_t expected = ExpectedSize(engine.record);
    if (expected != 0 && engine.decoder.fileBytes() != expected) {
        FailDownload(0xFF, name + ":The file ended short of its length; download failed");
        return;
    }
    if (!FlushFileBuffers(engine.file)) {
        FailDownload(
            0xFF, name + ":File write error caused download failure at end, removing file remains");
        return;
    }
    CloseFile();
    engine.lastPercent = 101;
    engine.record.resume = static_cast<uint32_t>(engine.decoder.fileBytes());
    tool::SendShared(1, 1, 288, engine.progressForm, 1, "File Transfer - 100%", 100);
    if (engine.hasReply)
        SendRaw(engine.reply, 2);
    engine.record.flags &= ~(TRANSFER_IN_PROGRESS | TRANSFER_ESCAPE_PENDING);
    engine.record.flags |= TRANSFER_FINISHED;
    if (engine.record.flags & TRANSFER_SPOOLED)
        StoreSpoolRecord(engine.record);
    Report(name + " has been transferred.");
    TransferRecord record = engine.record;
    const std::string path = engine.path;
    const uint64_t written = engine.decoder.fileBytes();
    ResetTransfer();
    Notify(TOOL_FILE_FINISHED, record.fileId, written, record.length, &record, path.c_str(), 0);
    if (engine.closeAfter)
        tool::Post(1, 13, 11);
}

// A unique name in directory for name: "name(2).ext" and on.
bool UniqueName(const std::string& directory, std::string* name) {
    std::string path;
    if (!JoinConfined(&path, directory, {name->c_str()}) ||
        GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return true;
    const size_t dot = name->find_last_of('.');
    const std::string stem = name->substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name->substr(dot);
    for (int i = 2; i < 1000; ++i) {
        const std::string candidate = stem + "(" + std::to_string(i) + ")" + extension;
        if (JoinConfined(&path, directory, {candidate.c_str()}) &&
            GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
            Report(Format("%s was renamed to %s due to filename conflict.", name->c_str(),
                          candidate.c_str()));
            *name = candidate;
            return true;
        }
    }
    return false;
}

void RefuseStart(bool upload, const std::string& why) {
    Report(why);
    if (upload) {
        Answer('K', 0xFF);
        return;
    }
    Engine& engine = State();
    engine.requested = false;
    Answer('A', 0xFF);
    Notify(TOOL_FILE_FAILED, engine.record.fileId);
}

void StartUpload(const StartPacket& start, bool formB);

void StartDownload(const StartPacket& start, bool formB) {
    Engine& engine = State();
    TransferRecord& record = engine.record;
    const bool resume = record.kind != 0 || record.resume != 0;
    const std::string base = BaseName(start.name);
    if (!IsConfinedPart(base.c_str(), true)) {
        RefuseStart(false, "Download name refused: " + start.name);
        return;
    }
    std::string directory;
    std::string fileName = base;
    if (record.flags & TRANSFER_SPOOLED) {
        directory = SpoolDirectory();
        fileName = BaseName(SpoolPath(record.fileId));
    } else if (start.flags & START_NAME_HAS_DIRECTORY) {
        std::string folder = start.name.substr(0, start.name.size() - base.size());
        if (!folder.empty())
            folder.pop_back(); // its separator
        std::string joined;
        if (!JoinConfined(&joined, DownloadDirectory(),
                          {folder.empty() ? nullptr : folder.c_str()})) {
            RefuseStart(false, "Download directory refused: " + start.name);
            return;
        }
        directory = joined;
    } else {
        directory = DownloadDirectory();
    }
    KezCreateDirectory(directory.c_str());
    if (!resume && !(record.flags & TRANSFER_SPOOLED) && !UniqueName(directory, &fileName)) {
        RefuseStart(false, base + ":File Open error caused download failure.");
        return;
    }
    record.length = start.length;
    if (start.marked)
        record.flags |= TRANSFER_STRIP_HEADER;
    CopyCut(record.fileName, sizeof record.fileName, fileName.c_str());
    CopyCut(record.directory, sizeof record.directory, directory.c_str());
    CopyCut(record.originalName, sizeof record.originalName, base.c_str());
    if (record.name[0] == 0)
        CopyCut(record.name, sizeof record.name, base.c_str());
    engine.hasReply = start.hasReply;
    std::memcpy(engine.reply, start.reply, 2);

    // The install may move the file into KEZTEMP or take back a record to resume.
    const uint32_t generation = engine.generation;
    uint32_t answer = 0;
    int32_t status = 0;
    NotifyStatus(TOOL_FILE_STARTING, &status, record.fileName, &record, record.value, &answer,
                 intptr_t{0});
    if (generation != engine.generation)
        return;
    if (status == 1 || formB)
        engine.progressForm = kProgressForm;
    record.fileName[kRecordText - 1] = 0;
    record.directory[kRecordText - 1] = 0;
    const bool resuming = record.kind != 0 || record.resume != 0;
    std::string path;
    if (!IsAbsoluteLocalPath(record.directory) ||
        !JoinConfined(&path, record.directory, {record.fileName}) ||
        !IsConfinedPart(record.fileName, true)) {
        RefuseStart(false, base + ":File Open error caused download failure.");
        return;
    }
    engine.path = path;
    engine.file =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    resuming ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER offset;
    offset.QuadPart = resuming ? record.resume : 0;
    LARGE_INTEGER size = {};
    if (engine.file != INVALID_HANDLE_VALUE &&
        (!GetFileSizeEx(engine.file, &size) || size.QuadPart < offset.QuadPart ||
         !SetFilePointerEx(engine.file, offset, nullptr, FILE_BEGIN) ||
         !SetEndOfFile(engine.file))) {
        CloseFile();
    }
    if (engine.file == INVALID_HANDLE_VALUE) {
        engine.path.clear();
        RefuseStart(false, base + ":File Open error caused download failure.");
        if (engine.batch) {
            engine.batch = false;
            Report("Batch download session terminated.");
            Notify(TOOL_FILE_BATCH_ENDED);
        }
        return;
    }
    engine.decoder.Start(resuming ? record.resume : 0, record.flags & TRANSFER_ESCAPE_PENDING,
                         record.flags & TRANSFER_STRIP_HEADER);
    if (!resuming)
        record.packets = 1;
    record.flags |= TRANSFER_IN_PROGRESS;
    engine.requested = false;
    engine.receiving = true;
    engine.startTick = GetTickCount();
    engine.lastPercent = 101;
    if (record.flags & TRANSFER_SPOOLED)
        StoreSpoolRecord(record);
    tool::SendShared(1, 1, 288, engine.progressForm, 2,
                     Format("Downloading Component [ %s ]", base.c_str()).c_str(), 0);
    Answer('G');
}

void StartPacketArrived(const uint8_t* data, size_t size, bool formB) {
    Engine& engine = State();
    StartPacket start;
    const bool upload = size > 0 && data != nullptr && (data[0] & START_UPLOAD);
    if (engine.receiving || engine.sending) {
        RefuseStart(upload, "A transfer is running; start packet refused");
        return;
    }
    // A start the engine did not ask for describes a new file.
    if (!engine.requested)
        engine.record = {};
    if (!ParseStartPacket(data, size, formB, &start)) {
        RefuseStart(upload, "Start packet refused: its name is not ended");
        return;
    }
    if (upload)
        StartUpload(start, formB);
    else
        StartDownload(start, formB);
}

// Sends the 14-byte request: 'e' to resume or 't' for a new file, 'k', the file id, the
// value and the packet count, big-endian.
void RequestDownload(bool resume) {
    Engine& engine = State();
    uint8_t request[kRequestSize] = {static_cast<uint8_t>(resume ? 'e' : 't'), 'k'};
    PutBig(request + 2, engine.record.fileId);
    PutBig(request + 6, engine.record.value);
    PutBig(request + 10, engine.record.packets);
    engine.record.kind = resume ? 1 : 0;
    engine.requested = true;
    SendRaw(request, sizeof request);
}

// (1, 7, 19): the install's 333-byte request {u32 value, u32 file id big-endian, u32 length}.
intptr_t RequestFromInstall(const uint8_t* data, size_t size) {
    Engine& engine = State();
    if (data == nullptr || size < 12 || engine.receiving || engine.sending)
        return 0;
    TransferRecord& record = engine.record;
    record = {};
    std::memcpy(&record.value, data, 4);
    record.fileId = GetBig(data + 4);
    std::memcpy(&record.length, data + 8, 4);
    record.packets = 1;
    // A waiting archive gives back its packet count: then the download resumes.
    const uint32_t generation = engine.generation;
    Notify(TOOL_FILE_RECORD, &record);
    if (generation != engine.generation)
        return 0;
    RequestDownload(record.packets > 1);
    return 1;
}

// ---- Spooled requests ----

void SpooledRequest(const uint8_t* data, size_t size) {
    Engine& engine = State();
    if (engine.receiving || engine.sending || engine.batch) {
        Box("You cannot view that graphic while downloading.", "Download Manager",
            MB_OK | MB_ICONSTOP);
        return;
    }
    if (data == nullptr || size < 12) {
        Report("Spooled request refused: too short");
        return;
    }
    const uint32_t fileId = GetBig(data);
    const uint32_t value = GetBig(data + 4);
    const uint32_t length = GetBig(data + 8);
    std::string name(reinterpret_cast<const char*>(data + 12), size - 12);
    name = name.substr(0, name.find_first_of(std::string("\x90\0", 2)));
    const std::string path = SpoolPath(fileId);
    KezCreateDirectory(SpoolDirectory().c_str());
    TransferRecord stored;
    if (ReadSpoolRecord(fileId, &stored)) {
        const bool present = KezFileExists(path.c_str()) != 0;
        if (present && (stored.flags & TRANSFER_IN_PROGRESS)) {
            const uint32_t generation = engine.generation;
            const int answer =
                Box("You have already started downloading this file, Do you wish to continue the "
                    "download?",
                    "Download Manager", MB_YESNOCANCEL | MB_ICONQUESTION);
            if (generation != engine.generation || engine.receiving || engine.sending)
                return;
            if (answer == IDCANCEL)
                return;
            if (answer == IDYES) {
                const uint64_t left =
                    stored.length > stored.resume ? stored.length - stored.resume : 0;
                if (!KezDriveHasRoom(SpoolDirectory().c_str(), left)) {
                    Box("You cannot continue this file due to insufficient disk space.",
                        "Download Manager", MB_OK | MB_ICONSTOP);
                    return;
                }
                engine.record = stored;
                engine.record.flags |= TRANSFER_SPOOLED;
                RequestDownload(true);
                return;
            }
        } else if (present && (stored.flags & TRANSFER_FINISHED)) {
            // Here already: the viewer gets it again.
            Notify(TOOL_FILE_FINISHED, fileId, stored.resume, stored.length, &stored, path.c_str(),
                   0);
            return;
        }
        Report("Cleaning up lost spool file:" + path);
        DeleteFileA(path.c_str());
        DeleteSpoolRecord(fileId);
    }
    if (!KezDriveHasRoom(SpoolDirectory().c_str(), length)) {
        Box("You do not have enough disk space to recieve this file", "Download Manager",
            MB_OK | MB_ICONSTOP);
        return;
    }
    engine.record = {};
    engine.record.fileId = fileId;
    engine.record.value = value;
    engine.record.length = length;
    engine.record.packets = 1;
    engine.record.flags = TRANSFER_SPOOLED;
    CopyCut(engine.record.originalName, sizeof engine.record.originalName, BaseName(name).c_str());
    RequestDownload(false);
}

// ---- Uploads ----

std::string FullPath(const std::string& path) {
    char full[MAX_PATH] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return length > 0 && length < MAX_PATH ? std::string(full) : std::string();
}

// True when the user chose path in this session, or agrees now.
bool MaySend(const std::string& path) {
    Engine& engine = State();
    const std::string full = FullPath(path);
    if (full.empty())
        return false;
    if (!engine.chosen.empty() && _stricmp(full.c_str(), engine.chosen.c_str()) == 0)
        return true;
    const std::string text =
        "The service asks to send this file:\n\n" + full + "\n\nDo you want to send it?";
    return Box(text.c_str(), "File Transfer", MB_YESNO | MB_ICONQUESTION) == IDYES;
}

bool NextBlock() {
    Engine& engine = State();
    engine.blockAt = 0;
    engine.blockUsed = 0;
    if (engine.fromMemory) {
        const size_t left = engine.memory.size() - static_cast<size_t>(engine.consumed);
        engine.blockUsed = std::min(left, transfer::kBlockSize);
        std::memcpy(engine.block.data(), engine.memory.data() + engine.consumed, engine.blockUsed);
        return true;
    }
    DWORD read = 0;
    if (!ReadFile(engine.file, engine.block.data(), static_cast<DWORD>(transfer::kBlockSize), &read,
                  nullptr))
        return false;
    engine.blockUsed = read;
    return true;
}

void ContinueUpload(intptr_t generation);

void SendUploadPackets() {
    Engine& engine = State();
    const uint32_t generation = engine.generation;
    std::vector<uint8_t> packet(engine.maxPayload + 8);
    for (int i = 0; i < kPacketsPerCall && engine.sending && !engine.paused && !engine.lastSent;
         ++i) {
        const size_t capacity = engine.maxPayload + (engine.compress ? 0 : 4);
        const size_t room = capacity > 3 ? capacity - 3 : 1;
        size_t produced = 0;
        while (produced < room && engine.consumed < engine.uploadLength) {
            if (engine.blockAt == engine.blockUsed && !NextBlock()) {
                ResetTransfer();
                Report("File read error caused upload failure");
                Answer('K', 0xFF);
                return;
            }
            if (engine.blockUsed == 0)
                break;
            size_t made = 0;
            const size_t used = transfer::EncodeSome(
                engine.block.data() + engine.blockAt, engine.blockUsed - engine.blockAt,
                engine.compress, packet.data() + 2 + produced, room - produced, &made);
            if (used == 0)
                break;
            engine.blockAt += used;
            engine.consumed += used;
            produced += made;
        }
        engine.windowed += static_cast<uint32_t>(produced);
        uint8_t type = 'd';
        if (engine.consumed >= engine.uploadLength) {
            type = 'e';
            engine.lastSent = true;
        } else if (engine.windowed >= kWindowBytes) {
            type = 'b';
            engine.paused = true;
        }
        packet[0] = engine.letter;
        packet[1] = type;
        packet[2 + produced] = transfer::kPacketEnd;
        const bool last = i == kPacketsPerCall - 1 && type == 'd';
        SendRaw(packet.data(), produced + 3, last ? ContinueUpload : nullptr,
                static_cast<intptr_t>(generation));
        if (generation != engine.generation)
            return;
        engine.record.resume = static_cast<uint32_t>(engine.consumed);
        ShowProgress();
    }
}

void ContinueUpload(intptr_t generation) {
    Engine& engine = State();
    if (engine.sending && static_cast<uint32_t>(generation) == engine.generation)
        SendUploadPackets();
}

void StartUpload(const StartPacket& start, bool formB) {
    Engine& engine = State();
    if (start.length == 0) {
        Box("You cannot transfer a file with a length of zero", "File Transfer",
            MB_OK | MB_ICONSTOP);
        Answer('K', 0xFF);
        return;
    }
    const uint32_t generation = engine.generation;
    if (!MaySend(start.name)) {
        if (generation == engine.generation)
            Answer('K', 0xFF);
        return;
    }
    if (generation != engine.generation || engine.receiving || engine.sending)
        return;
    const std::string path = FullPath(start.name);
    engine.record = {};
    CopyCut(engine.record.originalName, sizeof engine.record.originalName, BaseName(path).c_str());
    engine.block.resize(transfer::kBlockSize);
    engine.blockAt = engine.blockUsed = 0;
    engine.consumed = 0;
    engine.windowed = 0;
    engine.paused = engine.lastSent = false;
    engine.letter = 'x';
    if (formB) {
        char letters[8] = "HH";
        uint16_t length = sizeof letters - 1;
        if (tool::GetRecord(kThumbLettersRecord, letters, &length, nullptr) != nullptr)
            letters[length < sizeof letters ? length : sizeof letters - 1] = 0;
        uint32_t thumbValue = 517;
        length = 4;
        tool::GetRecord(kThumbValueRecord, &thumbValue, &length, nullptr);
        auto* thumb = reinterpret_cast<uint8_t*>(
            tool::SendShared(1, 1, 290, path.c_str(), thumbValue, letters));
        if (generation != engine.generation)
            return;
        if (thumb == nullptr) {
            Report("File open error caused upload failure");
            Answer('K', 0xFF);
            return;
        }
        uint32_t size = 0;
        std::memcpy(&size, thumb + 2, 4);
        engine.memory.assign(thumb, thumb + size);
        TagFree("thumb", thumb);
        engine.fromMemory = true;
        engine.uploadLength = size;
        engine.letter = start.letter;
        const long original = KezGetFileSize(path.c_str());
        uint8_t reply[10] = {start.letter, 'a'};
        PutBig(reply + 2, size);
        PutBig(reply + 6, original > 0 ? static_cast<uint32_t>(original) : 0);
        SendRaw(reply, sizeof reply);
        tool::SendShared(1, 1, 288, engine.progressForm, 2, "Now Uploading Image Thumbnail", 0);
    } else {
        engine.file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        LARGE_INTEGER size = {};
        if (engine.file == INVALID_HANDLE_VALUE || !GetFileSizeEx(engine.file, &size)) {
            CloseFile();
            Report("File open error caused upload failure");
            Answer('K', 0xFF);
            return;
        }
        engine.uploadLength = static_cast<uint64_t>(size.QuadPart);
        tool::SendShared(1, 1, 288, engine.progressForm, 2,
                         Format("Now Uploading %s", BaseName(path).c_str()).c_str(), 0);
    }
    engine.record.length = static_cast<uint32_t>(engine.uploadLength);
    engine.sending = true;
    engine.startTick = GetTickCount();
    SendUploadPackets();
}

// 'dt': the size of a local file the service would have sent, or 0xFF.
void UploadOffer(const uint8_t* data, size_t size) {
    Engine& engine = State();
    if (engine.receiving || engine.sending) {
        Box("You cannot upload a file at this time.", "File Transfer", MB_OK | MB_ICONSTOP);
        return;
    }
    std::string name(reinterpret_cast<const char*>(data), data != nullptr ? size : 0);
    name = name.substr(0, name.find_first_of(std::string("\x90\0", 2)));
    const uint8_t refused = 0xFF;
    if (name.empty() || name.size() >= MAX_PATH || !MaySend(name)) {
        SendRaw(&refused, 1);
        return;
    }
    const long length = KezGetFileSize(FullPath(name).c_str());
    if (length < 0) {
        SendRaw(&refused, 1);
        return;
    }
    uint8_t answer[4];
    PutBig(answer, static_cast<uint32_t>(length));
    SendRaw(answer, sizeof answer);
}

// 'ht': the user chooses a file; its name goes to the service.
void ChooseFile() {
    Engine& engine = State();
    char path[MAX_PATH] = {};
    if (tool::SendShared(1, 8, 64, path, "Send File") == 0 || path[0] == 0) {
        Answer('K', 0xFD);
        return;
    }
    path[MAX_PATH - 1] = 0;
    engine.chosen = FullPath(path);
    const std::string base = BaseName(engine.chosen);
    std::vector<uint8_t> reply = {'x', 'h'};
    reply.insert(reply.end(), base.begin(), base.end());
    SendRaw(reply.data(), reply.size());
}

// ---- Handlers ----

intptr_t HandlePacket(uint16_t token, const uint8_t* data, size_t size) {
    Engine& engine = State();
    switch (token) {
    case Token('7', 'F'):
    case Token('8', 'F'):
    case Token('F', 'F'):
    case Token('9', 'F'): {
        if (!engine.receiving) {
            Report("No File Transfer in Progress, Rejecting Packet...");
            return 0;
        }
        if (!ReceivePacket(data, size))
            return 0;
        if (token == Token('9', 'F'))
            FinishDownload();
        else if (token != Token('7', 'F'))
            Answer('G');
        return 0;
    }
    case Token('f', 't'):
        StartPacketArrived(data, size, false);
        return 0;
    case Token('T', 't'):
        StartPacketArrived(data, size, true);
        return 0;
    case Token('N', 't'):
        if (engine.sending) {
            engine.windowed = 0;
            engine.paused = false;
            SendUploadPackets();
        }
        return 0;
    case Token('a', 't'):
        if (engine.receiving || engine.sending || engine.requested) {
            Box("You cannot download another file at this time.", "File Transfer",
                MB_OK | MB_ICONSTOP);
            return 0;
        }
        if (size < 8)
            return 0;
        engine.record = {};
        engine.record.fileId = GetBig(data);
        engine.record.value = GetBig(data + 4);
        engine.record.packets = 1;
        RequestDownload(false);
        return 0;
    case Token('c', 't'):
        SpooledRequest(data, size);
        return 0;
    case Token('d', 't'):
        UploadOffer(data, size);
        return 0;
    case Token('h', 't'):
        ChooseFile();
        return 0;
    case Token('i', 't'):
    case Token('j', 't'): {
        std::string text(reinterpret_cast<const char*>(data), size);
        text = text.substr(0, text.find_first_of(std::string("\x90\0", 2)));
        if (token == Token('i', 't'))
            CopyCut(engine.record.name, sizeof engine.record.name, text.c_str());
        else
            CopyCut(engine.record.description, sizeof engine.record.description, text.c_str());
        return 0;
    }
    case Token('X', 'f'):
        if (engine.sending || (!engine.receiving && engine.requested))
            ResetTransfer();
        return 0;
    default: // 'xt' and the rest
        return 0;
    }
}

} // namespace

intptr_t TransferPacketHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    const auto token = static_cast<uint16_t>(message & 0xFFFF);
    static const uint16_t kTokens[] = {
        Token('7', 'F'), Token('8', 'F'), Token('F', 'F'), Token('9', 'F'), Token('f', 't'),
        Token('T', 't'), Token('N', 't'), Token('a', 't'), Token('c', 't'), Token('d', 't'),
        Token('h', 't'), Token('i', 't'), Token('j', 't'), Token('X', 'f'), Token('x', 't')};
    bool known = false;
    for (uint16_t t : kTokens)
        known = known || t == token;
    *status = known ? 1 : 0;
    if (!known)
        return 0;
    const auto* data = reinterpret_cast<const uint8_t*>(args[0]);
    const intptr_t length = args[1];
    if (length < 0 || length > 0xFFFF || (data == nullptr && length != 0)) {
        Report("Packet refused: bad length");
        return 0;
    }
    return HandlePacket(token, data, static_cast<size_t>(length));
}

intptr_t TransferAtomHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    Engine& engine = State();
    const auto* atom = reinterpret_cast<const AtomArgs*>(args);
    const auto* data = reinterpret_cast<const uint8_t*>(atom->data);
    const size_t length = atom->data != 0 && atom->length > 0 && atom->length <= 0xFFFF
                              ? static_cast<size_t>(atom->length)
                              : 0;
    const unsigned number = message & 0xFFFF;
    *status = 1;
    switch (number) {
    case 0:
        CancelTransfer(true, true);
        return atom->defaultResult;
    case 4:
        engine.closeAfter = !engine.closeAfter;
        return atom->defaultResult;
    case 5:
        return atom->defaultResult;
    case 7:
    case 8:
        engine.compress = number == 7;
        return atom->defaultResult;
    case 10:
        return TransferRunning() ? 1 : 0;
    case 11:
        tool::SendShared(1, 1, 238, 3, kManagerForm);
        return atom->defaultResult;
    case 12:
        if (length >= 4) {
            const uint32_t fileId = ReadBigValue(data, length);
            if (!(engine.receiving && engine.record.fileId == fileId)) {
                DeleteFileA(SpoolPath(fileId).c_str());
                DeleteSpoolRecord(fileId);
            }
        }
        return atom->defaultResult;
    case 14:
    case 15:
    case 16:
    case 22:
    case 23:
        engine.numbers[number] = ReadBigValue(data, length);
        return atom->defaultResult;
    case 17:
    case 18:
    case 21: {
        const size_t limit = number == 17 ? 33 : number == 21 ? 20 : kRecordText - 1;
        engine.texts[number].assign(reinterpret_cast<const char*>(data), std::min(length, limit));
        return atom->defaultResult;
    }
    case 19:
        if (!TransferRunning() && !engine.requested) {
            engine.record = {};
            engine.record.fileId = engine.numbers[14];
            engine.record.value = engine.numbers[15];
            engine.record.length = engine.numbers[16];
            engine.record.packets = 1;
            CopyCut(engine.record.description, sizeof engine.record.description,
                    engine.texts[17].c_str());
            CopyCut(engine.record.name, sizeof engine.record.name, engine.texts[21].c_str());
            RequestDownload(false);
        }
        return atom->defaultResult;
    case 20:
        tool::SendShared(1, 1, 238, 3, kManagerForm);
        return atom->defaultResult;
    default:
        *status = 0;
        return atom->defaultResult;
    }
}

intptr_t TransferServiceHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    Engine& engine = State();
    *status = 1;
    switch (message & 0xFFFF) {
    case 0:
        CancelTransfer(engine.sending, true);
        return 1;
    case 2:
        if (engine.batch)
            engine.closeAfter = !engine.closeAfter;
        return 1;
    case 3:
        engine.statusWindow = args[0] != 0;
        return 1;
    case 4:
    case 5:
        engine.progressForm = args[0] != 0 ? static_cast<uint32_t>(args[0]) : kProgressForm;
        return 1;
    case 7: {
        const auto fileId = static_cast<uint32_t>(args[0]);
        if (engine.receiving && engine.record.fileId == fileId)
            return 0;
        DeleteFileA(SpoolPath(fileId).c_str());
        DeleteSpoolRecord(fileId);
        return 1;
    }
    case 8:
    case 9:
    case 11:
    case 12:
        engine.statusWindow = true;
        return 1;
    case 14:
        return transfer::MinutesForSize(static_cast<uint32_t>(args[0]), Speed());
    case 15:
        return Speed();
    case 16:
        return TransferRunning() ? 1 : 0;
    case 19:
        return RequestFromInstall(reinterpret_cast<const uint8_t*>(args[0]),
                                  args[1] > 0 ? static_cast<size_t>(args[1]) : 333);
    default:
        *status = 0;
        return 0;
    }
}

intptr_t TransferFrameHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    Engine& engine = State();
    *status = 0;
    switch (message & 0xFFFF) {
    case 2:
        if (args[0] > 16 && args[0] <= 0xFFFF)
            engine.maxPayload = static_cast<uint32_t>(args[0]) - 7;
        break;
    case 3:
        SpoolDatabase();
        KezCreateDirectory(DownloadDirectory().c_str());
        break;
    case 19:
        if (engine.batch)
            Report("Download terminated due to lost connection");
        CancelTransfer(false, false);
        break;
    case 20:
        if (!TransferRunning())
            ResetTransfer();
        break;
    case 22:
        CancelTransfer(false, false);
        break;
    default:
        break;
    }
    return 0;
}

namespace {

intptr_t PacketEntry(uint32_t m, int32_t* s, intptr_t u, intptr_t* a) {
    try {
        return TransferPacketHandler(m, s, u, a);
    } catch (...) {
        *s = 0;
        return 0;
    }
}
intptr_t AtomEntry(uint32_t m, int32_t* s, intptr_t u, intptr_t* a) {
    try {
        return TransferAtomHandler(m, s, u, a);
    } catch (...) {
        *s = 0;
        return 0;
    }
}
intptr_t ServiceEntry(uint32_t m, int32_t* s, intptr_t u, intptr_t* a) {
    try {
        return TransferServiceHandler(m, s, u, a);
    } catch (...) {
        *s = 0;
        return 0;
    }
}
intptr_t FrameEntry(uint32_t m, int32_t* s, intptr_t u, intptr_t* a) {
    try {
        return TransferFrameHandler(m, s, u, a);
    } catch (...) {
        *s = 0;
        return 0;
    }
}

ToolRegistrations& Registrations() {
    static ToolRegistrations registrations = {
        {TOOL_KIND_PACKET, TOOL_ID_BROADCAST, PacketEntry, ToolRegistrations::Owner::None, 1},
        {TOOL_KIND_ATOM, 7, AtomEntry, ToolRegistrations::Owner::None, 1},
        {TOOL_KIND_MESSAGE, 7, ServiceEntry, ToolRegistrations::Owner::None, 1},
        {TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, FrameEntry, ToolRegistrations::Owner::None, 1},
    };
    return registrations;
}

} // namespace

bool RegisterTransferEngine() {
    Engine& engine = State();
    engine.chosen.clear();
    engine.compress = true;
    engine.closeAfter = engine.batch = engine.statusWindow = false;
    engine.progressForm = kProgressForm;
    return Registrations().Register();
}

void EndTransferEngine() {
    Engine& engine = State();
    if (engine.receiving && (engine.record.flags & TRANSFER_SPOOLED))
        StoreSpoolRecord(engine.record);
    ResetTransfer();
    if (engine.spool != 0)
        IDB_CloseDatabase(engine.spool);
    engine.spool = 0;
    engine.chosen.clear();
    Registrations().Unregister();
}

bool TransferRunning() {
    return State().receiving || State().sending;
}

std::string SpoolDirectory() {
    return ClientDirectory() + "\\spool";
}

std::string DownloadDirectory() {
    char stored[MAX_PATH] = {};
    uint16_t length = sizeof stored - 1;
    if (tool::GetRecord(kDownloadDirectoryRecord, stored, &length, nullptr) != nullptr) {
        stored[length < sizeof stored ? length : sizeof stored - 1] = 0;
        if (IsAbsoluteLocalPath(stored))
            return stored;
    }
    // The current directory of the client's drive.
    char current[MAX_PATH] = {};
    const std::string drive = ClientDirectory().substr(0, 2);
    const DWORD size = GetFullPathNameA(drive.c_str(), MAX_PATH, current, nullptr);
    std::string directory = size > 0 && size < MAX_PATH ? current : ClientDirectory();
    while (directory.size() > 3 && directory.back() == '\\')
        directory.pop_back();
    if (!IsAbsoluteLocalPath(directory.c_str()))
        directory = ClientDirectory();
    tool::PutRecord(kDownloadDirectoryRecord, directory.c_str(),
                    static_cast<uint16_t>(directory.size() + 1));
    return directory;
}

/*
 * Runs downloads packet by packet, keeps a spool of files that can be resumed later, and steers
 * uploads. Four handlers take packets, atoms, service calls and frame messages. A request fills
 * engine.record and goes out through RequestDownload; the start packet then opens the file, data
 * packets pass through the decoder into FileSink, and FinishDownload or FailDownload ends the run.
 * The handlers share the one Engine from State(). Notifications and message boxes may end or
 * replace the running transfer, so code that continues after them compares engine.generation with
 * a value saved before. RegisterTransferEngine sets the defaults and hooks the handlers up;
 * EndTransferEngine undoes it.
 */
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
#include "transfer_engine.h"
#include "transfer_estimates.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace transfer_engine;

namespace {

constexpr uint32_t kSpoolDatabase = 997;
constexpr char kSpoolFile[] = "spool.lst";
constexpr uint32_t kDownloadDirectoryRecord = 0x1402000E;
// Two bytes, high byte first; Speed() treats any other length, or a zero value, as not set.
constexpr uint32_t kSpeedRecord = 0x1400002A;
// Two letters and three 32-bit numbers: 2 + 3 * 4 = 14.
constexpr size_t kRequestSize = 14;
// The largest value 24 bits can hold. ExpectedSize gives up on lengths from here upward, which
// switches off the size checks for such files.
constexpr uint32_t kNoLength = 0xFFFFFF; // a 24-bit length that may have been cut

// Packs two letters into one number, the first in the high byte, so that tokens can serve as case
// labels: '7' 'F' is 0x37 and 0x46, giving 0x3746.
constexpr uint16_t Token(char a, char b) {
    return static_cast<uint16_t>(static_cast<uint8_t>(a) << 8 | static_cast<uint8_t>(b));
}

// An atom's number: up to 4 bytes, big-endian.
uint32_t ReadBigValue(const uint8_t* data, size_t length) {
    // Missing or empty data reads as 0. Bytes after the fourth are ignored, and fewer bytes give a
    // smaller number: 01 02 is 258.
    return data != nullptr && length > 0
               ? ReadBigEndian(data, 0, static_cast<int>(std::min<size_t>(length, 4)))
               : 0;
}

// The name for reports. The original name comes first because UniqueName may have changed fileName
// to something like "a(2).zip"; fileName stands in while no original name is set.
std::string RecordName(const TransferRecord& record) {
    char name[kRecordText];
    CopyCut(name, sizeof name, record.originalName[0] != 0 ? record.originalName : record.fileName);
    return name;
}

// Tries three sources in turn: the live value while online, the stored record, then the default.
// The result is therefore nonzero as long as kDefaultSpeed is.
uint32_t Speed() {
    if (Exapi().online) {
        int32_t status = 0;
        const intptr_t speed = kez::Send(1, 34, 17, &status);
        // Both tests are needed: status shows that the call was handled, and a speed of zero or
        // less is no use to the time estimate.
        if (status != 0 && speed > 0)
            return static_cast<uint32_t>(speed);
    }
    uint8_t stored[2] = {};
    uint16_t length = sizeof stored;
    // Example: the stored bytes 09 60 give 9 * 256 + 96 = 2400.
    if (tool::GetRecord(kSpeedRecord, stored, &length, nullptr) != nullptr && length == 2 &&
        (stored[0] | stored[1]) != 0)
        return static_cast<uint32_t>(stored[0] << 8 | stored[1]);
    return transfer::kDefaultSpeed;
}

// ---- Spool ----

uint16_t SpoolDatabase() {
    // Opens the database on first use and keeps the handle in the engine. Zero means it is not
    // open; the next call then tries again, and callers must test for zero before using it.
    Engine& engine = State();
    if (engine.spool == 0)
        engine.spool = IDB_OpenDatabase(kSpoolDatabase, kSpoolFile, 1);
    return engine.spool;
}

// Loads a record and returns true only if its size is exactly that of TransferRecord. On false the
// contents of *record must not be used.
bool ReadSpoolRecord(uint32_t fileId, TransferRecord* record) {
    uint16_t length = sizeof *record;
    std::memset(record, 0, sizeof *record);
    if (SpoolDatabase() == 0 ||
        IDB_Get(SpoolDatabase(), fileId, record, &length, "xfr005") == nullptr ||
        length != sizeof *record)
        return false;
    // The bytes come from disk as they were stored, so the last byte of each text is forced to
    // zero before string functions read them.
    record->name[sizeof record->name - 1] = 0;
    record->description[sizeof record->description - 1] = 0;
    record->fileName[kRecordText - 1] = 0;
    record->directory[kRecordText - 1] = 0;
    record->originalName[kRecordText - 1] = 0;
    return true;
}

// Writes the struct as raw bytes under its file id. A change to the layout that alters the size of
// TransferRecord makes ReadSpoolRecord reject records stored earlier.
void StoreSpoolRecord(const TransferRecord& record) {
    if (SpoolDatabase() != 0)
        IDB_Put(SpoolDatabase(), record.fileId, &record, sizeof record, 0, 0);
}

void DeleteSpoolRecord(uint32_t fileId) {
    if (SpoolDatabase() != 0)
        IDB_DeleteRecord(SpoolDatabase(), fileId);
}

// Eight hex digits name the file, so 0x1234 becomes "00001234.spl". With the ending and the final
// zero that takes 13 of the 16 bytes.
std::string SpoolPath(uint32_t fileId) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.spl", static_cast<unsigned long>(fileId));
    return SpoolDirectory() + "\\" + name;
}

// A download ends: 'x' 'A' with the code, the spool record deleted (a spooled file with it),
// notification 13. A damaged file (removeFile) is deleted wherever it lies; a cancelled one
// outside the spool stays for the install that may resume it.
void FailDownload(uint8_t code, const std::string& report, bool removeFile = false) {
    // The record, the spooled flag and the path are copied first because ResetTransfer comes
    // before their use.
    Engine& engine = State();
    const TransferRecord record = engine.record;
    const bool spooled = record.flags & TRANSFER_SPOOLED;
    const std::string path = engine.path;
    ResetTransfer();
    if (!report.empty())
        Report(report);
    DeleteSpoolRecord(record.fileId);
    // Must stay behind ResetTransfer: the file was opened without delete sharing, so Windows
    // refuses to delete it while the handle is open.
    if ((spooled || removeFile) && !path.empty())
        DeleteFileA(path.c_str());
    Answer('A', code);
    Notify(TOOL_FILE_FAILED, record.fileId);
    // The batch ends with its first failed file. The flag is cleared before the notification so
    // that a handler called by it sees the batch as over.
    if (engine.batch) {
        engine.batch = false;
        Notify(TOOL_FILE_BATCH_ENDED);
    }
}

// Ends whatever is sending, receiving or merely requested; when idle it does nothing. The code
// tells the host who ended it: 0xFD for the user, 0xFF otherwise. An upload answers 'K', while a
// download goes through FailDownload, which also drops the spool record and a spooled file.
void CancelTransfer(bool ask, bool byUser) {
    Engine& engine = State();
    if (!engine.receiving && !engine.sending && !engine.requested)
        return;
    if (ask) {
        // The transfer may end and another begin while the question is open. The saved generation
        // keeps a late "yes" from cancelling the wrong one.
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
    // Ties the sink to one transfer. Once the engine's generation differs, Append and TakeBack
    // fail without touching the file.
    explicit FileSink(uint32_t generation) : generation_(generation) {}
    bool Append(const uint8_t* data, size_t size) override {
        Engine& engine = State();
        DWORD written = 0;
        // A short write, as on a full disk, counts as failure even when WriteFile itself succeeds.
        if (engine.generation != generation_ ||
            !WriteFile(engine.file, data, static_cast<DWORD>(size), &written, nullptr) ||
            written != size)
            return false;
        Notify(TOOL_FILE_BLOCK, &engine.record, data, size);
        // Checked again because a handler of the notification may have ended the transfer; false
        // then stops the decoder from appending more.
        return engine.generation == generation_;
    }
    // Steps back, reads, steps back again and cuts the file there. With count 3 at offset 100 it
    // moves to 97, reads up to 100, returns to 97 and leaves a file of 97 bytes. The second step
    // is needed because reading moves the position forward.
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
    // Zero means unknown, and callers then skip their size check. That covers a missing length and
    // one of 0xFFFFFF or more, which may have been cut.
    if (record.length == 0 || record.length >= kNoLength)
        return 0;
    // The announced length includes the header that the decoder strips, so it is taken off before
    // comparing with the bytes written. The test beforehand keeps the unsigned subtraction from
    // wrapping round.
    if (record.flags & TRANSFER_STRIP_HEADER)
        return record.length > transfer::kMarkedHeaderSize
                   ? record.length - transfer::kMarkedHeaderSize
                   : 0;
    return record.length;
}

// Decodes one data packet into the file; false when the transfer ended.
bool ReceivePacket(const uint8_t* data, size_t size) {
    // Checks disk space, decodes, checks the size, updates the record and notifies. Each false
    // return means the transfer is over or replaced, and the caller must not answer or finish it.
    Engine& engine = State();
    const uint32_t generation = engine.generation;
    // The drive must hold the packet's bytes (a run unfolds to at most 256 bytes per 3).
    while (!KezDriveHasRoom(engine.record.directory, static_cast<uint64_t>(size) * 86)) {
        // The loop repeats while the user chooses Retry. The need is a worst case: 256 / 3 is
        // about 85.3, rounded up to 86, so a packet of 1000 bytes asks for 86000 free.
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
    // Comes before the result is looked at: the sink also fails when the transfer was replaced,
    // and that must not be reported as a write error against the new one.
    if (generation != engine.generation)
        return false;
    const std::string name = RecordName(engine.record);
    if (result == transfer::DecodeStatus::BadRepeat) {
        FailDownload(0xFF, name + ":Damaged packet caused download failure", true);
        return false;
    }
    if (result != transfer::DecodeStatus::Ok) {
        FailDownload(
            0xFF, name + ":File write error caused download failure, removing file remains", true);
        return false;
    }
    // Stops an oversized file as soon as it passes its length. A file still too short is judged in
    // FinishDownload, since more packets may follow.
    const uint64_t expected = ExpectedSize(engine.record);
    if (expected != 0 && engine.decoder.fileBytes() > expected) {
        FailDownload(0xFF, name + ":The file is longer than announced; download failed", true);
        return false;
    }
    // Brings the record up to date after the bytes were written. For a spooled file it is stored
    // after each packet, so an interrupted download can go on from the last stored count.
    ++engine.record.packets;
    engine.record.resume = static_cast<uint32_t>(engine.decoder.fileBytes());
    // An escape may be split between two packets. The flag keeps that state in the record, and
    // StartDownload hands it back to the decoder on resuming.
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

// Runs after the last data packet. It checks the length, flushes and closes the file, sends the
// closing reply, marks the record finished and then notifies.
void FinishDownload() {
    Engine& engine = State();
    const std::string name = RecordName(engine.record);
    const uint64_t expected = ExpectedSize(engine.record);
    if (expected != 0 && engine.decoder.fileBytes() != expected) {
        FailDownload(0xFF, name + ":The file ended short of its length; download failed", true);
        return;
    }
    // Flushed while the handle is still open, so that a late write error turns into a failed
    // download and not into a report of success.
    if (!FlushFileBuffers(engine.file)) {
        FailDownload(
            0xFF, name + ":File write error caused download failure at end, removing file remains",
            true);
        return;
    }
    CloseFile();
    engine.lastPercent = 101;
    engine.record.resume = static_cast<uint32_t>(engine.decoder.fileBytes());
    tool::SendShared(1, 1, 288, engine.progressForm, 1, "File Transfer - 100%", 100);
    // The two bytes came with the start packet; without them no closing reply is sent.
    if (engine.hasReply)
        SendRaw(engine.reply, 2);
    // The escape flag goes too, as nothing is left to resume. SpooledRequest later looks for the
    // finished flag to show the file without a new download.
    engine.record.flags &= ~(TRANSFER_IN_PROGRESS | TRANSFER_ESCAPE_PENDING);
    engine.record.flags |= TRANSFER_FINISHED;
    if (engine.record.flags & TRANSFER_SPOOLED)
        StoreSpoolRecord(engine.record);
    Report(name + " has been transferred.");
    // Copies made before the reset, because the notification needs them afterwards. By then the
    // engine no longer holds this transfer, so a handler may start the next one.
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
    // Leaves *name alone if nothing by that name exists. A name that cannot be joined also returns
    // true unchanged; StartDownload joins it again and refuses it there. False means that numbers
    // 2 to 999 were all turned down.
    std::string path;
    if (!JoinConfined(&path, directory, {name->c_str()}) ||
        GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return true;
    // The number goes before the last dot, so "a.tar.gz" becomes "a.tar(2).gz". Without a dot,
    // substr takes the whole name as the stem and the number goes at the end.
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

// Reports the reason and refuses in the direction the host expects: 'K' for an upload, 'A' for a
// download. A refused download also drops the pending request and tells the other tools.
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

// Turns a parsed start packet into an open file: choose directory and name, fill the record, let
// the install change it, check the result, open the file and answer 'G'. The file is not opened
// until the last check has passed.
void StartDownload(const StartPacket& start, bool formB) {
    Engine& engine = State();
    TransferRecord& record = engine.record;
    // Either sign marks a resume: RequestDownload sets kind to 1, and a stored record carries its
    // byte count. A resumed file keeps its name, since UniqueName would see the existing file as a
    // conflict.
    const bool resume = record.kind != 0 || record.resume != 0;
    const std::string base = BaseName(start.name);
    if (!IsConfinedPart(base.c_str(), true)) {
        RefuseStart(false, "Download name refused: " + start.name);
        return;
    }
    std::string directory;
    std::string fileName = base;
    // A spooled file is named after its id, not after the name in the packet, so a later request
    // for the same id finds it.
    if (record.flags & TRANSFER_SPOOLED) {
        directory = SpoolDirectory();
        fileName = BaseName(SpoolPath(record.fileId));
    } else if (start.flags & START_NAME_HAS_DIRECTORY) {
        // What stands before the base name: "GAMES\A.ZIP" gives "GAMES\", and dropping the
        // separator leaves "GAMES". An empty folder is passed on as null. The result must lie
        // within the download directory or the start is refused.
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
    // Needed before the open, because CreateFileA creates the file but not its directory.
    KezCreateDirectory(directory.c_str());
    if (!resume && !(record.flags & TRANSFER_SPOOLED) && !UniqueName(directory, &fileName)) {
        RefuseStart(false, base + ":File Open error caused download failure.");
        return;
    }
    // The length in the start packet replaces the one from the request and is what the size checks
    // use from here on.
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
    // A handler ended or replaced this transfer, so the record no longer belongs to this start and
    // no answer is sent for it.
    if (generation != engine.generation)
        return;
    if (status == 1 || formB)
        engine.progressForm = kProgressForm;
    // The handlers had the record itself and may have rewritten both texts. They are ended again,
    // and the resume state and path are worked out anew, because the checks made above covered the
    // old values.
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
    // Read access is needed as well as write access, since FileSink::TakeBack reads bytes back. A
    // resume opens the existing file with its contents; a new download creates the file or empties
    // an old one.
    engine.file =
        CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                    resuming ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER offset;
    offset.QuadPart = resuming ? record.resume : 0;
    LARGE_INTEGER size = {};
    // Puts the file exactly at the resume offset. For an offset of 1000, a file of 800 bytes is
    // refused because bytes are missing, and one of 1200 is cut to 1000 so that the next packet
    // follows on directly.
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
    // The decoder counts from the same offset, so fileBytes() stands for the whole file and can be
    // compared with its expected size.
    engine.decoder.Start(resuming ? record.resume : 0, record.flags & TRANSFER_ESCAPE_PENDING,
                         record.flags & TRANSFER_STRIP_HEADER);
    // A new file starts its packet count at 1; a resumed one goes on from the count in its record,
    // which the request sent to the host.
    if (!resuming)
        record.packets = 1;
    record.flags |= TRANSFER_IN_PROGRESS;
    engine.requested = false;
    engine.receiving = true;
    engine.startTick = GetTickCount();
    engine.lastPercent = 101;
    // Stored with the in-progress flag before any data arrives, so that SpooledRequest recognises
    // a download broken off early.
    if (record.flags & TRANSFER_SPOOLED)
        StoreSpoolRecord(record);
    tool::SendShared(1, 1, 288, engine.progressForm, 2,
                     Format("Downloading Component [ %s ]", base.c_str()).c_str(), 0);
    // Sent last, when the file and the decoder are ready, as data packets may follow this answer.
    Answer('G');
}

void StartPacketArrived(const uint8_t* data, size_t size, bool formB) {
    Engine& engine = State();
    StartPacket start;
    // Read from the raw first byte before parsing, so that a packet that fails to parse is still
    // refused in the right direction.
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
    // Makes StartDownload treat the file as a resume even if no byte had been stored yet. The flag
    // requested, set next, keeps the record from being cleared when the start packet comes.
    engine.record.kind = resume ? 1 : 0;
    engine.requested = true;
    SendRaw(request, sizeof request);
}

// (1, 7, 19): the install's 333-byte request {u32 value, u32 file id big-endian, u32 length}.
intptr_t RequestFromInstall(const uint8_t* data, size_t size) {
    Engine& engine = State();
    // The three numbers take 12 bytes; the rest of the request is not read. A running transfer is
    // left alone, as the record about to be overwritten is its own.
    if (data == nullptr || size < 12 || engine.receiving || engine.sending)
        return 0;
    TransferRecord& record = engine.record;
    record = {};
    // Copied in the machine's own byte order, like the length below; the file id between them is
    // big-endian.
    std::memcpy(&record.value, data, 4);
    record.fileId = GetBig(data + 4);
    std::memcpy(&record.length, data + 8, 4);
    record.packets = 1;
    // A waiting archive gives back its packet count: then the download resumes.
    const uint32_t generation = engine.generation;
    Notify(TOOL_FILE_RECORD, &record);
    if (generation != engine.generation)
        return 0;
    // The count was set to 1 above, so a higher one can only have come from a handler of the
    // notification.
    RequestDownload(record.packets > 1);
    return 1;
}

// ---- Spooled requests ----

void SpooledRequest(const uint8_t* data, size_t size) {
    // Serves a file from the spool or requests it. The packet holds file id, value and length,
    // big-endian, then the name. A partial file may be continued, a finished one is shown again,
    // and anything else left under that id is cleared away before a new download.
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
    // The name ends at the first 0x90 or zero byte. The explicit size 2 is needed, or the string
    // would stop before its zero. With neither byte present the whole rest is the name.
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
            // Yes resumes and returns, Cancel has returned already. No falls out of this block to
            // the clean-up below, and the download begins again from nothing.
            if (answer == IDYES) {
                // Space is needed just for the rest: 5000 announced and 2000 stored leaves 3000.
                // The comparison keeps the unsigned difference from wrapping when more is stored
                // than announced.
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
        // Reached when the user chose to start over, the file is gone, or the record is neither in
        // progress nor finished. File and record go together, so neither is left without the
        // other.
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

// ---- Handlers ----

intptr_t HandlePacket(uint16_t token, const uint8_t* data, size_t size) {
    // Acts on one token that TransferPacketHandler has recognised and whose length it has checked.
    // The return value is 0 in each case; results reach the host through Answer or SendRaw.
    Engine& engine = State();
    switch (token) {
    case Token('7', 'F'):
    case Token('8', 'F'):
    case Token('F', 'F'):
    case Token('9', 'F'): {
        // Data without an open download is reported and dropped with no answer.
        if (!engine.receiving) {
            Report("No File Transfer in Progress, Rejecting Packet...");
            return 0;
        }
        if (!ReceivePacket(data, size))
            return 0;
        // '9' 'F' carries the last data and ends the file. '8' 'F' and 'F' 'F' ask for more with
        // 'G', while '7' 'F' is stored without an answer.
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
        // The host is ready for more: the count of packets in the window starts again at zero, the
        // pause ends and sending goes on.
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
        // File id and value take four bytes each. The length is left at zero here and comes with
        // the start packet.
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
        // The text fills a field of the current record, which must already be requested: a new
        // request clears the record, and so does a start that was not asked for.
        std::string text(reinterpret_cast<const char*>(data), size);
        text = text.substr(0, text.find_first_of(std::string("\x90\0", 2)));
        if (token == Token('i', 't'))
            CopyCut(engine.record.name, sizeof engine.record.name, text.c_str());
        else
            CopyCut(engine.record.description, sizeof engine.record.description, text.c_str());
        return 0;
    }
    case Token('X', 'f'):
        // Drops an upload or a request still waiting for its start. A download already receiving
        // is left running.
        if (engine.sending || (!engine.receiving && engine.requested))
            ResetTransfer();
        return 0;
    default: // 'xt' and the rest
        return 0;
    }
}

} // namespace

// Sets *status to 1 for the listed tokens and 0 for others. It does so before checking the length,
// so a known token with a bad length still counts as handled.
intptr_t TransferPacketHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    const auto token = static_cast<uint16_t>(message & 0xFFFF);
    // Must match the cases in HandlePacket: a token added there but not here is turned away before
    // it gets that far.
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
    // Missing data and lengths outside 1 to 65535 become length 0, which the cases below take as
    // an empty argument.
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
        if (SignedOnAs() != ScreenName::Registered)
            Box("Sorry, this feature can only be used by registered screen names (not Guest or "
                "New User).",
                "Download Manager", MB_OK | MB_ICONINFORMATION);
        else
            OpenDownloadManager();
        return atom->defaultResult;
    case 12:
        // A full four-byte id is required, since a shorter number would name a different file.
        if (length >= 4) {
            const uint32_t fileId = ReadBigValue(data, length);
            // The file being received is spared; its handle is open and its record still in use.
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
        // Kept by atom number until atom 19 starts the download: 14 holds the file id, 15 the
        // value and 16 the length. Texts 17 and 21 likewise become the description and the name,
        // so these atoms must come before it.
        engine.numbers[number] = ReadBigValue(data, length);
        return atom->defaultResult;
    case 17:
    case 18:
    case 21: {
        // Cuts the text to 33 bytes for atom 17, 20 for atom 21 and one less than kRecordText for
        // atom 18.
        const size_t limit = number == 17 ? 33 : number == 21 ? 20 : kRecordText - 1;
        engine.texts[number].assign(reinterpret_cast<const char*>(data), std::min(length, limit));
        return atom->defaultResult;
    }
    case 19:
        // A request still waiting for its start blocks a new one too, because both would use the
        // same record.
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
        OpenDownloadManager();
        return atom->defaultResult;
    default:
        *status = 0;
        return atom->defaultResult;
    }
}

// Calls from other tools. *status is 1 for the numbers handled here and 0 for the rest, so a
// caller can tell an unknown call from a result of 0.
intptr_t TransferServiceHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    Engine& engine = State();
    *status = 1;
    switch (message & 0xFFFF) {
    case 0:
        // Asks for confirmation only when an upload is running; a download is cancelled at once.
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
    case 9:
    case 12:
        // Guests are turned away from 9 and 12; others fall through to the same step as 8 and 11.
        if (SignedOnAs() == ScreenName::Guest) {
            Box("Sorry, this feature is not available when signed on as a Guest.", "File Transfer",
                MB_OK | MB_ICONINFORMATION);
            return 0;
        }
        [[fallthrough]];
    case 8:
    case 11:
        engine.statusWindow = true;
        return 1;
    case 14:
        return transfer::MinutesForSize(static_cast<uint32_t>(args[0]), Speed());
    case 15:
        return Speed();
    case 16:
        return TransferRunning() ? 1 : 0;
    case 19:
        // A size that is zero or negative is taken as 333, the full size of the install's request.
        return RequestFromInstall(reinterpret_cast<const uint8_t*>(args[0]),
                                  args[1] > 0 ? static_cast<size_t>(args[1]) : 333);
    default:
        *status = 0;
        return 0;
    }
}

// Reacts to frame messages but leaves *status at 0 and returns 0 whatever the message, so it does
// not claim any of them.
intptr_t TransferFrameHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    Engine& engine = State();
    *status = 0;
    switch (message & 0xFFFF) {
    case 2:
        // Takes 7 bytes off the size given: 128 leaves a payload of 121. Sizes of 16 or less, or
        // above 65535, leave the old limit in place.
        if (args[0] > 16 && args[0] <= 0xFFFF)
            engine.maxPayload = static_cast<uint32_t>(args[0]) - 7;
        break;
    case 3:
        SpoolDatabase();
        KezCreateDirectory(DownloadDirectory().c_str());
        break;
    // The connection is gone, so nobody is asked and the code is 0xFF. An ended batch is reported
    // first, because FailDownload clears its flag.
    case 19:
        if (engine.batch)
            Report("Download terminated due to lost connection");
        CancelTransfer(false, false);
        break;
    case 20:
        // Clears a request whose start packet has not come; a running transfer stays.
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

// The registered entry points wrap the handlers so that no C++ exception, such as a failed string
// allocation, gets out into the caller. The message then counts as not handled: status 0, result
// 0.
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

// One table for the whole run, built on first use, so that Unregister works on the same object
// that Register filled.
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

// Sets the defaults before registering, because a handler may be called as soon as it is
// registered. The result is that of Register.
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
    // Saved before the reset. The record still has its in-progress flag and byte count, so the
    // next request for this file can offer to continue it.
    if (engine.receiving && (engine.record.flags & TRANSFER_SPOOLED))
        StoreSpoolRecord(engine.record);
    ResetTransfer();
    if (engine.spool != 0)
        IDB_CloseDatabase(engine.spool);
    engine.spool = 0;
    engine.chosen.clear();
    Registrations().Unregister();
}

// A download that is requested but not yet started does not count; callers that care about it test
// requested as well.
bool TransferRunning() {
    return State().receiving || State().sending;
}

std::string SpoolDirectory() {
    return ClientDirectory() + "\\spool";
}

// Returns the stored directory if it is an absolute local path. Otherwise it picks a fallback and
// stores it, so that later calls find it.
std::string DownloadDirectory() {
    char stored[MAX_PATH] = {};
    // One byte is held back for the final zero, which is set at the length returned, or at the end
    // of the buffer if that length is too large.
    uint16_t length = sizeof stored - 1;
    if (tool::GetRecord(kDownloadDirectoryRecord, stored, &length, nullptr) != nullptr) {
        stored[length < sizeof stored ? length : sizeof stored - 1] = 0;
        if (IsAbsoluteLocalPath(stored))
            return stored;
    }
    // The current directory of the client's drive.
    char current[MAX_PATH] = {};
    // The drive without a backslash, such as "C:", which Windows resolves to the current directory
    // on that drive and not to its root.
    const std::string drive = ClientDirectory().substr(0, 2);
    const DWORD size = GetFullPathNameA(drive.c_str(), MAX_PATH, current, nullptr);
    // On success the call returns the length without the final zero. A value of MAX_PATH or more
    // means the buffer was too small, and 0 means failure; both fall back to the client's own
    // directory.
    std::string directory = size > 0 && size < MAX_PATH ? current : ClientDirectory();
    // Removes closing backslashes but stops at three characters, because "C:\" without its
    // backslash would no longer mean the root.
    while (directory.size() > 3 && directory.back() == '\\')
        directory.pop_back();
    if (!IsAbsoluteLocalPath(directory.c_str()))
        directory = ClientDirectory();
    // The stored size includes the final zero.
    tool::PutRecord(kDownloadDirectoryRecord, directory.c_str(),
                    static_cast<uint16_t>(directory.size() + 1));
    return directory;
}

/*
 * Carries an application install from settling its directory, through downloading and unpacking
 * component archives, to running setup programs, and also handles uninstalling. ProcessSession
 * settles a directory for each block, checks the components against their stored version records
 * and asks for the first download. From there the work is driven by events: InstallFileHandler
 * receives the transfer messages and requests the next archive until none is left, then the
 * archives are unpacked and setup programs started one at a time, with ContinueInstall resuming
 * after each. Component flags and the version record carry state between these steps, and the
 * stored record lets a later run pick up an interrupted one. Entry points that may free a session
 * or its components put themselves off while sessions are in use.
 */
#include "installer.h"

#include "confined_path.h"
#include "dunzip.h"
#include "exapi_state.h"
#include "file_versions.h"
#include "install_prompts.h"
#include "install_session.h"
#include "kezcore.h"
#include "string_ids.h"
#include "tool_boxes.h"
#include "tool_calls.h"
#include "watch_list.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kProgressForm = 2097393;
// The request is sent at this full length although only its first twelve bytes are filled; the
// rest stays zero.
constexpr size_t kRequestSize = 333;

// This is an id, not a pointer, so each user looks the session up again with FindSession instead
// of keeping an address that may have been freed.
uint32_t g_transferSession; // the session whose download runs, 0 when none

// A directory of the same name does not count as the file, so a folder standing where a program
// should be is treated as missing.
bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// On failure this returns UINT64_MAX, a length no real file has, so a missing archive fails the
// comparison with the expected archive size.
uint64_t FileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data))
        return UINT64_MAX;
    // The two halves must be widened before the shift: a high part of 1 with a low part of 0 gives
    // 4294967296, which a 32-bit shift would lose.
    return (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// DeleteFileA refuses a read-only file, so the attributes are reset first. The result is not
// reported; a file that is still open elsewhere simply stays.
void DeleteWritable(const std::string& path) {
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(path.c_str());
}

void Box(UINT text, UINT caption, UINT type = MB_OK | MB_ICONSTOP) {
    ToolMessageBox(LoadText(text).c_str(), LoadText(caption).c_str(), type);
}

// Lines that show only a name or an action pass -1 as the percentage; the others pass 0 to 100.
void Progress(int line, const std::string& text, int percent) {
    tool::SendShared(1, 1, 288, kProgressForm, line, text.c_str(), percent);
}

bool SameText(const char* a, const char* b) {
    return _stricmp(a, b) == 0;
}

// Where a component's files go. Modes 1 and 2048 would reach the system directory; they go to
// the application's own directory, which the application searches first.
bool ComponentBase(const AppBlock* block, const Component* component, bool shared,
                   std::string* base) {
    const InstallRecord* record = block->record;
    // The shared directory takes only the component's subdirectory, so it does not depend on the
    // application's own install path.
    if (shared)
        return JoinConfined(base, Exapi().sharedDirectory, {component->subdirectory});
    // The record's subdirectory is left out here, unlike in the ordinary case below, so these
    // files land relative to the install directory itself.
    if (component->flags & (COMPONENT_SYSTEM_MODE1 | COMPONENT_SYSTEM_MODE2048))
        return JoinConfined(base, record->installDirectory, {component->subdirectory});
    return JoinConfined(base, record->installDirectory,
                        {record->subdirectory, component->subdirectory});
}

// Stamps the head and writes the whole record under the component's id. CheckComponents reads
// stored == 0 as never installed, so the mark has to be set before the put. Without an open
// database the head is still stamped, but nothing is written and the result is false.
bool StoreVersionRecord(AppBlock* block, Component* component) {
    VersionRecordHead* head = component->head();
    head->stored = 1;
    head->recordId = component->recordId;
    head->form = 4;
    return block->database != 0 && IDB_Put(block->database, component->recordId, component->record,
                                           static_cast<uint16_t>(component->recordSize), 0, 0) != 0;
}

// Opens the block's database on first use and keeps the handle in the block, so repeated checks of
// the same block share one handle.
bool OpenComponentDatabase(AppBlock* block) {
    if (block->database == 0)
        block->database = IDB_OpenDatabase(block->applicationId + kComponentDatabaseBase,
                                           ComponentDatabaseName(block->applicationId).c_str(), 1);
    return block->database != 0;
}

// A path listed in a version record may be deleted only when it lies under the install
// directory and this install wrote it.
bool MayDelete(const InstallRecord& record, const VersionFileEntry& file) {
    // Files marked as shared are kept even if they also carry the written mark, since other
    // applications may use them.
    if (!(file.marks & FILE_MARK_WRITTEN) || (file.marks & FILE_MARK_SHARED))
        return false;
    const std::string root = record.installDirectory;
    const std::string path = file.fileName;
    // The separator test stops a sibling directory from matching by prefix. With root C:\App, the
    // path C:\App\a.dll has a backslash at index 6 and passes, while C:\Apps\a.dll has an s there
    // and is refused. The length test makes sure that at least one character follows the
    // separator.
    if (root.empty() || path.size() <= root.size() + 1 ||
        _strnicmp(path.c_str(), root.c_str(), root.size()) != 0 || path[root.size()] != '\\')
        return false;
    // The part after the root must itself be confined, so a path that begins with the root but
    // climbs out of it again is not deleted. Loaded modules are left in place.
    return IsConfinedPart(path.c_str() + root.size() + 1) && !IsLoadedModule(path.c_str());
}

// Works on the raw bytes of a stored record, which may be shorter than its head claims. Data too
// small for a head is ignored.
void DeleteRecordFiles(const InstallRecord& record, const uint8_t* data, size_t size) {
    if (size < sizeof(VersionRecordHead))
        return;
    VersionRecordHead head;
    std::memcpy(&head, data, sizeof head);
    // Bounds the loop by the entries that fit in the data as well as by fileCount: a head that
    // claims 10 files in a record with room for 3 entries yields 3.
    const size_t room = (size - sizeof head) / sizeof(VersionFileEntry);
    for (size_t i = 0; i < head.fileCount && i < room; ++i) {
        VersionFileEntry file;
        // Each entry is copied out because the raw bytes carry no alignment guarantee, and its
        // name is terminated before it is used as a C string.
        std::memcpy(&file, data + sizeof head + i * sizeof file, sizeof file);
        file.fileName[kRecordText - 1] = 0;
        if (MayDelete(record, file))
            DeleteWritable(file.fileName);
    }
}

// ---- Component check ----

struct StaleWalk {
    AppBlock* block;
    std::vector<uint32_t> stale;
};

// Notes the ids of records that no component in the block uses. It only collects them, so the
// database is not changed while it is being enumerated; CheckComponents deletes them afterwards.
int CollectStale(const IDB_RecordInfo* info, const void*, void* context) {
    auto* walk = static_cast<StaleWalk*>(context);
    bool named = info->id == 0; // record 0 is the database's own
    for (Component* c = walk->block->first; c != nullptr && !named; c = c->next)
        named = c->recordId == info->id;
    if (!named)
        walk->stale.push_back(info->id);
    return 1;
}

// Rebuilds the state flags of each component in a block from its stored version record and from
// what is on disk, and counts in outOfDate those that need work. If the database cannot be opened,
// flags and count stay as they were.
void CheckComponents(AppBlock* block) {
    if (!OpenComponentDatabase(block))
        return;
    // Records that no current component names are gone from the application.
    StaleWalk walk{block, {}};
    IDB_EnumRecords(block->database, CollectStale, &walk);
    for (uint32_t id : walk.stale) {
        uint16_t length = 0;
        void* data = IDB_Get(block->database, id, nullptr, &length, "exAEV");
        if (data != nullptr) {
            // The files go before the record that lists them, because without the record nothing
            // here would know which files to remove.
            DeleteRecordFiles(*block->record, static_cast<const uint8_t*>(data), length);
            TagFree("exAEV", data);
        }
        IDB_DeleteRecord(block->database, id);
    }
    block->outOfDate = 0;
    for (Component* component = block->first; component != nullptr; component = component->next) {
        uint16_t length = 0;
        void* data = IDB_Get(block->database, component->recordId, nullptr, &length, "ExInst");
        if (data != nullptr) {
            SetVersionRecord(component, static_cast<const uint8_t*>(data), length);
            // The data is released under the same tag it was fetched with; SetVersionRecord has
            // already been given it by then.
            TagFree("ExInst", data);
        }
        VersionRecordHead* head = component->head();
        // The state flags are cleared so that nothing left from an earlier check of the same
        // component affects this one. ProcessSession can run the check a second time after
        // SettleDirectory did.
        component->flags &= ~(COMPONENT_TO_DOWNLOAD | COMPONENT_CURRENT |
                              COMPONENT_ARCHIVE_PRESENT | COMPONENT_TO_INSTALL);
        // A component is old from the start if it is marked so or has no stored record; the tests
        // below can only add further reasons.
        bool old = (component->flags & COMPONENT_ALWAYS_OLD) || head->stored == 0;
        std::string archive;
        const bool archiveNamed =
            JoinConfined(&archive, Exapi().tempDirectory, {head->transfer.fileName}) &&
            head->transfer.fileName[0] != 0;
        // A waiting archive means unfinished work, so the component is old even if its installed
        // files look complete. If the archive has gone, the flag is dropped so that
        // InstallFileHandler does not try to resume it.
        if (head->flags & VERSION_ARCHIVE_WAITING) {
            if (archiveNamed && FileExists(archive))
                old = true;
            else
                head->flags &= ~VERSION_ARCHIVE_WAITING;
        }
        // One missing file from the recorded list is enough to make the component old.
        for (uint32_t i = 0; i < head->fileCount && !old; ++i)
            old = !FileExists(component->files()[i].fileName);
        if (!old && component->systemFile != nullptr && component->requiredVersion != nullptr) {
            std::string base, target;
            // An outdated file that is loaded right now does not make the component old:
            // CopyExtracted would leave it alone anyway, and the download would be repeated for
            // nothing.
            if (ComponentBase(block, component, false, &base) &&
                JoinConfined(&target, base, {component->systemFile}))
                old = CompareFileVersion(target.c_str(), component->requiredVersion) < 0 &&
                      !IsLoadedModule(target.c_str());
        }
        // A finished download whose size matches exactly is used again without a new transfer.
        // With an expected size of 5000 bytes, a file of 4999 does not qualify.
        if ((head->flags & VERSION_DOWNLOADED) && archiveNamed &&
            FileSize(archive) == component->archiveSize) {
            component->flags |= COMPONENT_ARCHIVE_PRESENT;
            head->flags |= VERSION_ARCHIVE_WAITING;
            old = true;
        }
        if (old) {
            // This flag is set even when the archive is already present. NextDownload then passes
            // the component over because of COMPONENT_ARCHIVE_PRESENT, while the room check and
            // the update question still count it.
            component->flags |= COMPONENT_TO_DOWNLOAD;
            ++block->outOfDate;
        } else {
            component->flags |= COMPONENT_CURRENT;
        }
    }
}

// ---- Directories ----

enum class Settle { Ok, Checked, End };

// Asks the user for an install directory and writes the answer into the record without storing it;
// the caller does that after checking the disk space. On Settle::End the reason is filled in and
// the record is unchanged.
Settle AskInstallDirectory(InstallSession* session, AppBlock* block, std::string* reason) {
    InstallRecord* record = block->record;
    char path[MAX_PATH];
    // The first three characters are the drive root, such as C:\, which serves as the proposal
    // when the record has no directory or the joined path is refused.
    const std::string drive = ClientDirectory().substr(0, 3);
    std::string proposal;
    if (!JoinConfined(&proposal,
                      record->installDirectory[0] != 0 ? record->installDirectory : drive,
                      {record->subdirectory}))
        proposal = drive;
    // The prompt gets the proposal in the same buffer that returns the user's choice.
    CopyCut(path, sizeof path, proposal.c_str());
    const int answer = CurrentInstallPrompts().installDirectory(record->title, path);
    if (answer == 2) {
        *reason = "Dialog cancelled";
        return Settle::End;
    }
    if (answer != 1 || !IsAbsoluteLocalPath(path)) {
        const std::string text = Format(LoadText(IDS_DIALOG_FAILED).c_str(), answer);
        ToolMessageBox(text.c_str(), LoadText(IDS_CAPTION_INSTALL).c_str(), MB_OK | MB_ICONSTOP);
        *reason = "Dialog failed";
        return Settle::End;
    }
    (void)session;
    // The chosen path is already complete, so the subdirectory is emptied. With C:\Games and Chess
    // the proposal is C:\Games\Chess; keeping the subdirectory would later lead to
    // C:\Games\Chess\Chess.
    CopyCut(record->installDirectory, kRecordText, path);
    record->subdirectory[0] = 0;
    return Settle::Ok;
}

// Tries the sources of a directory in a fixed order: the client's own directory, a prompt for a
// launched application whose program is missing, a directory confirmed earlier, a prompt for an
// existing copy, and last a prompt for a new one. End ends the session with the reason given;
// Checked differs from Ok in that the components and the disk space were examined too.
Settle SettleDirectory(InstallSession* session, AppBlock* block, std::string* reason) {
    InstallRecord* record = block->record;
    std::string program;
    const bool missing = !JoinConfined(&program, record->installDirectory,
                                       {record->subdirectory, record->programFile}) ||
                         !FileExists(program);
    if (record->flags & INSTALL_CLIENT_DIRECTORY) {
        CopyCut(record->installDirectory, kRecordText, ClientDirectory().c_str());
        return Settle::Ok;
    }
    bool chooseDirectory = false;
    if ((record->flags & INSTALL_LAUNCHED) && missing) {
        char located[MAX_PATH] = {};
        const int answer =
            CurrentInstallPrompts().locate(record->title, record->programFile, located);
        if (answer == 2) {
            *reason = "Locate Cancel Pressed.";
            return Settle::End;
        }
        // Answer 7 means no copy exists to point at. That is acceptable only if the application
        // can be installed afresh, so a record that insists on locating ends here.
        if (answer == 7) {
            if (record->flags & INSTALL_LOCATE) {
                *reason = "PerformVersioning : Unknown dialog return value.";
                return Settle::End;
            }
            // Once this flag is cleared the application counts as a new install, and
            // ProcessSession does not ask whether to update it.
            record->flags &= ~INSTALL_LAUNCHED;
            chooseDirectory = true;
        } else {
            std::string found;
            // Answer 6 is accepted only if the program file really lies in the directory given; a
            // path alone is not enough.
            if (answer != 6 || !IsAbsoluteLocalPath(located) ||
                !JoinConfined(&found, located, {record->programFile}) || !FileExists(found)) {
                *reason = "App Not Found.";
                return Settle::End;
            }
            CopyCut(record->installDirectory, kRecordText, located);
            record->subdirectory[0] = 0;
            StoreInstallRecord(*record);
            return Settle::Ok;
        }
    }
    // A confirmed directory is used again without a prompt unless the user has just said that the
    // application is not there.
    if (!chooseDirectory && (record->confirmed & INSTALL_CONFIRMED) &&
        IsAbsoluteLocalPath(record->installDirectory))
        return Settle::Ok;
    if (!chooseDirectory && (record->flags & INSTALL_LOCATE)) {
        char located[MAX_PATH] = {};
        const int answer =
            CurrentInstallPrompts().locate(record->title, record->programFile, located);
        std::string found;
        if (answer != 6) {
            *reason = "User cancelled locate.";
            return Settle::End;
        }
        if (!IsAbsoluteLocalPath(located) ||
            !JoinConfined(&found, located, {record->programFile}) || !FileExists(found)) {
            *reason = "Located file not found.";
            return Settle::End;
        }
        CopyCut(record->installDirectory, kRecordText, located);
        record->subdirectory[0] = 0;
        StoreInstallRecord(*record);
        return Settle::Ok;
    }
    const Settle asked = AskInstallDirectory(session, block, reason);
    if (asked != Settle::Ok)
        return asked;
    // This branch checks the components now, and the room for the archives and the files.
    KezCreateDirectory(record->installDirectory);
    CheckComponents(block);
    // Archives and unpacked files are summed separately because they may sit on different drives.
    // Two components of 10 and 5 MB zipped, 30 and 12 MB unzipped, need 15 MB on the client's
    // drive and 42 MB on the install drive.
    uint64_t zipped = 0, unzipped = 0;
    for (Component* c = block->first; c != nullptr; c = c->next) {
        if (c->flags & COMPONENT_TO_DOWNLOAD) {
            zipped += c->archiveSize;
            unzipped += c->installedSize;
        }
    }
    if (!KezDriveHasRoom(ClientDirectory().c_str(), zipped)) {
        Box(IDS_NO_ROOM_ZIPPED, IDS_CAPTION_INSTALL);
        *reason = "Not enough disk space for zipped files.";
        return Settle::End;
    }
    if (!KezDriveHasRoom(record->installDirectory, unzipped)) {
        Box(IDS_NO_ROOM_UNZIPPED, IDS_CAPTION_INSTALL);
        *reason = "Not enough disk space for unzipped files";
        return Settle::End;
    }
    // The directory counts as confirmed only after both room checks have passed. Setting this
    // earlier would make the next run take the confirmed path above and skip those checks.
    record->confirmed |= INSTALL_CONFIRMED;
    StoreInstallRecord(*record);
    return Settle::Checked;
}

// ---- Downloads ----

Component* NextDownload(InstallSession* session, AppBlock** owner) {
    // Returns the first component, in list order, that still needs a transfer, with its block in
    // owner. On a null result owner is left untouched.
    for (AppBlock* block = session->first; block != nullptr; block = block->next)
        for (Component* c = block->first; c != nullptr; c = c->next)
            if ((c->flags & COMPONENT_TO_DOWNLOAD) && !(c->flags & COMPONENT_ARCHIVE_PRESENT)) {
                *owner = block;
                return c;
            }
    return nullptr;
}

// Finds the block by comparing addresses only and never reads through the component pointer, so a
// component no longer in the session's lists gives null.
AppBlock* BlockOf(InstallSession* session, const Component* component) {
    for (AppBlock* block = session->first; block != nullptr; block = block->next)
        for (Component* c = block->first; c != nullptr; c = c->next)
            if (c == component)
                return block;
    return nullptr;
}

void RunSetups(InstallSession* session);
bool InstallArchives(InstallSession* session);
void RequestNextDownload(InstallSession* session);

// Does nothing unless this session owns the running transfer, so ending one session cannot
// unregister the handlers another is using.
void StopTransferSession(InstallSession* session) {
    if (g_transferSession == session->id) {
        g_transferSession = 0;
        UnregisterTransferHandlers();
        session->progress &= ~PROGRESS_HANDLERS;
    }
}

// Covers both ways an archive becomes ready: downloaded in this session, or found complete on disk
// by CheckComponents.
bool AnyToInstall(InstallSession* session) {
    for (AppBlock* block = session->first; block != nullptr; block = block->next)
        for (Component* c = block->first; c != nullptr; c = c->next)
            if (c->flags & (COMPONENT_TO_INSTALL | COMPONENT_ARCHIVE_PRESENT))
                return true;
    return false;
}

// The downloads are done: the archives are installed, then the setup programs run.
void InstallAndSetup(InstallSession* session) {
    // The id is kept so that, after a failed install, the session can be looked up again before
    // anything is freed.
    const uint32_t id = session->id;
    if (AnyToInstall(session)) {
        session->state = SESSION_INSTALLING;
        // Until now this counted finished downloads; it starts again at zero to count installed
        // archives for the percentage.
        session->done = 0;
        tool::SendShared(1, 0, 0);
        const bool ok = InstallArchives(session);
        tool::SendShared(1, 0, 1);
        // Installing can show message boxes, and the session may have been marked dead in the
        // meantime. It must then not be used further.
        if (session->dead)
            return;
        if (!ok) {
            InstallReport("InstallApp Failed.");
            if (InstallSession* still = FindSession(id)) {
                still->state = SESSION_IDLE;
                PostApi(EXAPI_APP_ENDED, 0, static_cast<LPARAM>(id));
                FreeComponents(still);
                FreeSession(still);
            }
            return;
        }
    }
    RunSetups(session);
}

// Starts the transfer of one archive, or moves on to installing when none is needed.
// InstallFileHandler calls it again after each finished archive, so a session comes through here
// once per download and a last time with nothing left.
void RequestNextDownload(InstallSession* session) {
    AppBlock* block = nullptr;
    Component* component = NextDownload(session, &block);
    if (component == nullptr) {
        StopTransferSession(session);
        session->progress |= PROGRESS_DOWNLOADED;
        InstallAndSetup(session);
        return;
    }
    // The title is copied so that the questions below do not have to read the block again.
    const std::string title = block->record->title;
    // A nonzero answer means a transfer is already running. The user chooses between stopping it
    // and giving up this session.
    if (tool::SendShared(1, 7, 16) != 0) {
        const bool stop =
            ToolAskYesNo("%s%s", title.c_str(), LoadText(IDS_TRANSFER_RUNNING).c_str());
        if (session->dead)
            return;
        if (!stop) {
            EndSession(session, nullptr, "Transfer running.");
            return;
        }
        tool::SendShared(2, 7, 0);
    }
    for (InstallSession* other = FirstSession(); other != nullptr; other = other->next) {
        if (other == session ||
            (other->state != SESSION_REQUESTED && other->state != SESSION_DOWNLOADING))
            continue;
        const bool stop =
            ToolAskYesNo("%s%s", title.c_str(), LoadText(IDS_TRANSFER_RUNNING).c_str());
        if (session->dead)
            return;
        if (!stop) {
            EndSession(session, nullptr, "Transfer running.");
            return;
        }
        StopTransferSession(other);
        FreeSession(other);
        // The walk has to stop here, because other has just been freed and its next link may no
        // longer be followed.
        break;
    }
    // InstallFileHandler finds the session and its component through these two values, so they
    // must be set before the request goes out.
    g_transferSession = session->id;
    session->downloading = component;
    // The total is counted once per session. Finished downloads lose COMPONENT_TO_DOWNLOAD, so a
    // recount would shrink the total while done keeps growing.
    if (!(session->progress & PROGRESS_TOTALS)) {
        session->progress |= PROGRESS_TOTALS;
        session->total = 0;
        for (AppBlock* b = session->first; b != nullptr; b = b->next)
            for (Component* c = b->first; c != nullptr; c = c->next)
                session->total += (c->flags & COMPONENT_TO_DOWNLOAD) ? 1 : 0;
        Progress(1, Format("Components: %lu", static_cast<unsigned long>(session->total)), 0);
        if (RegisterTransferHandlers())
            session->progress |= PROGRESS_HANDLERS;
    }
    // The handler accepts TOOL_FILE_STARTING only in this state, so it is set before the request
    // is sent.
    session->state = SESSION_REQUESTED;
    uint8_t request[kRequestSize] = {};
    std::memcpy(request, &component->downloadId, 4);
    const uint32_t fileId = component->fileId;
    // The file id goes out with its high byte first: 0x01020304 becomes the bytes 01 02 03 04. A
    // plain copy on a little-endian machine would reverse them. The fields on either side are
    // copied in memory order.
    const uint8_t big[4] = {static_cast<uint8_t>(fileId >> 24), static_cast<uint8_t>(fileId >> 16),
                            static_cast<uint8_t>(fileId >> 8), static_cast<uint8_t>(fileId)};
    std::memcpy(request + 4, big, 4);
    std::memcpy(request + 8, &component->archiveSize, 4);
    tool::SendShared(1, 7, 19, request, kRequestSize);
}

// ---- Unpacking and copying ----

UINT CodeText(int code) {
    // Turns a code from dunzip or from UnzipComponent into a message text. Codes without a case of
    // their own, such as the 60 used for a refused name, get the general failure text.
    switch (code) {
    case 2:
        return IDS_UNZIP_NOT_ARCHIVE;
    case 4:
    case 5:
        return IDS_UNZIP_NO_ROOM;
    case 28:
        return IDS_UNZIP_CANNOT_CREATE;
    case 29:
        return IDS_UNZIP_DAMAGED;
    case 50:
        return IDS_UNZIP_CANCELLED;
    default:
        return IDS_UNZIP_FAILED;
    }
}

// Copies over an existing target, creating its directory first. CopyFileA fails on a read-only or
// hidden target even when overwriting is allowed, hence the attribute reset.
bool CopyInto(const std::string& from, const std::string& target) {
    const size_t slash = target.find_last_of('\\');
    if (slash != std::string::npos)
        KezCreateDirectory(target.substr(0, slash).c_str());
    SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_NORMAL);
    return CopyFileA(from.c_str(), target.c_str(), FALSE) != 0;
}

// Copies one extracted file by the component's rules; marks tell what was written.
bool CopyExtracted(AppBlock* block, Component* component, const std::string& from, const char* name,
                   uint32_t size, std::string* target, uint32_t* marks) {
    // A true result with marks left at zero means that the entry was dealt with but no file was
    // written. UnzipComponent still lists such a file, but without a written mark it is neither
    // deleted later nor accepted as the setup program.
    VersionRecordHead* head = component->head();
    std::string base;
    *marks = 0;
    const bool system = component->flags & (COMPONENT_SYSTEM_MODE1 | COMPONENT_SYSTEM_MODE2048);
    if (system) {
        head->flags |=
            (component->flags & COMPONENT_SYSTEM_MODE2048) ? VERSION_MODE2048 : VERSION_MODE1;
        if (!ComponentBase(block, component, false, &base) || !JoinConfined(target, base, {name}))
            return false;
        // The system directory's copy serves when it is current.
        const std::string systemCopy = SystemDirectory() + "\\" + name;
        const bool needed = !FileExists(*target) ||
                            CompareFileVersion(target->c_str(), component->requiredVersion) < 0 ||
                            component->requiredVersion == nullptr;
        // The system directory's copy can stand in only when a required version exists to compare
        // it with.
        const bool systemCurrent =
            component->requiredVersion != nullptr && FileExists(systemCopy) &&
            CompareFileVersion(systemCopy.c_str(), component->requiredVersion) >= 0;
        if (!needed || systemCurrent || IsLoadedModule(target->c_str()))
            return true;
        if (!CopyInto(from, *target))
            return false;
        *marks = FILE_MARK_WRITTEN;
        return true;
    }
    // All of these conditions must hold for a shared copy. If the shared directory is not set, is
    // short of room or does not accept the name, the file goes to the application's own directory
    // instead.
    if ((component->flags & COMPONENT_SHARED) && Exapi().sharedDirectory[0] != 0 &&
        KezDriveHasRoom(Exapi().sharedDirectory, size) &&
        ComponentBase(block, component, true, &base) && JoinConfined(target, base, {name})) {
        head->flags |= VERSION_SHARED;
        if (IsLoadedModule(target->c_str()))
            return true;
        if (!CopyInto(from, *target))
            return false;
        *marks = FILE_MARK_SHARED;
        return true;
    }
    if (!ComponentBase(block, component, false, &base) || !JoinConfined(target, base, {name}))
        return false;
    if (IsLoadedModule(target->c_str()))
        return true; // a loaded module is never replaced
    if (!CopyInto(from, *target))
        return false;
    *marks = FILE_MARK_WRITTEN;
    return true;
}

// Unpacks an archive entry by entry: each goes to the temporary directory, is copied to its target
// and is then listed in the version record. The result is 0 or the code that InstallArchives
// reports. Files copied before a failure stay where they are.
int UnzipComponent(InstallSession* session, AppBlock* block, Component* component,
                   const std::string& archive) {
    DunzipParams params{};
    params.size = sizeof params;
    params.zipPath = archive.c_str();
    params.action = DUNZIP_COUNT;
    // The size is compared before the archive is opened; an incomplete file is reported as 29, the
    // same code as a damaged archive.
    int code = FileSize(archive) == component->archiveSize ? dunzip(&params) : 29;
    if (code != 0)
        return code;
    // The count is taken out of params now because the same structure is used again for each
    // entry.
    const uint32_t count = params.entryCount;
    const char* archiveName = component->head()->transfer.fileName;
    Progress(1, std::string("Installing ") + archiveName, -1);
    // With one of four components done this shows 25. The total is filled only when a download is
    // requested, so the zero test avoids a division by zero when every archive was already on
    // disk.
    Progress(2, block->record->title,
             session->total != 0 ? static_cast<int>(session->done * 100 / session->total) : 0);
    std::vector<std::string> written;
    for (uint32_t i = 0; i < count; ++i) {
        params.action = DUNZIP_INFO;
        params.entryIndex = i;
        code = dunzip(&params);
        if (code != 0)
            return code;
        // The entry's name, text and size are copied before the extract call reuses params.
        const std::string name = params.entryName;
        const std::string text = params.entryText;
        const uint32_t size = params.uncompressedSize;
        std::string temporary;
        // An entry whose name would lead out of the temporary directory stops the component before
        // anything of that entry is written.
        if (!JoinConfined(&temporary, Exapi().tempDirectory, {name.c_str()}))
            return 60;
        const DWORD attributes = GetFileAttributesA(temporary.c_str());
        // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit included, so without the
        // second test a missing path would pass for an existing folder.
        if (attributes & FILE_ATTRIBUTE_DIRECTORY && attributes != INVALID_FILE_ATTRIBUTES) {
            continue; // a folder entry that exists already
        }
        if (attributes != INVALID_FILE_ATTRIBUTES)
            DeleteWritable(temporary);
        Progress(2, "Now unzipping " + name, -1);
        params.action = DUNZIP_EXTRACT;
        params.destination = Exapi().tempDirectory;
        code = dunzip(&params);
        if (code != 0)
            return code;
        if (GetFileAttributesA(temporary.c_str()) & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::string target;
        uint32_t marks = 0;
        const bool copied =
            CopyExtracted(block, component, temporary, name.c_str(), size, &target, &marks);
        // The temporary copy is removed before the result is looked at, so a failed copy does not
        // leave it behind.
        DeleteWritable(temporary);
        if (!copied)
            return 5;
        bool listed = false;
        for (uint32_t f = 0; f < component->head()->fileCount && !listed; ++f) {
            VersionFileEntry& file = component->files()[f];
            if (SameText(file.fileName, target.c_str())) {
                listed = true;
                // The marks are added, not replaced. If an earlier install wrote the file and this
                // one left it alone because it is loaded, the new marks are 0 and the written mark
                // still stands.
                file.marks |= marks;
                CopyCut(file.entryText, sizeof file.entryText, text.c_str());
                file.size = size;
            }
        }
        if (!listed) {
            VersionFileEntry file = {};
            CopyCut(file.fileName, sizeof file.fileName, target.c_str());
            CopyCut(file.entryText, sizeof file.entryText, text.c_str());
            file.size = size;
            file.marks = marks;
            if (!AppendVersionFile(component, file))
                return 4;
        }
        // Shared files are left out, so a program in the shared directory cannot become the setup
        // program.
        if (marks & FILE_MARK_WRITTEN)
            written.push_back(target);
    }
    // The setup program must be a file this install wrote inside the install directory.
    VersionRecordHead* head = component->head();
    // The old name is cleared first, so only a file written in this pass can provide one.
    head->setupProgram[0] = 0;
    if (component->setupProgram != nullptr) {
        std::string base, setup;
        if (ComponentBase(block, component, false, &base) &&
            JoinConfined(&setup, base, {component->setupProgram})) {
            for (const std::string& file : written) {
                if (SameText(file.c_str(), setup.c_str())) {
                    CopyCut(head->setupProgram, kRecordText, setup.c_str());
                    head->flags |= VERSION_SETUP_RECORDED;
                    head->flags &= ~VERSION_SETUP_DONE;
                }
            }
        }
        if (head->setupProgram[0] == 0)
            InstallReport("RSA 5 - No SetupApp Name");
    }
    CopyCut(head->subdirectory, kRecordText,
            component->subdirectory != nullptr ? component->subdirectory : "");
    return 0;
}

// Installs the ready archives in list order and stops at the first failure. Components finished
// before it keep their stored records, so a later check does not treat them as unfinished.
bool InstallArchives(InstallSession* session) {
    const uint32_t id = session->id;
    for (AppBlock* block = session->first; block != nullptr; block = block->next) {
        for (Component* c = block->first; c != nullptr; c = c->next) {
            if (!(c->flags & (COMPONENT_TO_INSTALL | COMPONENT_ARCHIVE_PRESENT)))
                continue;
            VersionRecordHead* head = c->head();
            std::string archive;
            const bool named =
                JoinConfined(&archive, Exapi().tempDirectory, {head->transfer.fileName});
            const int code = named ? UnzipComponent(session, block, c, archive) : 60;
            if (code != 0) {
                const std::string text = LoadText(CodeText(code));
                ToolMessageBox(text.c_str(), LoadText(IDS_CAPTION_INSTALL).c_str(),
                               MB_OK | MB_ICONSTOP);
                // The archive is kept for codes where it may still be good: 4 and 5, shown as lack
                // of room, 28, a file that could not be created, and 50, a cancelled unpacking.
                // Others, such as 29 for a damaged one, delete it so that it is fetched again.
                if (named && code != 4 && code != 5 && code != 28 && code != 50)
                    DeleteWritable(archive);
                c->flags &= ~(COMPONENT_TO_INSTALL | COMPONENT_ARCHIVE_PRESENT);
                // If the archive was kept, the next CheckComponents finds it waiting; if it was
                // deleted, that check clears the flag. A kept archive still has
                // VERSION_DOWNLOADED, so with a matching size it is installed without a new
                // transfer.
                head->flags |= VERSION_ARCHIVE_WAITING;
                StoreVersionRecord(block, c);
                (void)id;
                return false;
            }
            DeleteWritable(archive);
            // The record is stored after both archive flags are cleared, so it does not point a
            // later run at the archive just deleted.
            head->flags &= ~(VERSION_ARCHIVE_WAITING | VERSION_DOWNLOADED);
            c->flags &= ~(COMPONENT_TO_INSTALL | COMPONENT_ARCHIVE_PRESENT | COMPONENT_TO_DOWNLOAD);
            c->flags |= COMPONENT_CURRENT;
            StoreVersionRecord(block, c);
            // The restart is only noted here. FinishInstall asks once, after all setups, however
            // many components want it.
            if (c->flags & COMPONENT_RESTART)
                session->progress |= PROGRESS_RESTART;
            ++session->done;
        }
    }
    return true;
}

// ---- Setup programs and the end of an install ----

void FinishInstall(InstallSession* session) {
    const uint32_t id = session->id;
    session->state = SESSION_IDLE;
    // Nothing below uses the components, so they are freed before the question, which may stay
    // open for long.
    FreeComponents(session);
    if (session->progress & PROGRESS_RESTART) {
        // The flag is cleared before asking, so the same session does not ask again.
        session->progress &= ~PROGRESS_RESTART;
        // Restarting logs the user off: never without asking.
        if (ToolAskYesNo("%s", LoadText(IDS_RESTART).c_str()))
            System().restartWindows();
        if (session->dead)
            return;
    }
    // Quitting comes before a pending launch: the session is freed and the application is not
    // started.
    if (Exapi().quitting) {
        tool::Post(1, 13, 11);
        FreeSession(session);
        return;
    }
    if (session->launchPending != 0) {
        // The pending mark is cleared before the launch, so that coming through here again does
        // not launch a second time.
        session->launchPending = 0;
        LaunchSession(session);
        return;
    }
    (void)id;
}

Component* NextSetup(InstallSession* session, AppBlock** owner) {
    for (AppBlock* block = session->first; block != nullptr; block = block->next) {
        if (block->flags & BLOCK_SETUPS_DONE)
            continue;
        for (Component* c = block->cursor != nullptr ? block->cursor : block->first; c != nullptr;
             c = c->next) {
            const uint32_t flags = c->head()->flags;
            // VERSION_RUN_SETUP asks for a run even if the setup was done before. Without it, a
            // recorded setup qualifies only while it is neither started nor done.
            if ((flags & VERSION_RUN_SETUP) ||
                ((flags & VERSION_SETUP_RECORDED) &&
                 !(flags & (VERSION_SETUP_DONE | VERSION_SETUP_STARTED)))) {
                block->cursor = c->next;
                *owner = block;
                return c;
            }
        }
        InstallReport("RSA 4 - Setups processed");
        // Later calls pass over this block at once, and the report above is made only once for it.
        block->flags |= BLOCK_SETUPS_DONE;
    }
    return nullptr;
}

// Starts one setup program and returns while it runs; ContinueInstall calls this again when it has
// ended. With no candidate left the install is finished.
void RunSetups(InstallSession* session) {
    while (true) {
        AppBlock* block = nullptr;
        Component* component = NextSetup(session, &block);
        if (component == nullptr) {
            FinishInstall(session);
            return;
        }
        VersionRecordHead* head = component->head();
        // The request is used up here, so it causes one attempt and not one on each pass.
        head->flags &= ~VERSION_RUN_SETUP;
        const std::string program = head->setupProgram;
        if (program.empty()) {
            InstallReport("RSA 5 - No SetupApp Name");
            continue;
        }
        InstallReport(component->flags & (COMPONENT_SYSTEM_MODE1 | COMPONENT_SYSTEM_MODE2048)
                          ? "Launching IP/SYSFILE Setup App"
                          : "Launching NORMAL Setup App");
        // The program runs in its own directory: for C:\App\Setup\run.exe that is C:\App\Setup.
        const std::string directory = program.substr(0, program.find_last_of('\\'));
        // ContinueInstall accepts only a session in this state and looks for the ended setup in
        // this block, so both are set before the program starts.
        session->state = SESSION_SETUP;
        session->current = block;
        const bool started = StartWatched(program.c_str(), nullptr, directory.c_str(), WATCH_SETUP,
                                          block->applicationId, session->id, nullptr);
        // The client's own directory is made current again whether or not the start succeeded.
        SetCurrentDirectoryA(ClientDirectory().c_str());
        if (started) {
            // VERSION_SETUP_PENDING is what ContinueInstall looks for to tell which component's
            // setup has ended.
            head->flags |= VERSION_SETUP_STARTED | VERSION_SETUP_PENDING;
            StoreVersionRecord(block, component);
            return; // the watch tick posts 3525 when it ends
        }
        ToolMessageBoxF(LoadText(IDS_CAPTION_INSTALL).c_str(), MB_OK | MB_ICONSTOP, "%s\n\nFailed.",
                        program.c_str());
        if (session->dead)
            return;
        head->flags |= VERSION_START_FAILED;
        head->flags &= ~VERSION_SETUP_STARTED;
        StoreVersionRecord(block, component);
    }
}

// ---- Uninstall walks ----

struct RemoveWalk {
    const InstallRecord* record;
    std::vector<uint32_t> ids;
};

// Deletes the files a record lists and notes its id. The caller deletes the records afterwards, so
// the database is not changed during the enumeration. Record 0 belongs to the database itself and
// is kept.
int RemoveRecordFiles(const IDB_RecordInfo* info, const void* data, void* context) {
    auto* walk = static_cast<RemoveWalk*>(context);
    if (info->id != 0) {
        DeleteRecordFiles(*walk->record, static_cast<const uint8_t*>(data), info->length);
        walk->ids.push_back(info->id);
    }
    return 1;
}

} // namespace

// Ends a session with a notice to the user. The context is null when the call comes from a later
// step with no waiting caller. A dead session only gets its status set, because its end is already
// under way. The session must not be used after this call.
void EndSession(InstallSession* session, SessionContext* context, const char* reason) {
    if (context != nullptr)
        context->status = 3;
    if (session->dead)
        return;
    Box(IDS_CANCELLED, IDS_CAPTION_INSTALL);
    InstallReport(reason);
    // The id is read for the message before the session is freed.
    PostApi(EXAPI_APP_ENDED, 0, static_cast<LPARAM>(session->id));
    StopTransferSession(session);
    FreeSession(session);
}

// Settles all directories before checking any component, so a user who cancels at the second
// application has not yet started a download for the first.
void ProcessSession(InstallSession* session, SessionContext* context) {
    // Held for the whole run: while a question is open, calls that would free this session find it
    // in use and are put off.
    SessionUse use;
    std::string reason;
    for (AppBlock* block = session->first; block != nullptr; block = block->next) {
        const Settle settled = SettleDirectory(session, block, &reason);
        if (session->dead)
            return;
        if (settled == Settle::End) {
            EndSession(session, context, reason.c_str());
            return;
        }
        // SettleDirectory returns Ok for the client directory without testing it, so the path is
        // checked here for every route.
        if (!IsAbsoluteLocalPath(block->record->installDirectory)) {
            EndSession(session, context, "App Not Found.");
            return;
        }
        StoreInstallRecord(*block->record);
    }
    for (AppBlock* block = session->first; block != nullptr; block = block->next) {
        CheckComponents(block);
        // Only launched applications are asked about. A new install was already agreed to when its
        // directory was chosen.
        if (block->outOfDate != 0 && (block->record->flags & INSTALL_LAUNCHED)) {
            const std::string text =
                Format(LoadText(IDS_UPDATE_QUESTION).c_str(), block->record->title);
            const bool yes = ToolAskYesNo("%s", text.c_str());
            if (session->dead)
                return;
            if (!yes) {
                EndSession(session, context, "Updated rejected by user.");
                return;
            }
        }
    }
    RequestNextDownload(session);
}

namespace {

// The functions given to RunOutsideUse take two numbers. They look the session up again when they
// run, since it may be gone by then.
void ContinueLater(uint32_t sessionId, uint32_t) {
    ContinueInstall(sessionId);
}

void DropLater(uint32_t cancelTransfer, uint32_t) {
    DropInstallInProgress(cancelTransfer != 0);
}

void TransferEndLater(uint32_t message, uint32_t fileId) {
    // Only the file id is carried over. That is enough: the failure branch compares it, and the
    // finished branch reads neither the arguments nor the transfer record.
    intptr_t args[kMaxToolArgs] = {static_cast<intptr_t>(fileId)};
    int32_t status = 0;
    InstallFileHandler(message, &status, 0, args);
}

} // namespace

// Takes up an install after its setup program has ended. While sessions are in use the work is put
// off, and the result says only whether the session exists at that moment.
intptr_t ContinueInstall(uint32_t sessionId) {
    if (SessionsInUse()) {
        RunOutsideUse(ContinueLater, sessionId, 0);
        return FindSession(sessionId) != nullptr ? 1 : 0;
    }
    SessionUse use;
    InstallSession* session = FindSession(sessionId);
    // The state test makes a late or repeated notice harmless, because a session that has moved on
    // is no longer in SESSION_SETUP.
    if (session == nullptr || session->state != SESSION_SETUP)
        return 0;
    if (AppBlock* block = session->current) {
        for (Component* c = block->first; c != nullptr; c = c->next) {
            VersionRecordHead* head = c->head();
            if (head->flags & VERSION_SETUP_PENDING) {
                head->flags &= ~(VERSION_SETUP_RECORDED | VERSION_SETUP_PENDING);
                head->flags |= VERSION_SETUP_DONE;
                StoreVersionRecord(block, c);
            }
        }
    }
    RunSetups(session);
    return 1;
}

// Receives the transfer messages for the session that owns the download. A status of 0 says the
// message is not one of these five; 1 says it was recognised, even if the state then makes it be
// ignored.
intptr_t InstallFileHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    // Only the low 16 bits hold the message number: 0x00030005 is treated as 5.
    const int number = static_cast<int>(message & 0xFFFF);
    if (number != TOOL_FILE_FINISHED && number != TOOL_FILE_FAILED &&
        number != TOOL_FILE_STARTING && number != TOOL_FILE_STORED && number != TOOL_FILE_RECORD) {
        *status = 0;
        return 0;
    }
    *status = 1;
    if ((number == TOOL_FILE_FINISHED || number == TOOL_FILE_FAILED) && SessionsInUse()) {
        // The end of a transfer frees components: it waits until no install step holds them.
        RunOutsideUse(TransferEndLater, static_cast<uint32_t>(number),
                      static_cast<uint32_t>(args[0]));
        return 1;
    }
    SessionUse use;
    InstallSession* session = FindSession(g_transferSession);
    Component* component = session != nullptr ? session->downloading : nullptr;
    AppBlock* block = component != nullptr ? BlockOf(session, component) : nullptr;
    if (block == nullptr)
        return 0;
    VersionRecordHead* head = component->head();
    // The position of the transfer record depends on the message. For a failure args[0] is a file
    // id and not an address, so that branch must not read through this pointer.
    auto* transfer = reinterpret_cast<TransferRecord*>(number == TOOL_FILE_STARTING   ? args[1]
                                                       : number == TOOL_FILE_FINISHED ? args[3]
                                                                                      : args[0]);
    switch (number) {
    case TOOL_FILE_STARTING: {
        if (session->state != SESSION_REQUESTED || transfer == nullptr)
            return 0;
        std::string archive;
        if ((head->flags & VERSION_ARCHIVE_WAITING) &&
            JoinConfined(&archive, Exapi().tempDirectory, {head->transfer.fileName}) &&
            FileExists(archive)) {
            // A waiting archive resumes where its stored record left it.
            const uint32_t packets = head->transfer.packets;
            *transfer = head->transfer;
            transfer->packets = packets;
            session->state = SESSION_DOWNLOADING;
            return 1;
        }
        char name[kRecordText];
        CopyCut(name, sizeof name, transfer->fileName);
        // Only the last part of the offered name is used: packs\chess.zip becomes chess.zip. It is
        // then checked and placed in the temporary directory, so the sender does not decide where
        // the file goes.
        const char* slash = std::strrchr(name, '\\');
        const char* base = slash != nullptr ? slash + 1 : name;
        if (!IsConfinedPart(base, true) || !JoinConfined(&archive, Exapi().tempDirectory, {base})) {
            EndSession(session, nullptr, "Download name refused.");
            return 0;
        }
        // The caller's record is rewritten so that the download goes to the temporary directory,
        // and a copy is kept in the head. CheckComponents and InstallArchives later build the
        // archive path from that copy.
        CopyCut(transfer->directory, sizeof transfer->directory, Exapi().tempDirectory);
        CopyCut(transfer->fileName, sizeof transfer->fileName, base);
        head->transfer = *transfer;
        FreeText(component->archivePath);
        component->archivePath = CopyText(archive.c_str());
        session->state = SESSION_DOWNLOADING;
        return 1;
    }
    case TOOL_FILE_STORED:
        if (session->state != SESSION_DOWNLOADING || transfer == nullptr)
            return 0;
        // Only the progress fields are taken over, so the file name settled at the start stays.
        // Storing them each time lets an interrupted download resume from the last stored point.
        head->transfer.packets = transfer->packets;
        head->transfer.resume = transfer->resume;
        head->transfer.flags = transfer->flags;
        StoreVersionRecord(block, component);
        return 1;
    case TOOL_FILE_RECORD:
        if (session->state == SESSION_REQUESTED && (head->flags & VERSION_ARCHIVE_WAITING) &&
            transfer != nullptr)
            transfer->packets = head->transfer.packets;
        return 1;
    case TOOL_FILE_FAILED:
        // The id may match either the component or its transfer record; a failure of some other
        // file is ignored.
        if (session->state != SESSION_DOWNLOADING ||
            (static_cast<uint32_t>(args[0]) != component->fileId &&
             static_cast<uint32_t>(args[0]) != head->transfer.fileId))
            return 0;
        session->state = SESSION_IDLE;
        StopTransferSession(session);
        // With this flag stored, the next check finds the partial archive and the next start
        // resumes it.
        head->flags |= VERSION_ARCHIVE_WAITING;
        StoreVersionRecord(block, component);
        PostApi(EXAPI_APP_ENDED, 0, static_cast<LPARAM>(session->id));
        // This comes last because head and component belong to the session's components and are
        // invalid afterwards.
        FreeComponents(session);
        return 1;
    default: // TOOL_FILE_FINISHED
        if (session->state != SESSION_DOWNLOADING)
            return 0;
        // If this flag stayed, NextDownload would return the same component again.
        component->flags &= ~COMPONENT_TO_DOWNLOAD;
        component->flags |= COMPONENT_TO_INSTALL;
        head->flags &= ~VERSION_ARCHIVE_WAITING;
        // The finished download is stored before anything is installed, so if the client closes
        // now, the next check can use the archive without fetching it again.
        head->flags |= VERSION_DOWNLOADED;
        StoreVersionRecord(block, component);
        ++session->done;
        Progress(2, block->record->title,
                 session->total != 0 ? static_cast<int>(session->done * 100 / session->total)
                                     : 100);
        session->downloading = nullptr;
        RequestNextDownload(session);
        return 1;
    }
}

// Starts the application's own uninstall program under watch and does not wait for it. Without a
// stored record or a program name it reports failure in the context's status.
void UninstallApplication(SessionContext* context, uint32_t applicationId) {
    InstallRecord record;
    if (!ReadInstallRecord(applicationId, &record) || record.uninstallProgram[0] == 0) {
        Box(IDS_CANNOT_UNINSTALL, IDS_CAPTION_MANAGER);
        context->status = 3;
        InstallReport("AUI : Can't uninstall..");
        return;
    }
    std::string program;
    bool ok = JoinConfined(&program, record.installDirectory,
                           {record.subdirectory, record.uninstallProgram}) &&
              IsAbsoluteLocalPath(record.installDirectory);
    // The user is asked for the program only if the record allows locating and the file is not
    // where the record says. A located directory is stored as the new install directory.
    if (ok && (record.flags & INSTALL_LOCATE) && !FileExists(program)) {
        char located[MAX_PATH] = {};
        ok = CurrentInstallPrompts().locate(record.title, record.uninstallProgram, located) == 6 &&
             IsAbsoluteLocalPath(located) &&
             JoinConfined(&program, located, {record.uninstallProgram});
        if (ok) {
            CopyCut(record.installDirectory, kRecordText, located);
            record.subdirectory[0] = 0;
            StoreInstallRecord(record);
        }
    }
    // If the program cannot be found or started, no end would ever be noticed for it, so the
    // ending message is posted here.
    if (!ok || !StartWatched(program.c_str(), " -UNINSTALL", nullptr, 0x10080000, applicationId, 0,
                             nullptr))
        PostApi(EXAPI_APP_ENDED, 0, 0);
}

// Removes the files that the version records list, following the same rules as the component
// check, and then the records themselves. Without an install record nothing is touched, since the
// install directory is needed to judge which paths may be deleted.
void RemoveApplicationFiles(uint32_t applicationId) {
    InstallRecord record;
    if (!ReadInstallRecord(applicationId, &record))
        return;
    const uint16_t database = IDB_OpenDatabase(applicationId + kComponentDatabaseBase,
                                               ComponentDatabaseName(applicationId).c_str(), 0);
    if (database == 0)
        return;
    RemoveWalk walk{&record, {}};
    IDB_EnumRecords(database, RemoveRecordFiles, &walk);
    for (uint32_t id : walk.ids)
        IDB_DeleteRecord(database, id);
    IDB_CloseDatabase(database);
}

// Drops the session whose download is running, with no message to the user. A call while sessions
// are in use is put off and looks the session up only when it runs.
void DropInstallInProgress(bool cancelTransfer) {
    if (SessionsInUse()) {
        RunOutsideUse(DropLater, cancelTransfer ? 1 : 0, 0);
        return;
    }
    InstallSession* session = FindSession(g_transferSession);
    if (session == nullptr)
        return;
    // Skipping this leaves the transfer itself to the caller; the handlers and the session are
    // dropped either way.
    if (cancelTransfer)
        tool::SendShared(2, 7, 0);
    StopTransferSession(session);
    FreeSession(session);
}

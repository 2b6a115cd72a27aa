#include "install_script.h"

#include "confined_path.h"
#include "exapi_state.h"
#include "install_session.h"
#include "installer.h"
#include "kezcore.h"
#include "string_ids.h"
#include "tool_boxes.h"
#include "watch_list.h"

#include <cstring>

namespace {

ExapiContext* Own(SessionContext* context) {
    return static_cast<ExapiContext*>(context);
}

// A failure of the script: status 3 and the report; a session that was needed and exists is
// told ended (3528) and freed.
void Fail(SessionContext* context, const char* text, InstallSession* session = nullptr) {
    context->status = 3;
    InstallReport(text);
    if (session != nullptr) {
        PostApi(EXAPI_APP_ENDED, 0, static_cast<LPARAM>(session->id));
        FreeSession(session);
        Own(context)->installSessionId = 0;
    }
}

InstallSession* Session(SessionContext* context) {
    return FindSession(Own(context)->installSessionId);
}

AppBlock* Block(SessionContext* context, const char* missing) {
    InstallSession* session = Session(context);
    if (session == nullptr) {
        Fail(context, "ABV : No session context");
        return nullptr;
    }
    AppBlock* block = FindBlock(session, Own(context)->currentBlockId);
    if (block == nullptr)
        Fail(context, missing, session);
    return block;
}

Component* Current(SessionContext* context, const char* missing) {
    AppBlock* block = Block(context, "ACSF : No Install Block");
    if (block == nullptr)
        return nullptr;
    if (block->current == nullptr)
        Fail(context, missing, Session(context));
    return block ? block->current : nullptr;
}

// Texts of records and components: cut to 259 characters; paths confined.
bool SetRecordText(SessionContext* context, char* field, const char* text, bool path) {
    if (text != nullptr && text[0] != 0 && path && !IsConfinedPart(text)) {
        Fail(context, "ACSF : Path refused");
        return false;
    }
    CopyCut(field, kRecordText, text);
    return true;
}

bool SetComponentText(SessionContext* context, char*& field, const char* text, bool path,
                      bool single, const char* memoryText) {
    if (text != nullptr && text[0] != 0 && path && !IsConfinedPart(text, single)) {
        Fail(context, "ACSF : Path refused");
        return false;
    }
    FreeText(field);
    if (text == nullptr || text[0] == 0)
        return true;
    field = CopyText(text);
    if (field == nullptr)
        Fail(context, memoryText);
    return field != nullptr;
}

// ---- Session ----

void OnSelectSession(SessionContext* context, uint32_t id) {
    if (MakeSession(id) == nullptr) {
        Fail(context, "ABV : MemAlloc Failure.");
        return;
    }
    Own(context)->installSessionId = id;
}

void OnSessionFlags(SessionContext* context, uint32_t flags) {
    DebugLine("SetSessionFlags = %lu", static_cast<unsigned long>(flags));
    if (InstallSession* session = Session(context))
        session->flags = flags;
    else
        Fail(context, "ABV : No session context");
}

void OnWindowText(SessionContext* context, const char* text) {
    InstallSession* session = Session(context);
    if (session == nullptr)
        return Fail(context, "ABV : No session context");
    FreeText(session->window);
    session->window = CopyText(text);
}

void OnCommandLine(SessionContext* context, const char* text) {
    InstallSession* session = Session(context);
    if (session == nullptr)
        return Fail(context, "ABV : No session context");
    FreeText(session->commandLine);
    session->commandLine = CopyText(text);
}

// ---- Install block ----

void OnBeginInstall(SessionContext* context, uint32_t applicationId) {
    InstallSession* session = Session(context);
    if (session == nullptr) {
        session = MakeSession(1);
        if (session == nullptr)
            return Fail(context, "ABV : MemAlloc Failure.");
        Own(context)->installSessionId = 1;
    }
    if (MakeBlock(session, applicationId) == nullptr)
        return Fail(context, "ABV : lpBlock MemAlloc Failure", session);
    Own(context)->currentBlockId = applicationId;
}

void OnSubdirectory(SessionContext* context, const uint8_t* data, uint16_t length) {
    AppBlock* block = Block(context, "ABI : No Install Block");
    if (block == nullptr)
        return;
    char text[kRecordText] = {};
    std::memcpy(text, data, length < kRecordText - 1 ? length : kRecordText - 1);
    SetRecordText(context, block->record->subdirectory, text, true);
}

void OnVersion(SessionContext* context, uint32_t value) {
    if (AppBlock* block = Block(context, "ABI : No Install Block"))
        block->record->version = value;
}
void OnRecordFlags(SessionContext* context, uint32_t value) {
    if (AppBlock* block = Block(context, "ABI : No Install Block"))
        block->record->flags = value;
}
void OnProgram(SessionContext* context, const char* text) {
    if (AppBlock* block = Block(context, "ABI : No Install Block"))
        SetRecordText(context, block->record->programFile, text, true);
}
void OnTitle(SessionContext* context, const char* text) {
    if (AppBlock* block = Block(context, "ABI : No Install Block"))
        SetRecordText(context, block->record->title, text, false);
}
void OnText53(SessionContext* context, const char* text) {
    if (AppBlock* block = Block(context, "ABI : No Install Block"))
        SetRecordText(context, block->record->text53, text, false);
}
void OnUninstallProgram(SessionContext* context, const char* text) {
    if (AppBlock* block = Block(context, "ABI : No Install Block"))
        SetRecordText(context, block->record->uninstallProgram, text, true);
}

void OnEndInstall(SessionContext* context) {
    AppBlock* block = Block(context, "ABI : No Install Block");
    if (block == nullptr)
        return;
    InstallRecord* record = block->record;
    record->applicationId = block->applicationId;
    record->componentDatabase = block->applicationId + kComponentDatabaseBase;
    const uint16_t database = IDB_OpenDatabase(
        record->componentDatabase, ComponentDatabaseName(block->applicationId).c_str(), 1);
    if (database != 0 && block->database == 0)
        IDB_CloseDatabase(database);
    // A stored record keeps what the install settled (directory, confirmation).
    InstallRecord stored;
    if (ReadInstallRecord(block->applicationId, &stored)) {
        if (record->installDirectory[0] == 0)
            std::memcpy(record->installDirectory, stored.installDirectory, kRecordText);
        record->confirmed |= stored.confirmed;
        record->flags |= stored.flags & INSTALL_LAUNCHED;
    }
    if (database == 0 || !StoreInstallRecord(*record)) {
        ToolMessageBox(LoadText(IDS_LIST_FAILED).c_str(), LoadText(IDS_CAPTION_MANAGER).c_str(),
                       MB_OK | MB_ICONSTOP);
        Fail(context, "EndInstall : Database Error");
    }
}

// ---- Components ----

void OnBeginDescription(SessionContext* context, uint32_t applicationId) {
    InstallSession* session = Session(context);
    if (session == nullptr)
        return Fail(context, "ABV : No session context");
    AppBlock* block = MakeBlock(session, applicationId);
    if (block == nullptr)
        return Fail(context, "APE : lpBlock MemAlloc Failed", session);
    Own(context)->currentBlockId = applicationId;
    InstallRecord stored;
    if (!ReadInstallRecord(applicationId, &stored))
        return Fail(context, "ABI : No Install Block", session);
    *block->record = stored;
    if (block->database == 0)
        block->database = IDB_OpenDatabase(applicationId + kComponentDatabaseBase,
                                           ComponentDatabaseName(applicationId).c_str(), 1);
    if (block->database == 0)
        Fail(context, "EndInstall : Database Error", session);
}

void OnBeginComponent(SessionContext* context) {
    AppBlock* block = Block(context, "ACSF : No Install Block");
    if (block == nullptr)
        return;
    if (block->current != nullptr) {
        context->status = 3;
        InstallReport("ACB : ComponentBegin inside Component");
        return;
    }
    block->current = AppendComponent(block);
    if (block->current == nullptr)
        Fail(context, "ComponentBegin Memory Failure", Session(context));
}

bool LoadVersionRecord(AppBlock* block, Component* component, uint32_t id) {
    uint16_t length = 0;
    void* data =
        block->database != 0 ? IDB_Get(block->database, id, nullptr, &length, "EXAEV") : nullptr;
    if (data == nullptr)
        return false;
    const bool ok = SetVersionRecord(component, static_cast<const uint8_t*>(data), length);
    TagFree("EXAEV", data);
    return ok;
}

void OnDownloadId(SessionContext* context, uint32_t id) {
    Component* component = Current(context, "ACSID : No Current Component");
    if (component == nullptr)
        return;
    AppBlock* block = FindBlock(Session(context), Own(context)->currentBlockId);
    component->downloadId = id;
    if (LoadVersionRecord(block, component, id))
        block->flags |= BLOCK_RECORD_PENDING;
}

void OnRecordId(SessionContext* context, uint32_t id) {
    Component* component = Current(context, "ACSID : No Current Component");
    if (component == nullptr)
        return;
    AppBlock* block = FindBlock(Session(context), Own(context)->currentBlockId);
    if (block->flags & BLOCK_RECORD_PENDING) {
        // The record loaded by atom 33 moves to its new id.
        block->flags &= ~BLOCK_RECORD_PENDING;
        if (block->database != 0 && component->downloadId != id) {
            component->head()->recordId = id;
            IDB_Put(block->database, id, component->record,
                    static_cast<uint16_t>(component->recordSize), 0, 0);
            IDB_DeleteRecord(block->database, component->downloadId);
        }
    } else {
        LoadVersionRecord(block, component, id);
    }
    component->recordId = id;
}

void OnArchiveSize(SessionContext* context, uint32_t value) {
    if (Component* c = Current(context, "ACSFS : No Current Component"))
        c->archiveSize = value;
}
void OnInstalledSize(SessionContext* context, uint32_t value) {
    if (Component* c = Current(context, "ACSTFS : No Current Component"))
        c->installedSize = value;
}
void OnFileId(SessionContext* context, uint32_t value) {
    if (Component* c = Current(context, "ACSCFD : No Current Component"))
        c->fileId = value;
}
void OnValue37(SessionContext* context, uint32_t value) {
    if (Component* c = Current(context, "ACSO : No Current Component"))
        c->value37 = value;
}
void OnComponentSubdirectory(SessionContext* context, const char* text) {
    if (Component* c = Current(context, "ACSF : No Current Component"))
        SetComponentText(context, c->subdirectory, text, true, false,
                         "ACSF : lpText MemAlloc Failed");
}
void OnSystemFile(SessionContext* context, const char* text) {
    if (Component* c = Current(context, "ACSFL : No Current Component"))
        SetComponentText(context, c->systemFile, text, true, true,
                         "ACSF : ComponentSysFile Memory Failure");
}
void OnRequiredVersion(SessionContext* context, const char* text) {
    Component* c = Current(context, "ACSFL : No Current Component");
    if (c != nullptr && SetComponentText(context, c->requiredVersion, text, false, false,
                                         "ACSF : ComponentSysVer Memory Failure"))
        c->flags |= COMPONENT_REQUIRED_VERSION;
}
void OnSetupProgram(SessionContext* context, const char* text) {
    if (Component* c = Current(context, "ACSFL : No Current Component"))
        SetComponentText(context, c->setupProgram, text, true, false,
                         "ACSF : ComponentSetupApp Memory Failure");
}
void OnComponentFlags(SessionContext* context, uint32_t value) {
    if (Component* c = Current(context, "ACSFL : No Current Component"))
        c->flags = (c->flags & COMPONENT_REQUIRED_VERSION) | value;
}

void OnEndComponent(SessionContext* context) {
    if (Current(context, "ACE : No Current Component") != nullptr)
        FindBlock(Session(context), Own(context)->currentBlockId)->current = nullptr;
}

void OnCloseDatabase(SessionContext* context) {
    AppBlock* block = Block(context, "ACSF : No Install Block");
    if (block != nullptr && block->database != 0) {
        IDB_CloseDatabase(block->database);
        block->database = 0;
    }
}

// ---- Commands ----

// A script that arrives while an install step waits in a box runs when that step is done.
void ProcessLater(uint32_t sessionId, uint32_t) {
    if (InstallSession* session = FindSession(sessionId))
        ProcessSession(session, nullptr);
}

void OnProcess(SessionContext* context) {
    InstallSession* session = Session(context);
    if (session == nullptr)
        return Fail(context, "ABV : No session context");
    if (SessionsInUse())
        return RunOutsideUse(ProcessLater, session->id, 0);
    ProcessSession(session, context);
}

void OnLaunch(SessionContext* context, uint32_t applicationId) {
    InstallSession* session = Session(context);
    if (session == nullptr)
        return Fail(context, "ALA : Session Not Found");
    session->launchId = applicationId;
    session->launchPending = 1;
    if (session->state == SESSION_REQUESTED || session->state == SESSION_DOWNLOADING ||
        session->state == SESSION_INSTALLING || session->state == SESSION_SETUP)
        return; // the launch waits for the install's end
    if (SessionsInUse())
        return RunOutsideUse(ProcessLater, session->id, 0);
    ProcessSession(session, context);
}

void OnUninstall(SessionContext* context, uint32_t applicationId) {
    UninstallApplication(context, applicationId);
}

void OnVersionQuery(SessionContext*, uint32_t applicationId) {
    InstallRecord record;
    uint32_t installed = 0;
    if (ReadInstallRecord(applicationId, &record) &&
        (IDB_DatabaseExists(applicationId + kComponentDatabaseBase,
                            ComponentDatabaseName(applicationId).c_str()) ||
         (record.flags & INSTALL_LOCATE)))
        installed = record.version;
    SendGyValue(65, ((kPlatformCode & 0xFF) << 24) | ((kPlatformCode & 0xFF00) << 8) |
                        ((kPlatformCode >> 8) & 0xFF00) | (kPlatformCode >> 24));
    const uint8_t answer[8] = {
        static_cast<uint8_t>(applicationId >> 24), static_cast<uint8_t>(applicationId >> 16),
        static_cast<uint8_t>(applicationId >> 8),  static_cast<uint8_t>(applicationId),
        static_cast<uint8_t>(installed >> 24),     static_cast<uint8_t>(installed >> 16),
        static_cast<uint8_t>(installed >> 8),      static_cast<uint8_t>(installed)};
    SendGyData(18, answer, sizeof answer);
}

void OnKeepAlive(SessionContext*, uint32_t ticks) {
    SetKeepAlive(ticks);
}

void OnNewContext(SessionContext*) {}

} // namespace

bool RegisterInstallAtoms() {
    SetContextSize(sizeof(ExapiContext), OnNewContext, nullptr);
    static const AtomEntry kTable[] = {
        OnValue(63, OnSelectSession),
        OnValue(64, OnSessionFlags),
        OnText(67, OnWindowText),
        OnText(59, OnCommandLine),
        OnValue(43, OnBeginInstall),
        OnData(44, OnSubdirectory),
        OnValue(46, OnVersion),
        OnText(47, OnProgram),
        OnText(48, OnTitle),
        OnText(53, OnText53),
        OnValue(56, OnRecordFlags),
        OnText(61, OnUninstallProgram),
        OnContext(49, OnEndInstall),
        OnValue(31, OnBeginDescription),
        OnContext(32, OnBeginComponent),
        OnValue(33, OnDownloadId),
        OnValue(57, OnRecordId),
        OnValue(34, OnArchiveSize),
        OnValue(52, OnInstalledSize),
        OnValue(35, OnFileId),
        OnValue(37, OnValue37),
        OnText(36, OnComponentSubdirectory),
        OnText(38, OnSystemFile),
        OnText(39, OnRequiredVersion),
        OnText(54, OnSetupProgram),
        OnValue(55, OnComponentFlags),
        OnContext(40, OnEndComponent),
        OnContext(41, OnCloseDatabase),
        OnContext(66, OnProcess),
        OnValue(51, OnLaunch),
        OnValue(60, OnUninstall),
        OnValue(50, OnVersionQuery),
        OnValue(90, OnKeepAlive),
        kAtomListEnd,
    };
    return RegisterAtomTable(kInstallAtomSet, kTable, nullptr) != 0;
}

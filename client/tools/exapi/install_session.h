// Install sessions: what one script of the service builds. A session holds one AppBlock per
// application, each with its InstallRecord and its Components in script order; each Component
// holds its VersionRecord. Every block is tagged memory of the support library, freed under the
// tag it was allocated with. User-interface thread only.
//
// Invariants: session ids are unique in the list; a block's current component is null or one
// of its components; a session's downloading component belongs to one of its blocks.
#pragma once

#include "install_records.h"

#include <cstdint>

struct Component {
    uint32_t reserved;
    uint32_t recordId;      // atom 57: the VersionRecord's id
    uint32_t downloadId;    // atom 33
    uint32_t fileId;        // atom 35
    uint32_t archiveSize;   // atom 34
    uint32_t installedSize; // atom 52
    uint32_t value37;
    char* subdirectory;    // atom 36, or null
    char* systemFile;      // atom 38, or null
    char* requiredVersion; // atom 39, or null
    char* archivePath;     // where the download landed, or null
    char* setupProgram;    // atom 54, or null
    uint8_t* record;       // VersionRecordHead + files, "exTFH1"
    uint32_t recordSize;
    uint32_t flags; // COMPONENT_*
    Component* next;

    VersionRecordHead* head() const { return reinterpret_cast<VersionRecordHead*>(record); }
    VersionFileEntry* files() const {
        return reinterpret_cast<VersionFileEntry*>(record + sizeof(VersionRecordHead));
    }
};

struct AppBlock {
    uint32_t applicationId;
    uint32_t outOfDate; // components needing work
    uint32_t flags;     // BLOCK_*
    uint16_t database;  // handle of the component database, 0 when closed
    InstallRecord* record;
    Component* current; // the component being described
    Component* cursor;  // the next component whose setup program may run
    Component* first;
    AppBlock* next;
};

enum : uint32_t {
    BLOCK_RECORD_PENDING = 0x4,
    BLOCK_SETUPS_DONE = 0x80,
};

enum : uint16_t {
    SESSION_IDLE = 0,
    SESSION_REQUESTED = 1,
    SESSION_DOWNLOADING = 2,
    SESSION_INSTALLING = 3,
    SESSION_LAUNCHING = 4,
    SESSION_SETUP = 5,
};

enum : uint32_t {
    PROGRESS_HANDLERS = 0x1,
    PROGRESS_DOWNLOADED = 0x2,
    PROGRESS_RESTART = 0x8,
    PROGRESS_TOTALS = 0x20,
};

struct InstallSession {
    uint32_t id;
    uint32_t flags;    // atom 64: 1 minimise, 2 hand over, 4 start another copy
    uint32_t launchId; // atom 51
    uint16_t state;    // SESSION_*
    uint32_t launchPending;
    uint32_t progress; // PROGRESS_*
    AppBlock* first;
    AppBlock* current;
    char* window;      // atom 67, or null
    char* commandLine; // atom 59, or null
    // Kept by the install: the component being downloaded, the counts of the progress form.
    Component* downloading;
    uint32_t total;
    uint32_t done;
    uint32_t dead; // freed while in use: unlinked, its memory kept until the use ends
    InstallSession* next;
};

// Boxes pump messages, so a script's atom, a frame notification or a posted message can run
// while an install holds a session. An install step keeps a SessionUse for as long as it holds
// session pointers: FreeSession during a use only unlinks the session and marks it dead; the
// memory goes when the outermost use ends. Callers check dead after anything that may pump.
class SessionUse {
public:
    SessionUse();
    ~SessionUse();
    SessionUse(const SessionUse&) = delete;
    SessionUse& operator=(const SessionUse&) = delete;
};
// True while a SessionUse is alive.
bool SessionsInUse();
// Runs action now when no use is alive, else when the outermost use ends (in order). Used for
// the steps that free components or sessions (a transfer's end, a setup's end, a drop).
void RunOutsideUse(void (*action)(uint32_t, uint32_t), uint32_t a, uint32_t b);

// The session of an id, or null.
InstallSession* FindSession(uint32_t id);
// The session of an id, made when missing; null when memory runs out.
InstallSession* MakeSession(uint32_t id);
// Unlinks and frees a session with everything it holds (its databases closed).
void FreeSession(InstallSession* session);
void FreeAllSessions();
// Frees the components of every block (the blocks stay).
void FreeComponents(InstallSession* session);
// The first session, for walks.
InstallSession* FirstSession();

// The block of an application, or null; MakeBlock appends one when missing.
AppBlock* FindBlock(InstallSession* session, uint32_t applicationId);
AppBlock* MakeBlock(InstallSession* session, uint32_t applicationId);
// Appends a zero-filled component with an empty VersionRecord; null when memory runs out.
Component* AppendComponent(AppBlock* block);

// A copy of text, cut to 259 characters, tagged "exACSF"; null for null text or no memory.
char* CopyText(const char* text);
void FreeText(char*& text);
// Replaces a component's VersionRecord with a copy of bytes (at least the head); false when it
// does not fit or memory runs out.
bool SetVersionRecord(Component* component, const uint8_t* bytes, size_t size);
// Appends a file entry to the VersionRecord; false at kMaxVersionFiles or without memory.
bool AppendVersionFile(Component* component, const VersionFileEntry& entry);

#include "install_session.h"

#include "confined_path.h"
#include "kezcore.h"

#include <cstring>
#include <vector>

namespace {

constexpr char kSessionTag[] = "lc0002";
constexpr char kBlockTag[] = "exABV";
constexpr char kComponentTag[] = "exACR";
constexpr char kRecordTag[] = "exbd01";
constexpr char kVersionTag[] = "exTFH1";
constexpr char kTextTag[] = "exACSF";

InstallSession* g_sessions;
InstallSession* g_dead; // unlinked during a use, freed when it ends
int g_uses;
struct Deferred {
    void (*action)(uint32_t, uint32_t);
    uint32_t a;
    uint32_t b;
};
std::vector<Deferred>* g_deferred;

void Release(InstallSession* session);
void FreeDead();

void FreeComponent(Component* component) {
    FreeText(component->subdirectory);
    FreeText(component->systemFile);
    FreeText(component->requiredVersion);
    FreeText(component->archivePath);
    FreeText(component->setupProgram);
    if (component->record != nullptr)
        TagFree(kVersionTag, component->record);
    TagFree(kComponentTag, component);
}

} // namespace

InstallSession* FirstSession() {
    return g_sessions;
}

InstallSession* FindSession(uint32_t id) {
    for (InstallSession* session = g_sessions; session != nullptr; session = session->next)
        if (session->id == id)
            return session;
    return nullptr;
}

InstallSession* MakeSession(uint32_t id) {
    if (InstallSession* found = FindSession(id))
        return found;
    auto* session = static_cast<InstallSession*>(TagAlloc(kSessionTag, sizeof(InstallSession), 1));
    if (session == nullptr)
        return nullptr;
    session->id = id;
    session->next = g_sessions;
    g_sessions = session;
    return session;
}

void FreeComponents(InstallSession* session) {
    if (session->dead)
        return; // its memory may still be walked by the use that holds it
    for (AppBlock* block = session->first; block != nullptr; block = block->next) {
        for (Component* component = block->first; component != nullptr;) {
            Component* next = component->next;
            FreeComponent(component);
            component = next;
        }
        block->first = block->current = block->cursor = nullptr;
        block->outOfDate = 0;
    }
    session->downloading = nullptr;
}

SessionUse::SessionUse() {
    ++g_uses;
}

namespace {

void FreeDead() {
    while (g_dead != nullptr) {
        InstallSession* session = g_dead;
        g_dead = session->next;
        Release(session);
    }
}

} // namespace

SessionUse::~SessionUse() {
    if (--g_uses != 0)
        return;
    FreeDead();
    // Nothing holds a session now: the steps that waited run, each under a use of its own.
    while (g_deferred != nullptr && !g_deferred->empty()) {
        std::vector<Deferred> steps;
        steps.swap(*g_deferred);
        for (const Deferred& step : steps) {
            try {
                step.action(step.a, step.b); // an action takes its own use
            } catch (...) {
            }
        }
    }
}

bool SessionsInUse() {
    return g_uses != 0;
}

void RunOutsideUse(void (*action)(uint32_t, uint32_t), uint32_t a, uint32_t b) {
    if (g_uses == 0) {
        action(a, b);
        return;
    }
    try {
        if (g_deferred == nullptr)
            g_deferred = new std::vector<Deferred>;
        g_deferred->push_back({action, a, b});
    } catch (...) {
        // Without memory the step is lost; the session stays as it is, nothing is freed.
    }
}

void FreeSession(InstallSession* session) {
    if (session == nullptr || session->dead)
        return;
    for (InstallSession** link = &g_sessions; *link != nullptr; link = &(*link)->next) {
        if (*link == session) {
            *link = session->next;
            break;
        }
    }
    if (g_uses != 0) {
        session->dead = 1;
        session->next = g_dead;
        g_dead = session;
        return;
    }
    Release(session);
}

namespace {

void Release(InstallSession* session) {
    session->dead = 0;
    FreeComponents(session);
    for (AppBlock* block = session->first; block != nullptr;) {
        AppBlock* next = block->next;
        if (block->database != 0)
            IDB_CloseDatabase(block->database);
        if (block->record != nullptr)
            TagFree(kRecordTag, block->record);
        TagFree(kBlockTag, block);
        block = next;
    }
    FreeText(session->window);
    FreeText(session->commandLine);
    TagFree(kSessionTag, session);
}

} // namespace

void FreeAllSessions() {
    while (g_sessions != nullptr)
        FreeSession(g_sessions);
}

AppBlock* FindBlock(InstallSession* session, uint32_t applicationId) {
    for (AppBlock* block = session->first; block != nullptr; block = block->next)
        if (block->applicationId == applicationId)
            return block;
    return nullptr;
}

AppBlock* MakeBlock(InstallSession* session, uint32_t applicationId) {
    if (AppBlock* found = FindBlock(session, applicationId))
        return found;
    auto* block = static_cast<AppBlock*>(TagAlloc(kBlockTag, sizeof(AppBlock), 1));
    if (block == nullptr)
        return nullptr;
    block->record = static_cast<InstallRecord*>(TagAlloc(kRecordTag, sizeof(InstallRecord), 1));
    if (block->record == nullptr) {
        TagFree(kBlockTag, block);
        return nullptr;
    }
    block->applicationId = applicationId;
    block->record->applicationId = applicationId;
    AppBlock** link = &session->first;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = block;
    return block;
}

Component* AppendComponent(AppBlock* block) {
    auto* component = static_cast<Component*>(TagAlloc(kComponentTag, sizeof(Component), 1));
    if (component == nullptr)
        return nullptr;
    VersionRecordHead empty = {};
    if (!SetVersionRecord(component, reinterpret_cast<const uint8_t*>(&empty), sizeof empty)) {
        TagFree(kComponentTag, component);
        return nullptr;
    }
    Component** link = &block->first;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = component;
    return component;
}

char* CopyText(const char* text) {
    if (text == nullptr)
        return nullptr;
    const size_t length = strnlen(text, kRecordText - 1);
    auto* copy = static_cast<char*>(TagAlloc(kTextTag, length + 1, 0));
    if (copy != nullptr)
        CopyCut(copy, length + 1, text);
    return copy;
}

void FreeText(char*& text) {
    if (text != nullptr)
        TagFree(kTextTag, text);
    text = nullptr;
}

bool SetVersionRecord(Component* component, const uint8_t* bytes, size_t size) {
    if (size < sizeof(VersionRecordHead) || size > 65535)
        return false;
    auto* copy = static_cast<uint8_t*>(TagAlloc(kVersionTag, size, 0));
    if (copy == nullptr)
        return false;
    std::memcpy(copy, bytes, size);
    // The count is believed only as far as the bytes hold entries.
    auto* head = reinterpret_cast<VersionRecordHead*>(copy);
    const uint32_t room =
        static_cast<uint32_t>((size - sizeof(VersionRecordHead)) / sizeof(VersionFileEntry));
    if (head->fileCount > room)
        head->fileCount = room;
    // Texts are terminated whatever the stored bytes hold.
    head->transfer.fileName[kRecordText - 1] = 0;
    head->transfer.directory[kRecordText - 1] = 0;
    head->subdirectory[kRecordText - 1] = 0;
    head->setupProgram[kRecordText - 1] = 0;
    if (component->record != nullptr)
        TagFree(kVersionTag, component->record);
    component->record = copy;
    component->recordSize = static_cast<uint32_t>(sizeof(VersionRecordHead) +
                                                  head->fileCount * sizeof(VersionFileEntry));
    for (uint32_t i = 0; i < head->fileCount; ++i) {
        component->files()[i].fileName[kRecordText - 1] = 0;
        component->files()[i].entryText[38] = 0;
    }
    return true;
}

bool AppendVersionFile(Component* component, const VersionFileEntry& entry) {
    const uint32_t count = component->head()->fileCount;
    if (count >= kMaxVersionFiles)
        return false;
    const size_t size = sizeof(VersionRecordHead) + (count + 1) * sizeof(VersionFileEntry);
    auto* grown = static_cast<uint8_t*>(TagAlloc(kVersionTag, size, 0));
    if (grown == nullptr)
        return false;
    std::memcpy(grown, component->record,
                sizeof(VersionRecordHead) + count * sizeof(VersionFileEntry));
    std::memcpy(grown + sizeof(VersionRecordHead) + count * sizeof(VersionFileEntry), &entry,
                sizeof entry);
    TagFree(kVersionTag, component->record);
    component->record = grown;
    component->recordSize = static_cast<uint32_t>(size);
    component->head()->fileCount = count + 1;
    return true;
}

// probetool.dll: entry points, settings and the observers. Built twice: probetool (id 9001) and
// aprobe (id 9002, which requires 9001).
#include "probe.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace probe {
namespace {

// Records what a host sends to the handlers this module registers, and answers a few messages from
// settings so that a test can steer the host. ToolInit stores the host's pointers, reads
// probe.ini, registers the handler table, announces itself with message 77 and creates the command
// window; ToolEnd takes these down again unless a setting holds something back. The handlers share
// the settings and block kept here: each clears the status and logs, and some then set a status or
// return a configured value. Log takes its id from the record, so the record is stored before
// anything is reported.
const ToolRecord* g_record;
SharedInfoBlock* g_block;
HINSTANCE g_instance;
Settings g_settings;

struct SettingKey {
    const char* name;
    // A pointer to member, so that LoadSettings and SetSetting can both work from the one table by
    // name.
    int Settings::*field;
};
constexpr SettingKey kKeys[] = {
    {"FailInit", &Settings::failInit},         {"LeakHandler", &Settings::leakHandler},
    {"KeepWindow", &Settings::keepWindow},     {"CloseAtStart", &Settings::closeAtStart},
    {"CloseAnswer", &Settings::closeAnswer},   {"KeyAnswer", &Settings::keyAnswer},
    {"OpenCount", &Settings::openCount},       {"PaletteAnswer", &Settings::paletteAnswer},
    {"MdiActivate", &Settings::mdiActivate},   {"EarlyWindow", &Settings::earlyWindow},
    {"RegisterOn77", &Settings::registerOn77},
};

// Registered only from KindOne's case 77, so a "late" line in the log proves that this
// registration was made and took effect.
intptr_t LateHandler(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    *status = 0;
    Log("late %u", message & 0xFFFF);
    return 0;
}

// Kind 1 broadcasts. 51 carries the frame's commandLine; 41 is a command key, taken with the
// configured status.
intptr_t KindOne(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    const unsigned number = message & 0xFFFF;
    switch (number) {
    case 0:
        Log("event 1 0 (shutdown)");
        break;
    // The tests show that only status 1 makes the frame treat a key as taken; with KeyAnswer=2 the
    // key is logged here and still passes through.
    case 41:
        Log("event 1 41 %lld %lld", static_cast<long long>(args[0]),
            static_cast<long long>(args[1]));
        *status = g_settings.keyAnswer;
        break;
    case 44:
        Log("event 1 44");
        break;
    case 51:
        Log("event 1 51 text=%s", args[0] != 0 ? reinterpret_cast<const char*>(args[0]) : "(null)");
        break;
    case 37:
        Log("event 1 37 %lld", static_cast<long long>(args[0]));
        break;
    // Registering here adds a handler while a broadcast is being delivered. kRegistrations does
    // not list it, so ToolEnd removes it separately.
    case 77:
        Log("event 1 77 %llx %llx %llx", static_cast<unsigned long long>(args[0]),
            static_cast<unsigned long long>(args[1]), static_cast<unsigned long long>(args[2]));
        // Made by this tool while another tool's ToolInit runs: it is this tool's.
        if (g_settings.registerOn77 != 0)
            RegisterToolHandler(TOOL_KIND_MESSAGE, kLateId, LateHandler,
                                const_cast<ToolRegistrationBlock*>(&g_record->registration), 0);
        break;
    default:
        Log("event 1 %u %llx %llx %llx", number, static_cast<unsigned long long>(args[0]),
            static_cast<unsigned long long>(args[1]), static_cast<unsigned long long>(args[2]));
        break;
    }
    return 0;
}

// Kind 6: the frame's user-interface notifications, handles by name.
intptr_t KindSix(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    const unsigned number = message & 0xFFFF;
    switch (number) {
    case WM_DRAWITEM:
    case WM_MEASUREITEM:
    case WM_INITMENUPOPUP:
    case 2258:
        // Any temporary string NameOf yields lives until the end of this statement, so its c_str
        // can go through the variable arguments.
        Log("event 6 %u %s %s %s", number, NameOf(args[0]).c_str(), NameOf(args[1]).c_str(),
            NameOf(args[2]).c_str());
        break;
    case 546:
        Log("event 6 546");
        // Status 1 marks the returned value as an answer; with MdiActivate=0 the status stays 0
        // and the message is only logged.
        if (g_settings.mdiActivate != 0) {
            *status = 1;
            return g_settings.mdiActivate;
        }
        break;
    default:
        Log("event 6 %u %llx", number, static_cast<unsigned long long>(args[0]));
        break;
    }
    return 0;
}

// Kind 10: the second broadcast class (form and web notifications).
intptr_t KindTen(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    Log("event 10 %u %llx %llx %llx", message & 0xFFFF, static_cast<unsigned long long>(args[0]),
        static_cast<unsigned long long>(args[1]), static_cast<unsigned long long>(args[2]));
    return 0;
}

// The first argument is a path pointer carried in an integer. ToolEnd compares with this function
// to find the registration that LeakHandler keeps.
intptr_t KindEleven(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    const char* path = reinterpret_cast<const char*>(args[0]);
    Log("event 11 %u %s", message & 0xFFFF, path != nullptr ? path : "(null)");
    return 0;
}

intptr_t IdTwo(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    Log("code %u %llx", message & 0xFFFF, static_cast<unsigned long long>(args[0]));
    return 0;
}

// Reads no arguments, so it assumes nothing about what id 0 messages carry.
intptr_t IdZero(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    *status = 0;
    Log("id0 %u", message & 0xFFFF);
    return 0;
}

// The close query (message 0); other id 13 messages are only logged.
intptr_t IdThirteen(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    *status = 0;
    const unsigned number = message & 0xFFFF;
    Log("id13 %u", number);
    // Zero is a real answer here, so a negative setting means "do not answer": CloseAnswer=0 gives
    // status 1 and result 0, while -1 leaves the status at 0.
    if (number == 0 && g_settings.closeAnswer >= 0) {
        *status = 1;
        return g_settings.closeAnswer;
    }
    return 0;
}

// The child services: 292 is logged with the client's visibility, 306 answered when set.
intptr_t IdOne(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    const unsigned number = message & 0xFFFF;
    // The block pointer is null until ToolInit stores it, so "hidden" also covers that case.
    const bool visible = g_block != nullptr && IsWindowVisible(g_block->clientWindow);
    Log("id1 %u %lld client %s", number, static_cast<long long>(args[0]),
        visible ? "shown" : "hidden");
    // Negative means no answer, as for the close query: OpenCount=3 returns 3 with status 1.
    if (number == 306 && g_settings.openCount >= 0) {
        *status = 1;
        return g_settings.openCount;
    }
    return 0;
}

struct Registration {
    int kind;
    int id;
    ToolHandler handler;
};
// ToolInit registers these rows from top to bottom and ToolEnd walks the same rows, so a handler
// added here is also removed.
constexpr Registration kRegistrations[] = {
    {1, TOOL_ID_BROADCAST, KindOne},
    {6, TOOL_ID_BROADCAST, KindSix},
    {10, TOOL_ID_BROADCAST, KindTen},
    {1, 2, IdTwo},
    {1, 0, IdZero},
    {1, 13, IdThirteen},
    {1, 1, IdOne},
    {11, 8, KindEleven}, // last: LeakHandler leaves it behind
};

} // namespace

// Returns the live object, so a change made through it applies to the next message handled.
Settings& Config() {
    return g_settings;
}

// Reads the probe.ini beside the module, from the section named by PROBE_ID, so both builds can
// share one file. The current value is passed as the default, so a missing key or file changes
// nothing.
void LoadSettings(HINSTANCE instance) {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(instance, path, MAX_PATH);
    char* slash = std::strrchr(path, '\\');
    if (slash == nullptr)
        return;
    // Replaces the file name in place. With the last backslash at index 10 and MAX_PATH 260, 250
    // bytes remain, the terminating zero included.
    std::snprintf(slash, static_cast<size_t>(path + MAX_PATH - slash), "\\probe.ini");
    char section[16];
    std::snprintf(section, sizeof section, "%d", PROBE_ID);
    for (const SettingKey& key : kKeys)
        g_settings.*key.field =
            static_cast<int>(GetPrivateProfileIntA(section, key.name, g_settings.*key.field, path));
}

// Names must match exactly, case included, whereas the ini lookup ignores case. False means that
// no setting was changed.
bool SetSetting(const std::string& name, int value) {
    for (const SettingKey& key : kKeys) {
        if (name == key.name) {
            g_settings.*key.field = value;
            return true;
        }
    }
    return false;
}

// The scenario tests pick these lines out by the id and the 2, so both are part of the log format.
// PROBE_ID serves until ToolInit has stored the record.
void Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ReportToolError(2, g_record != nullptr ? g_record->diagWord : PROBE_ID, format, args);
    va_end(args);
}

SharedInfoBlock* Block() {
    return g_block;
}

HINSTANCE Instance() {
    return g_instance;
}

// The status is dropped, so a caller has only the returned value to go by.
intptr_t FrameService(int message, intptr_t first, intptr_t second) {
    int32_t status = 0;
    return kez::Send(TOOL_KIND_MESSAGE, TOOL_ID_FRAME, message, &status, first, second);
}

} // namespace probe

using namespace probe;

extern "C" __declspec(dllexport) intptr_t
    ToolInit(intptr_t client, intptr_t frame, intptr_t unused1, intptr_t unused2, intptr_t instance,
             intptr_t block, intptr_t record, intptr_t flag) {
    // These three come first: LoadSettings needs the instance, and Log and the registrations need
    // the record.
    g_record = reinterpret_cast<const ToolRecord*>(record);
    g_block = reinterpret_cast<SharedInfoBlock*>(block);
    g_instance = reinterpret_cast<HINSTANCE>(instance);
    LoadSettings(g_instance);
    Log("ToolInit unused=%lld,%lld flag=%lld", static_cast<long long>(unused1),
        static_cast<long long>(unused2), static_cast<long long>(flag));
    LogBlockCheck(client, frame, instance, record);
    void* owner = const_cast<ToolRegistrationBlock*>(&g_record->registration);
    for (const Registration& r : kRegistrations) {
        if (!RegisterToolHandler(r.kind, r.id, r.handler, owner, 0))
            return -1;
    }
    // The tool's own handlers stay dormant until this returns 0; tools already started see it.
    int32_t status = 0;
    kez::Send(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, 77, &status);
    if (g_settings.earlyWindow != 0 && !CreateEarlyWindow(g_settings.earlyWindow))
        return -1;
    // Tested after the registrations and the broadcast, so the host sees a tool fail that already
    // has handlers registered.
    if (g_settings.failInit != 0)
        return -1;
    if (g_settings.closeAtStart != 0)
        g_block->closeAtStart = 1;
    if (!CreateCommandWindow())
        return -1;
    return 0;
}

extern "C" __declspec(dllexport) intptr_t ToolEnd(intptr_t flag) {
    Log("ToolEnd %lld", static_cast<long long>(flag));
    for (const Registration& r : kRegistrations) {
        if (g_settings.leakHandler != 0 && r.handler == KindEleven)
            continue;
        UnregisterToolHandler(r.kind, r.id, r.handler);
    }
    // Called whether or not message 77 ever led to a registration.
    UnregisterToolHandler(TOOL_KIND_MESSAGE, kLateId, LateHandler);
    if (g_settings.keepWindow == 0)
        DestroyCommandWindow();
    return 1;
}

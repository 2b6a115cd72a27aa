// The probe tool's shared state. The probe is a test tool: it observes kinds 1, 6, 10 and 11 and
// logs every event through the support library's report, so one client log holds the whole
// order; it answers what probe.ini (section [<tool id>] beside the module) or a later "set"
// command tells it to; and it takes commands through WM_COPYDATA sent to its hidden window
// (class "KezProbe<tool id>").
// Threads: everything runs on the client's user-interface thread, except the fault thread and
// the thread of the foreign MDI child.
#pragma once

#include "kezcore.h"

#include <cstdint>
#include <string>

namespace probe {

// Answers and failures; -1 means "observe only".
struct Settings {
    int failInit = 0;      // ToolInit registers its handlers, then fails
    int leakHandler = 0;   // ToolEnd leaves the (11, 8) registration behind
    int keepWindow = 0;    // ToolEnd leaves the command window (of the probe's class) alive
    int closeAtStart = 0;  // ToolInit sets the block's closeAtStart
    int closeAnswer = -1;  // (1,13,0): take it with this result
    int keyAnswer = 1;     // status given to broadcast 41
    int openCount = -1;    // (1,1,306): take it with this count
    int paletteAnswer = 0; // children's answer to message 2259
    int mdiActivate = 0;   // result of broadcast 546 (non-zero stops the activation)
    int earlyWindow = 0; // ToolInit first makes a window it never destroys: 1 popup, 2 message-only
    int registerOn77 = 0; // broadcast 77 registers the late handler (kind 1, id kLateId)
};

// The id of the handler a broadcast 77 registers; it logs "late <message>".
constexpr int kLateId = 7700;

Settings& Config();
// Reads probe.ini; absent keys keep their defaults.
void LoadSettings(HINSTANCE instance);
// "set <Key> <value>"; false for an unknown key.
bool SetSetting(const std::string& key, int value);

void Log(const char* format, ...);
SharedInfoBlock* Block();
HINSTANCE Instance();

// A kind 1 request to the frame's services (id 40).
intptr_t FrameService(int message, intptr_t first = 0, intptr_t second = 0);

// Command window and the probe's MDI child class.
bool CreateCommandWindow();
// A window of the probe's own procedure made at ToolInit and never destroyed (earlyWindow).
bool CreateEarlyWindow(int kind);
void DestroyCommandWindow();
// A name for a handle the probe knows ("frame", "client", "toolbar", "windowmenu", "popup",
// "item"), else its value in hex.
std::string NameOf(intptr_t value);
void LogBlockCheck(intptr_t client, intptr_t frame, intptr_t instance, intptr_t record);

} // namespace probe

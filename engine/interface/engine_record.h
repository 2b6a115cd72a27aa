// EngineRecord: the engine's process-wide state, one per process in app-data slot 1.
//
// The record is made by the first call that needs it (GetEngineRecord), which also starts the
// text kit with the record's globals and installs the engine's services; foShutDown ends it
// (ShutDownEngine) and a later call makes a fresh one. The open-document list, the host
// callback, the private clipboard text and the last style records sent with events 500 to 502
// are kept by the record's services; the stream player and the command stack pool are the
// media and document layers' process-wide objects, which the record's end deletes.
// Threads: the host's user-interface thread; nothing here locks.
#pragma once

#include "engine_services.h"

#include "pgkit.h"

#include <cstdint>

class VqClipboard;
class VqFOInstance;
class VqCommandStackPool;
class VqHyperLink;
struct ContainerStyle;
struct TextDefaultsRecord;

struct EngineRecord {
    EngineRecord();
    EngineRecord(const EngineRecord&) = delete;
    EngineRecord& operator=(const EngineRecord&) = delete;
    ~EngineRecord();

    // The kit is given the record's address as its globals: they come first.
    KitGlobals kitGlobals{};
    KitMemGlobals kitMemGlobals{};
    EngineServices services{*this};
    int32_t invisiblesVisible = 0;
    int32_t hyperlinksVisible = 1;
    int32_t anchorsVisible = 1;
    VqHyperLink* hyperlinkUnderMouse = nullptr; // the link of the last hover event
    BrowserInfo browserInfo;
    VqClipboard* clipboard = nullptr; // owned; the private clipboard made by foStartUp
    VqFOInstance* instance = nullptr; // owned; the current document instance
    int32_t waveEnabled = 0;
    int32_t midiEnabled = 0;
    int32_t capabilityQueried = 0;
    int32_t wavePresent = 0;
    int32_t midiPresent = 0;

    VqCommandStackPool& GetCommandStackPool();
    int32_t IsWaveEnabled() const { return waveEnabled; }
    int32_t IsMidiEnabled() const { return midiEnabled; }
    // Asks the player library for its wave and MIDI devices and keeps the answers.
    void QueryCapabilities();
    // 1 when the record equals the one sent last (nothing is kept), else kept and 0.
    int SetLastTextStyle(const TextDefaultsRecord& record);
    int SetLastSeparatorStyle(const ContainerStyle& record);
    int SetLastFrameStyle(const ContainerStyle& record);
};

// The canned browser information: 4, blue, purple and the window colour.
BrowserInfo CannedBrowserInfo();
// The record, made (with the kit started and the services installed) on first use. A failed
// construction shuts down the kit it started, stores nothing and raises.
EngineRecord& GetEngineRecord();
// The record when it exists; never makes one.
EngineRecord* FindEngineRecord();
// Frees the offscreen data and the engine palette, then, when there is a record, everything it
// holds: stream player, private clipboard, command stack pool, the kit; the record is freed and
// slot 1 cleared. Open documents are not deleted. Never raises.
void ShutDownEngine() noexcept;

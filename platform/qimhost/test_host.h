// The messaging program and the server, played for tests and benchmarks.
//
// As the program it fills the host context, loads a module by name and calls NMXOpen and
// NMXClose through GetProcAddress; it answers the requests modules send it ((6, 9, 2) per
// nickname from a script, (6, 3, 1) and (6, 3, 10)) and records every notification of the
// modules' ids with a copy of its record and of what its pointers show during the call.
// As the server it records every SNAC sent by connection messages 8 and 11, keeps the request
// ids of message 11, answers message 19 with a scripted state per family, records messages 7
// and 20, and injects family events, incoming SNACs and notification (7, 9).
//
// One TestHost at a time per process (handlers are plain functions). Not thread-safe.
#pragma once

#include "nmx_records.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qim {

struct Notification {
    uint32_t id = 0;
    uint32_t message = 0;
    std::vector<uint8_t> record;              // the record as sent
    std::vector<std::vector<uint8_t>> follow; // what its pointers showed, in field order
};

struct SentSnac {
    uint32_t message = 0; // 8 or 11
    std::vector<uint8_t> bytes;
    uint16_t family = 0;
    uint16_t subtype = 0;
    uint32_t requestId = 0;
};

struct ConnectionMessage {
    uint32_t message = 0; // 7, 19 or 20
    std::vector<uint8_t> data;
};

struct ProgramRequest {
    uint32_t id = 0;
    uint32_t message = 0;
    std::vector<uint8_t> data;
};

class TestHost {
public:
    // Handlers the host itself keeps registered while it lives.
    static constexpr uint32_t kRegistrations = 12;

    // Registers the program's and the server's handlers and resets the core library's
    // counters. countOnly: sent SNACs and notifications are counted, not kept, and every
    // buddy is shown (for benchmarks).
    explicit TestHost(bool countOnly = false);
    // Closes and unloads a loaded module and unregisters the host's handlers.
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Loads the module and calls NMXOpen with the host context. Answers NMXOpen's result, or 0
    // when the module or its exports are missing (the module then stays unloaded).
    uint32_t Load(const char* moduleName);
    // Calls NMXClose (when open) and unloads the module; answers NMXClose's result.
    uint32_t Unload();

    // The program side.
    void ScriptUserAnswer(const std::string& nickname, uint32_t answer);
    void SetNotificationAnswer(uint32_t answer) { notificationAnswer_ = answer; }
    uint32_t Request(uint32_t id, uint32_t message, uint32_t size, void* data);
    uint32_t Notify9(uint32_t message);
    // Notification (7, 265, message): the program asks for preference pages.
    uint32_t NotifyPreferences(uint32_t message);
    // Host data as raw bytes (no terminator is added: hostile cases leave it out).
    void SetProgramName(const void* bytes, size_t size);
    void SetProgramDir(const void* bytes, size_t size);
    void SetFlags(uint8_t flags) { info_.flags = flags; }
    // The context the host hands NMXOpen, for tests that open a module's logic directly.
    nmx::NmxHostContext* Context() { return &context_; }
    // What (6, 259, 3) and (6, 4, 3) fill in (at most the requested size).
    std::vector<uint8_t> accountRecord = std::vector<uint8_t>(60);
    std::vector<uint8_t> appearanceRecord = std::vector<uint8_t>(124);
    // Answers (6, 265, 2) (adding a page); null: the request is recorded and answered 0.
    std::function<uint32_t(uint32_t size, void* data)> onAddPage;
    // Run before NMXClose, so pages go before the module that drew them.
    std::function<void()> beforeClose;

    // The server side.
    void SetFamilyState(uint16_t family, uint16_t state) { familyState_[family] = state; }
    uint32_t Event(uint32_t family, uint32_t event, const std::vector<uint8_t>& data = {});
    uint32_t Connection(uint16_t state);
    // Family event 4 for a request id kept from message 11.
    uint32_t LoseRequest(uint32_t family, uint32_t requestId);
    // Delivers snac to the handlers of the family its header names (or of family).
    uint32_t Inject(const std::vector<uint8_t>& snac);
    uint32_t InjectTo(uint32_t family, const std::vector<uint8_t>& snac);
    // The unhandled word of the last send made by the host (0 taken, 1 not taken).
    uint32_t LastUnhandled() const;

    // Run while the program handles a request, after it is recorded and before it is
    // answered: a test's program may call back into the modules from here (re-entry).
    std::function<void(const ProgramRequest&)> duringProgramRequest;
    // Run while the server takes a sent SNAC, after it is recorded.
    std::function<void(const SentSnac&)> duringSnac;

    // What was recorded.
    std::vector<Notification> notifications;
    std::vector<SentSnac> snacs;
    std::vector<uint32_t> trackedIds;
    std::vector<ConnectionMessage> connection;
    std::vector<ProgramRequest> programRequests;
    uint64_t countedSnacs = 0;
    uint64_t countedBytes = 0;
    uint64_t countedNotifications = 0;
    // Notifications whose length field runs past the block its pointer shows.
    uint32_t overruns = 0;

    void ClearRecords();
    std::vector<Notification> NotificationsOf(uint32_t id, uint32_t message) const;
    std::vector<SentSnac> SnacsOf(uint16_t family, uint16_t subtype) const;

    // Handlers' entry into the host.
    uint32_t OnConnection(uint32_t message, uint32_t size, void* data);
    uint32_t OnProgram(uint32_t id, uint32_t message, uint32_t size, void* data);
    uint32_t OnNotification(uint32_t id, uint32_t message, uint32_t size, void* data);

private:
    void Follow(Notification& note, const void* pointer, size_t length);
    void FollowText(Notification& note, const char* text);

    bool countOnly_;
    void* module_ = nullptr; // HMODULE
    uint32_t (*close_)() = nullptr;
    nmx::NmxHostInfo info_{};
    nmx::NmxHostContext context_{};
    std::map<std::string, uint32_t> userAnswers_;
    std::map<uint16_t, uint16_t> familyState_;
    uint32_t notificationAnswer_ = 1;
};

} // namespace qim

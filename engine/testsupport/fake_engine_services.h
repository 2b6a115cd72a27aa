// Test doubles of the engine services and the stream player.
//
// FakeEngineServices installs itself as the process-wide services for its lifetime and puts
// back the ones it found when destroyed; it also makes the engine ask it again for the default
// resolution. FakeStreamPlayer accepts or refuses entries and records its calls.
#pragma once

#include "fake_clipboard.h"
#include "vq_engine_services.h"
#include "vq_media_conversion.h"
#include "vq_player_entry.h"
#include "vq_point.h"
#include "vq_stream_player.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class FakeStreamPlayer : public VqStreamPlayer {
public:
    ~FakeStreamPlayer() override;
    void Idle() override { ++idleCount; }
    int AddEntry(VqPlayerEntry* entry) override;
    void RemoveEntry(VqPlayerEntry* entry) override;

    int accept = 1;                      // whether AddEntry takes entries
    int idleCount = 0;                   // Idle calls
    int addCount = 0;                    // AddEntry calls
    int removeCount = 0;                 // RemoveEntry calls
    std::vector<VqPlayerEntry*> entries; // the entries it holds a reference on
};

// The real stream player, counting its calls.
class CountingStreamPlayer : public VqStreamPlayer {
public:
    void Idle() override {
        ++idleCount;
        VqStreamPlayer::Idle();
    }
    int AddEntry(VqPlayerEntry* entry) override {
        ++addCount;
        return VqStreamPlayer::AddEntry(entry);
    }
    void RemoveEntry(VqPlayerEntry* entry) override {
        ++removeCount;
        VqStreamPlayer::RemoveEntry(entry);
    }
    // The registered entries, in order.
    std::vector<VqPlayerEntry*> Entries();

    int idleCount = 0;
    int addCount = 0;
    int removeCount = 0;
};

// A player entry for one item, made with one reference for its maker: it keeps the item's
// callback record as the real entries do, answers the state set in it (4, no player, unless
// defaultState says otherwise) and records pause and resume; Fire sends a player event to its
// callbacks as the player library's would.
class FakePlayerEntry : public VqPlayerEntry {
public:
    explicit FakePlayerEntry(VqItem* item);
    int32_t GetState() override { return state; }
    void Fire(int32_t kind);
    // Whether the item's callback record was removed.
    int CallbackRemoved() const { return GetCallbackCount() == 0 ? 1 : 0; }

    static int liveCount;    // entries not yet deleted
    static int defaultState; // the state new entries answer
    int32_t state;
    VqItem* item;

private:
    ~FakePlayerEntry() override { --liveCount; }
};

class FakeEngineServices : public VqEngineServices {
public:
    FakeEngineServices();
    FakeEngineServices(const FakeEngineServices&) = delete;
    FakeEngineServices& operator=(const FakeEngineServices&) = delete;
    ~FakeEngineServices() override;

    BrowserInfo GetBrowserInfo() override { return browserInfo; }
    uint32_t GetPrivateClipboardFormat() override { return privateFormat; }
    void GetScreenPixelsPerInch(int32_t& x, int32_t& y) override {
        x = pixelsPerInchX;
        y = pixelsPerInchY;
    }
    uint16_t SniffStreamFormat(VqStream* stream) override;
    VqStreamPlayer& GetStreamPlayer() override {
        return useRealPlayer ? static_cast<VqStreamPlayer&>(realPlayer) : player;
    }
    int32_t IsWaveOutputEnabled() override { return waveOutput; }
    int32_t IsMidiOutputEnabled() override { return midiOutput; }
    // FakeTrackers that log "<class> <item address>" into trackerLog.
    VqTracker* NewItemResizeTracker(VqItem* item) override;
    VqTracker* NewItemAspectResizeTracker(VqItem* item) override;
    // A FakeTracker logging "foItemMoveTracker <count>"; the items are kept in movedItems.
    VqTracker* NewItemMoveTracker(const VqItemList& items) override;
    // windowHandle when set (whatever the window), else none.
    foDocumentDefaults* HandleFromWindow(HWND__* window, int required) override;
    // hyperlinksShown.
    int32_t foGetHyperlinkVisibility() override { return hyperlinksShown; }
    // A FakeDrawTool logging into drawToolLog, unless makeDrawTools is 0.
    foContainerDrawTool* NewContainerDrawTool(foContainer* container, int32_t toolClass) override;

    // The kit of the running test (see KitTestEnvironment) unless set here.
    KitGlobals* GetKitGlobals() override { return kitGlobals ? kitGlobals : defaultKitGlobals; }
    KitMemGlobals* GetKitMemGlobals() override { return kitMem ? kitMem : defaultKitMem; }
    // windowDocument when set (whatever the window), else through HandleFromWindow.
    foDocument* DocumentFromWindow(HWND__* window, int required) override;
    int32_t GetShowInvisibles() override { return showInvisibles; }
    // Counts the calls and answers offscreenAnswer (0: no buffer).
    int32_t PaintDocumentOffscreen(foDocument*, VqWindow&) override {
        ++offscreenPaints;
        return offscreenAnswer;
    }
    // The clipboard below; the services' header item, whose flag is also kept in headerFlags.
    VqClipboard& GetClipboard() override { return clipboard; }
    VqItem* NewClipboardHeaderItem(int32_t flag) override;

    // ---- The engine record ----
    // One host event as the callback received it.
    struct HostEvent {
        foDocumentDefaults* handle = nullptr;
        uint16_t event = 0;
        void* data = nullptr; // valid only during the call
        // For the hyperlink events (2, 3, 4, 201): a copy of the target record as it was sent.
        bool hasLink = false;
        uint16_t kind = 0;
        std::string data1;
        std::string data2;
        uint16_t flags = 0;
        // For a scroll request (603): the origin asked for, as it was sent.
        bool hasPoint = false;
        VqPoint point;
    };
    // Records the event, runs onHost (which may change or delete anything, the sending
    // document included) and answers hostAnswers[event] (0 when absent). Event 200 also keeps
    // a copy of the settings as sent in conversionSettings, then lets editSettings (when set)
    // change the record, as a host may. A recording callback is set at construction;
    // SetCallback(nullptr) takes it away.
    int32_t CallHost(foDocumentDefaults* handle, uint16_t event, void* data) override;
    // The events of one code, in order; and how many were sent.
    std::vector<HostEvent> HostEventsOf(uint16_t event) const;
    size_t CountHostEvents(uint16_t event) const { return HostEventsOf(event).size(); }
    // Records the index and answers cursor (null unless set), not touching the real cursor.
    HICON__* GetEngineCursor(int16_t index) override {
        cursorRequests.push_back(index);
        return cursor;
    }
    // Count the calls; the real cursor stays.
    HICON__* BeginWaitCursor() noexcept override {
        ++waitCursorCount;
        ++waitCursorDepth;
        return nullptr;
    }
    void EndWaitCursor(HICON__*) noexcept override { --waitCursorDepth; }
    // Record the code of each style report a document makes (500 text, 501 separator, 502
    // frame), also of one that is then found equal to the last and not sent; then as the base.
    int SetLastTextStyle(const TextDefaultsRecord& record) override {
        styleReports.push_back(500);
        return VqEngineServices::SetLastTextStyle(record);
    }
    int SetLastSeparatorStyle(const ContainerStyle& record) override {
        styleReports.push_back(501);
        return VqEngineServices::SetLastSeparatorStyle(record);
    }
    int SetLastFrameStyle(const ContainerStyle& record) override {
        styleReports.push_back(502);
        return VqEngineServices::SetLastFrameStyle(record);
    }
    // Records, then keeps it as the base does.
    void SetStatusInfo(const StatusRecord& record) override {
        statusRecords.push_back(record);
        VqEngineServices::SetStatusInfo(record);
    }

    std::vector<HostEvent> hostEvents;
    std::map<uint16_t, int32_t> hostAnswers;
    std::function<void(uint16_t event, void* data)> onHost;
    std::vector<MediaConversionSettings> conversionSettings;
    std::function<void(MediaConversionSettings&)> editSettings;
    std::vector<int16_t> cursorRequests;
    HICON__* cursor = nullptr;
    int waitCursorCount = 0; // BeginWaitCursor calls
    int waitCursorDepth = 0; // begun and not yet ended
    std::vector<StatusRecord> statusRecords;
    std::vector<uint16_t> styleReports; // the code of each style report, in order

    static inline KitGlobals* defaultKitGlobals = nullptr;
    static inline KitMemGlobals* defaultKitMem = nullptr;
    KitGlobals* kitGlobals = nullptr;
    KitMemGlobals* kitMem = nullptr;
    foDocument* windowDocument = nullptr;
    int32_t showInvisibles = 0;
    int32_t offscreenAnswer = 0;
    int offscreenPaints = 0;

    BrowserInfo browserInfo;
    uint32_t privateFormat = FakeClipboard::kPrivateFormat;
    int32_t pixelsPerInchX = 96;
    int32_t pixelsPerInchY = 96;
    uint16_t sniffedFormat = 3; // the code every stream is detected as
    int sniffCount = 0;
    FakeStreamPlayer player;
    CountingStreamPlayer realPlayer; // handed out instead of player while useRealPlayer is set
    int useRealPlayer = 0;
    int32_t waveOutput = 1;
    int32_t midiOutput = 1;
    std::vector<std::string> trackerLog;
    std::vector<VqItem*> movedItems; // the items of the last move tracker made
    foDocumentDefaults* windowHandle = nullptr;
    int32_t hyperlinksShown = 1;
    int makeDrawTools = 1;
    std::vector<std::string> drawToolLog;
    FakeClipboard clipboard;
    std::vector<int32_t> headerFlags;

private:
    VqEngineServices* previous_;
};

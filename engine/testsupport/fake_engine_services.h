// Test doubles of the engine services and the stream player.
//
// FakeEngineServices installs itself as the process-wide services for its lifetime and puts
// back the ones it found when destroyed; it also makes the engine ask it again for the default
// resolution. FakeStreamPlayer accepts or refuses entries and records its calls.
#pragma once

#include "vq_engine_services.h"
#include "vq_player_entry.h"
#include "vq_stream_player.h"

#include <cstdint>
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

// A player entry for one item: reference counted from 1, records RemoveCallback, pause and
// resume; Fire sends a player event to the item as the player library's callback would.
class FakePlayerEntry : public VqPlayerEntry {
public:
    explicit FakePlayerEntry(VqItem* item);
    void AddRef() override { ++references; }
    void Release() override;
    void RemoveCallback(VqItem* item) override;
    void SetPaused(int32_t paused) override { this->paused = paused; }
    int32_t IsPaused() override { return paused; }
    void Fire(int32_t kind);

    static int liveCount; // entries not yet deleted
    int references = 1;
    int32_t paused = 0;
    VqItem* item;
    int callbackRemoved = 0;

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
    VqStreamPlayer& GetStreamPlayer() override { return player; }
    // FakeTrackers that log "<class> <item address>" into trackerLog.
    VqTracker* NewItemResizeTracker(VqItem* item) override;
    VqTracker* NewItemAspectResizeTracker(VqItem* item) override;

    BrowserInfo browserInfo;
    uint32_t privateFormat = 0xC0DE;
    int32_t pixelsPerInchX = 96;
    int32_t pixelsPerInchY = 96;
    uint16_t sniffedFormat = 3; // the code every stream is detected as
    int sniffCount = 0;
    FakeStreamPlayer player;
    std::vector<std::string> trackerLog;

private:
    VqEngineServices* previous_;
};

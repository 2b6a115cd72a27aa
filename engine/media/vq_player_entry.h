// VqPlayerEntry (class 0x1400): one playing, or ready, media stream of the stream player.
//
// An entry watches its stream: it attaches itself to the stream's VqSharedStream as a user at
// construction and detaches at destruction, so it hears of every change. It is reference
// counted from 0: AddRef adds one, Release subtracts one and deletes the entry at 0; nothing
// else deletes an entry. Operations that call out (callbacks, the stream player) keep the entry
// alive until they return, so a callback may drop the last outside reference.
//
// Callbacks are {key, function} records, called as function(entry, event, key) in the order
// they were added; events: 0 started, 2 stopped, 3 new frame, 4 failure. Device kinds are a bit
// set: bit 0 sound, bit 1 MIDI, bit 2 the stream's further component (flag 0x10).
//
// Threads: the user-interface thread; nothing is locked.
#pragma once

#include "vq_object.h"
#include "vq_rect.h"
#include "vq_t_list.h"

#include <cstdint>

class VqDocument;
class VqItem;
class VqStream;
class VqSharedStream;

// Player events.
enum : int32_t {
    kPlayerEventStarted = 0,
    kPlayerEventFinished = 2,
    kPlayerEventFrame = 3,
    kPlayerEventFailed = 4,
};

// Entry states.
enum : int32_t {
    kEntryReady = 0,
    kEntryPlaying = 1,
    kEntryFinished = 3,
    kEntryNoPlayer = 4,
};

// Device kinds.
enum : int32_t { kDeviceSound = 1, kDeviceMidi = 2, kDeviceFlag10 = 4 };

class VqPlayerEntry : public VqObject {
public:
    static constexpr int32_t kClassId = 0x1400;
    using Callback = void (*)(VqPlayerEntry* entry, int32_t event, void* key);
    struct callbackRecord {
        void* key;
        Callback function;
    };

    // No stream (the factory's form).
    VqPlayerEntry();
    // Watches stream: a VqSharedStream is watched itself; any other stream is wrapped in a new
    // VqSharedStream, and a stream nobody shared before is then deleted with the entry. group:
    // the document of the item the entry plays for (null for a bare stream).
    VqPlayerEntry(VqStream* stream, VqDocument* group);
    VqPlayerEntry(const VqPlayerEntry&) = delete;
    VqPlayerEntry& operator=(const VqPlayerEntry&) = delete;

    // A new entry on the same stream and group, without callbacks; the caller takes it with
    // AddRef.
    VqObject* Clone() const override;
    const ClassInfo& GetClassInfo() const override;
    // Entries are never stored; nothing is read or written.
    void SerializeBody(VqArchive& archive, uint32_t version) override;

    // --- The entry's own slots.
    // The watched stream changed (change: a VqStreamNotice, or null). Nothing here.
    void OnStreamChanged(void* change) override;
    // 0 ready, 1 playing, 3 finished, 4 no player (here).
    virtual int32_t GetState();
    virtual void SetOwner(VqItem* item);
    virtual VqItem* GetOwner();
    // The device kinds the entry needs (0 here).
    virtual int32_t GetNeeds();
    virtual void GetChangedRect(VqRect& out);
    // The device kinds the entry could give up while it plays (0 here).
    virtual int32_t GetYieldable();
    virtual void ReleaseDevices(int32_t kinds);
    // Calls every callback record whose function is set, in list order.
    virtual void Notify(int32_t event);
    // Starts; true when started. Here Notify(0) and true.
    virtual bool Play();
    // Here Notify(2).
    virtual void Stop();
    // Pauses (1) or resumes (0) a playing entry; here only the flag.
    virtual void SetPaused(int32_t paused);
    virtual int32_t IsPaused();

    void AddRef() { ++references_; }
    // Deletes the entry when the count reaches 0.
    void Release();
    int32_t GetReferenceCount() const { return references_; }

    // Drops the record with the same key, then appends {key, function}.
    void AddCallback(void* key, Callback function);
    // Drops and frees the record of key, when there is one.
    void RemoveCallback(void* key);
    size_t GetCallbackCount() const { return callbacks_.GetCount(); }

    VqSharedStream* GetStream() const { return stream_; }
    VqDocument* GetGroup() const { return group_; }
    // 1 (default): a new entry stops media of other entries it needs; 2: it spares its group.
    int32_t GetMode() const { return mode_; }
    void SetMode(int32_t mode) { mode_ = mode; }

protected:
    // Detaches from the stream and frees the callback records. Only Release deletes.
    ~VqPlayerEntry() override;

    // Holds a reference for the life of an operation that calls out; an entry that had
    // references when the operation began and has none when it ends is deleted then. Declare
    // it first in the operation, so it ends last.
    class Keeper {
    public:
        explicit Keeper(VqPlayerEntry* entry) : entry_(entry), referenced_(entry->references_ > 0) {
            ++entry_->references_;
        }
        Keeper(const Keeper&) = delete;
        Keeper& operator=(const Keeper&) = delete;
        ~Keeper() {
            if (--entry_->references_ == 0 && referenced_)
                delete entry_;
        }

    private:
        VqPlayerEntry* entry_;
        bool referenced_;
    };

private:
    VqSharedStream* stream_ = nullptr;
    int32_t mode_ = 1;
    int32_t references_ = 0;
    VqItem* owner_ = nullptr;
    VqDocument* group_ = nullptr;
    int32_t paused_ = 0;
    VqTList<callbackRecord> callbacks_{10};
};

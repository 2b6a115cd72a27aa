// EngineServices: the engine's own VqEngineServices, installed while the engine record lives.
//
// It answers the item model, the text items and the documents from the engine record (browser
// information, sound switches, visibility switches, the text kit, the private clipboard), from
// the media layer (stream player, compressors, format detection) and from the process-wide
// engine state (cursor table, status record), and makes the interaction layer's draw tools,
// trackers and drop targets.
// Threads: the host's user-interface thread.
#pragma once

#include "vq_engine_services.h"

struct EngineRecord;

class EngineServices : public VqEngineServices {
public:
    explicit EngineServices(EngineRecord& record) : record_(record) {}
    EngineServices(const EngineServices&) = delete;
    EngineServices& operator=(const EngineServices&) = delete;

    BrowserInfo GetBrowserInfo() override;
    uint32_t GetPrivateClipboardFormat() override;
    void GetScreenPixelsPerInch(int32_t& x, int32_t& y) override;
    uint16_t SniffStreamFormat(VqStream* stream) override;
    VqStreamPlayer& GetStreamPlayer() override;
    VqTracker* NewItemResizeTracker(VqItem* item) override;
    VqTracker* NewItemAspectResizeTracker(VqItem* item) override;
    VqTracker* NewItemMoveTracker(const VqItemList& items) override;
    VqTracker* NewHotspotMoveTracker(const VqItemList& items) override;
    // The draw tool of the class; a separator class for a container that is no separator, or an
    // unknown class, gives none.
    foContainerDrawTool* NewContainerDrawTool(foContainer* container, int32_t toolClass) override;
    // A VqDocDragDrop on the document's window.
    VqDocDragDrop* NewDropTarget(VqDocument* document) override;
    int32_t IsWaveOutputEnabled() override;
    int32_t IsMidiOutputEnabled() override;
    int32_t foGetHyperlinkVisibility() override;
    KitGlobals* GetKitGlobals() override;
    KitMemGlobals* GetKitMemGlobals() override;
    int32_t GetShowInvisibles() override;
    // Through the process's offscreen buffer: 0 when there is none.
    int32_t PaintDocumentOffscreen(foDocument* document, VqWindow& window) override;
    // The private clipboard of the record; VqNullObject while there is none.
    VqClipboard& GetClipboard() override;
    uint16_t SniffFileFormat(const VqFileSpec& file) override;
    compressor* NewImageCompressor(VqStream* source, uint16_t format, uint16_t method,
                                   uint16_t quality) override;
    compressor* NewAudioCompressor(VqStream* source, uint16_t method, uint16_t valueA,
                                   uint16_t valueB) override;
    compressor* NewMidiCompressor(VqStream* source) override;
    // The status record is the process's, not the record's: it outlives engine shutdown.
    void SetStatusInfo(const StatusRecord& record) override;
    void GetStatusInfo(StatusRecord& out) override;
    // The engine cursor table: the host's cursors, else the defaults.
    HICON__* GetEngineCursor(int16_t index) override;

private:
    EngineRecord& record_;
};

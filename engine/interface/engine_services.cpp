/*
 * Answers the engine's service calls by passing each one on. Settings, kit globals and the private
 * clipboard are read from the engine record at the moment of the call, so a changed switch shows
 * in the next answer. Screen, format, cursor, player and status calls go to free functions, while
 * trackers, compressors and drop targets are created anew for each request. The record is held by
 * reference and must outlive this object.
 */
#include "engine_services.h"

#include "compressor.h"
#include "engine_cursors.h"
#include "engine_record.h"
#include "fo_document.h"
#include "fo_item_move_tracker.h"
#include "offscreen_buffer.h"
#include "vq_exception.h"
#include "vq_format_sniff.h"
#include "vq_item_aspect_resize_tracker.h"
#include "vq_doc_drag_drop.h"
#include "vq_screen_dc.h"
#include "vq_stream_player.h"
#include "xrtd_clipboard_format.h"

BrowserInfo EngineServices::GetBrowserInfo() {
    return record_.browserInfo;
}

uint32_t EngineServices::GetPrivateClipboardFormat() {
    return GetXrtdClipboardFormat();
}

void EngineServices::GetScreenPixelsPerInch(int32_t& x, int32_t& y) {
    ::GetScreenPixelsPerInch(x, y);
}

uint16_t EngineServices::SniffStreamFormat(VqStream* stream) {
    // A null stream and a detection that raises both answer 0, so callers need no handler here.
    if (!stream)
        return 0;
    try {
        return ::SniffStreamFormat(*stream);
    } catch (...) {
        return 0;
    }
}

VqStreamPlayer& EngineServices::GetStreamPlayer() {
    // The leading :: matters: without it the name would find this method again and the call would
    // recurse without end.
    return ::GetStreamPlayer();
}

VqTracker* EngineServices::NewItemResizeTracker(VqItem* item) {
    return new VqItemResizeTracker(item);
}

VqTracker* EngineServices::NewItemAspectResizeTracker(VqItem* item) {
    return new VqItemAspectResizeTracker(item);
}

VqTracker* EngineServices::NewItemMoveTracker(const VqItemList& items) {
    return new foItemMoveTracker(items);
}

VqTracker* EngineServices::NewHotspotMoveTracker(const VqItemList& items) {
    return new foWackyInvalidateMoveTracker(items);
}

int32_t EngineServices::IsWaveOutputEnabled() {
    return record_.waveEnabled;
}

int32_t EngineServices::IsMidiOutputEnabled() {
    return record_.midiEnabled;
}

int32_t EngineServices::foGetHyperlinkVisibility() {
    return record_.hyperlinksVisible;
}

KitGlobals* EngineServices::GetKitGlobals() {
    // The address lies inside the record, so it must not be kept past ShutDownEngine, which frees
    // the record.
    return &record_.kitGlobals;
}

KitMemGlobals* EngineServices::GetKitMemGlobals() {
    return &record_.kitMemGlobals;
}

int32_t EngineServices::GetShowInvisibles() {
    return record_.invisiblesVisible;
}

int32_t EngineServices::PaintDocumentOffscreen(foDocument* document, VqWindow& window) {
    // Without a document the buffer is not asked for; 0 tells the caller that nothing was painted
    // here.
    OffscreenBuffer* buffer = document ? GetOffscreenBuffer() : nullptr;
    if (!buffer)
        return 0;
    buffer->PaintDocument(window, *document);
    return 1;
}

VqClipboard& EngineServices::GetClipboard() {
    if (!record_.clipboard)
        throw VqNullObject();
    return *record_.clipboard;
}

uint16_t EngineServices::SniffFileFormat(const VqFileSpec& file) {
    // Unlike SniffStreamFormat, this lets an exception from the detection reach the caller.
    return ::SniffFileFormat(file);
}

compressor* EngineServices::NewImageCompressor(VqStream* source, uint16_t format, uint16_t method,
                                               uint16_t quality) {
    return new imageCompressor(source, format, method, quality);
}

compressor* EngineServices::NewAudioCompressor(VqStream* source, uint16_t method, uint16_t valueA,
                                               uint16_t valueB) {
    return new audioCompressor(source, method, valueA, valueB);
}

compressor* EngineServices::NewMidiCompressor(VqStream* source) {
    return new midiCompressor(source);
}

void EngineServices::SetStatusInfo(const StatusRecord& record) {
    ::SetStatusInfo(record);
}

void EngineServices::GetStatusInfo(StatusRecord& out) {
    out = GetStatusRecord();
}

HICON__* EngineServices::GetEngineCursor(int16_t index) {
    // The index is made unsigned first, so -1 reaches the table as 65535.
    return EngineCursorTable(static_cast<uint16_t>(index));
}

VqDocDragDrop* EngineServices::NewDropTarget(VqDocument* document) {
    return new VqDocDragDrop(document);
}

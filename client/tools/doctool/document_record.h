// The document records: one per document window, tying the client's form, the matte and view
// windows and the engine document together. Records are named by a never-reused 32-bit id
// wherever something outside the list keeps one (the view's extra bytes, the form's property,
// the engine's user value, the sound requests), so a stale id finds nothing instead of freed
// memory. Records are blocks of the support library under the tag "fo".
#pragma once

#include "engine_api.h"

#include <windows.h>

#include <cstdint>

namespace foliotool {

// Play-queue states of a record.
enum PlayState : int32_t {
    PLAY_NONE = 0,
    PLAY_REQUESTED = 1,
    PLAY_WAITING = 2,
    PLAY_SENT = 3,
    PLAY_FINISHED = 4,
    PLAY_COPY = -1,
};

struct DocumentRecord {
    char name[260];        // file path or save name; empty: untitled
    Handle handle;         // the engine document, null when none
    uint32_t fitForm;      // opened from a file: the form is fitted to the document
    uint32_t showOnExtent; // the view is shown when the engine reports the extent
    HWND bubble;
    char* pendingBubbleText; // tag "fo"
    UINT_PTR hoverTimer;
    int32_t hoverX;
    int32_t hoverY;
    intptr_t formObject;
    uint32_t formId;
    HWND matte;
    int32_t windowMode;
    uint32_t streaming;
    uint32_t downloadPending;
    uint32_t transferId;
    uint32_t transferValue;
    uint32_t fromArchive;
    uint16_t playToken;
    uint32_t pictureId;
    int32_t playState;
    uint8_t playRequest[16];
    void* recordBuffer; // tag "foDBID"
    uint32_t recordLength;
    uint64_t lastDisplay; // clock of the last display while object data arrives
    uint32_t id;
    DocumentRecord* next;
};

// A new cleared record with a fresh id (show on extent and transfer id 1), not yet listed; null
// when the support library has no memory.
DocumentRecord* NewDocumentRecord();
// Puts the record at the head of the list unless it is there already.
void ListAtHead(DocumentRecord* record);
// The listed record with that id, or null.
DocumentRecord* RecordById(uint32_t id);
// The record of a form object (its property), of a view (its extra bytes) or of an engine
// document (its user value); null when there is none.
DocumentRecord* RecordOfForm(intptr_t formObject);
DocumentRecord* RecordOfView(HWND view);
DocumentRecord* RecordOfHandle(Handle handle);
// The record's view: the matte's only child.
HWND ViewOf(const DocumentRecord* record);
// The listed record with that transfer id, or null.
DocumentRecord* RecordOfTransfer(uint32_t transferId);

// Makes the record's engine document on its view and gives it the record's id, the edit state
// and the tool's browser settings. Each failure is reported and the next step still runs.
void InitDocumentEngine(DocumentRecord* record, uint16_t editState);
// Disposes the record's engine document, if any.
void DisposeEngineDocument(DocumentRecord* record);
// Takes the record out of the list and out of every place that names it (delivery queue,
// current and hover record, hover timer, bubble, the view's slot), disposes its engine document
// and frees it.
void DisposeRecord(DocumentRecord* record);
// DisposeRecord for the record of a matte or a view, when there is one.
void DisposeRecordOfWindow(HWND window);

// Stops the record's hover timer and frees the text waiting for it.
void StopHoverTimer(DocumentRecord* record);
void DestroyBubble(DocumentRecord* record);

} // namespace foliotool

/*
 * Opens document forms and moves bytes into engine streams. A local file goes through
 * LoadDocumentFile: form, record, stream, file, then FeedFile in one loop. Object data comes in
 * pieces instead, one FeedObjectData call per notification, with the record's streaming flag
 * telling whether a stream is already open. Both paths open their stream through BeginStream,
 * which sets sound and flags first. Engine calls may run callbacks that free the record, so the
 * code keeps its id and looks it up again before going on.
 */
#include "document_loading.h"

#include "desktop_seam.h"
#include "document_record.h"
#include "kezcore.h"
#include "path_text.h"
#include "sound.h"
#include "tool_calls.h"
#include "tool_state.h"

#include <cstring>

namespace foliotool {
namespace {

constexpr uint32_t kDocumentTemplate = 0x28CB8A;
constexpr DWORD kChunk = 1024;
constexpr uint64_t kDisplayInterval = 100;

// The form's busy mark and wait cursor on (1) or off (0).
void MarkFormBusy(uint32_t formId, int busy) {
    tool::SendShared(1, 1, 274, 2, formId, 0, 0, busy);
}

void ShowForm(uint32_t formId) {
    tool::SendShared(1, 1, 238, 3, formId);
}

// Streams the open file into the record's document; the stream is open. Ticks are held back
// for the whole loop. The engine's callbacks may close the form on any chunk, which disposes the
// record: the feed then stops without touching it again.
void FeedFile(DocumentRecord* record, HANDLE file, const char* path) {
    // Copied now because the record may be freed inside streamAdd, and the busy mark must still be
    // cleared by form id.
    const uint32_t id = record->id;
    const uint32_t formId = record->formId;
    auto* buffer = static_cast<uint8_t*>(TagAlloc("fo", kChunk, 0));
    if (buffer == nullptr) {
        CloseHandle(file);
        ReportString(IDS_NO_BUFFER);
        MarkFormBusy(formId, 0);
        return;
    }
    PermitTicks(false);
    const EngineApi& engine = Engine();
    uint16_t done = 0;
    DWORD read = 0;
    bool failed = false;
    bool closed = false;
    for (;;) {
        if (!ReadFile(file, buffer, kChunk, &read, nullptr)) {
            failed = true;
            break;
        }
        // A short read is the last one and is added after the loop. A file of 2500 bytes goes as
        // 1024, 1024 and 452; one of 2048 bytes as two full chunks and a final one of length 0.
        if (read < kChunk)
            break;
        const uint16_t added = engine.streamAdd(record->handle, buffer, read, &done);
        // Only pointers are compared: RecordById walks the list, so a freed record is not read
        // here.
        closed = RecordById(id) != record;
        if (closed || added != 0) {
            // A closed form is no failure: it ends the feed without a report.
            failed = !closed;
            break;
        }
    }
    if (!failed && !closed) {
        failed = engine.streamAdd(record->handle, buffer, read, &done) != 0;
        closed = RecordById(id) != record;
    }
    MarkFormBusy(formId, 0);
    if (!failed && !closed)
        ShowForm(formId);
    // Every path past PermitTicks(false) comes through here, so ticks are not left held back.
    PermitTicks(true);
    CloseHandle(file);
    TagFree("fo", buffer);
    if (failed && !closed)
        ReportString(IDS_CANNOT_READ, path);
}

} // namespace

bool IsSpoolName(const char* name) {
    const char* extension = GetFileExtension(name);
    return extension != nullptr && std::strcmp(extension, "spl") == 0;
}

bool IsFolioFile(const char* name) {
    const char* extension = GetFileExtension(name);
    if (extension == nullptr)
        return false;
    if (std::strcmp(extension, "spl") == 0)
        return true;
    // The low 16 bits of the answer are the type to compare; the zero test keeps "no answer" from
    // matching a fileType of 0.
    const intptr_t type = tool::SendShared(1, 8, 69, extension);
    return type != 0 && static_cast<uint16_t>(type) == Tool().fileType;
}

uint16_t BeginStream(DocumentRecord* record, StreamSource source, int mayPlay) {
    const EngineApi& engine = Engine();
    const auto allowed = static_cast<uint16_t>(mayPlay != 0 ? 1 : 0);
    engine.enableSound(allowed, allowed);
    uint16_t flags = 0;
    switch (source) {
    case StreamSource::LocalFile:
        flags = 0;
        break;
    case StreamSource::ObjectData:
        flags = 1;
        break;
    case StreamSource::DatabaseRecord:
        flags = allowed;
        break;
    }
    uint16_t done = 0;
    return engine.streamBegin(record->handle, nullptr, 0, &done, &flags);
}

uint16_t OpenStream(DocumentRecord* record, StreamSource source) {
    return BeginStream(record, source, CheckMayPlay());
}

uint32_t OpenDocumentForm(const char* path, intptr_t* form, uint32_t recordId) {
    ToolState& tool = Tool();
    // Saved and put back, so that another form opened while this one opens does not lose the outer
    // values. AttachDocumentRecord reads both when it picks the record for new windows.
    const bool outerOpening = tool.openingForm;
    const uint32_t outerRecord = tool.openingRecord;
    tool.openingForm = true;
    tool.openingRecord = recordId;
    tool::SendShared(1, 1, 273, 32, path);
    tool::SendShared(1, 2, 0, kDocumentTemplate, 0, 0);
    const uint32_t formId = IDB_GetGID();
    tool::SendShared(1, 1, 247, 2, kDocumentTemplate, 0, 0, formId);
    *form = tool::SendShared(1, 1, 43, formId, 1);
    tool.openingForm = outerOpening;
    tool.openingRecord = outerRecord;
    return *form != 0 ? formId : 0;
}

void PrepareDocumentForm(uint32_t formId, intptr_t form) {
    MarkFormBusy(formId, 1);
    tool::SendShared(1, 1, 282, 16, form, 0, 0, (600 << 16) | 400);
    ShowForm(formId);
}

void LoadDocumentFile(const char* path) {
    if (path == nullptr)
        return;
    // A path the record cannot hold whole would later be saved to under a cut name: another file.
    // A relative one would be saved wherever the current directory is by then.
    char full[sizeof DocumentRecord::name];
    const DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    // GetFullPathNameA returns the length without the terminator, or the size it needs when the
    // buffer is too small. With 260 bytes the longest path that passes has 259 characters.
    if (length == 0 || length >= sizeof full) {
        ReportString(IDS_CANNOT_OPEN, path);
        return;
    }
    intptr_t form = 0;
    const uint32_t formId = OpenDocumentForm(path, &form);
    if (form == 0)
        return;
    PrepareDocumentForm(formId, form);
    DocumentRecord* record = RecordOfForm(form);
    if (record == nullptr) {
        // PrepareDocumentForm set the busy mark, so each exit from here on clears it; after the
        // file is open, FeedFile does.
        MarkFormBusy(formId, 0);
        return;
    }
    record->formId = formId;
    std::memcpy(record->name, full, length + 1);
    record->fitForm = 1;
    const uint32_t id = record->id;
    const uint16_t opened = OpenStream(record, StreamSource::LocalFile);
    if (RecordById(id) != record) { // the engine's callbacks closed the form
        MarkFormBusy(formId, 0);
        return;
    }
    if (opened != 0) {
        ReportString(IDS_ENGINE_ERROR);
        MarkFormBusy(formId, 0);
        return;
    }
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ReportString(IDS_CANNOT_OPEN, path);
        MarkFormBusy(formId, 0);
        return;
    }
    // FeedFile takes over the file handle and closes it on each of its paths.
    FeedFile(record, file, path);
}

void FeedObjectData(ToolObjectRecord* object, DocumentRecord* record, bool reload,
                    int32_t* status) {
    const EngineApi& engine = Engine();
    if (reload) {
        const int mayPlay = CheckMayPlay();
        // Read before the old document is disposed, since the new one starts without this state
        // and must be given it.
        const uint16_t editState =
            record->handle != nullptr && engine.getEditState(record->handle) != 0 ? 1 : 0;
        const uint32_t id = record->id;
        DisposeEngineDocument(record);
        InitDocumentEngine(record, editState);
        if (RecordById(id) != record) { // the new document's callbacks closed the form
            *status = TOOL_STATUS_FAILED;
            return;
        }
        if (BeginStream(record, StreamSource::ObjectData, mayPlay) != 0) {
            *status = TOOL_STATUS_FAILED;
            return;
        }
        // Set here so that the block below does not open a second stream on the new document.
        record->streaming = 1;
    }
    // The first data opens the stream; later calls find the flag set and only add their chunk.
    if (record->streaming == 0) {
        if (OpenStream(record, StreamSource::ObjectData) != 0) {
            *status = TOOL_STATUS_FAILED;
            return;
        }
        record->streaming = 1;
        record->pictureId = 0;
        record->lastDisplay = Desktop().tickCount();
    }
    uint16_t done = 0;
    const void* data = object->data;
    const uint32_t length = data != nullptr ? object->dataLength : 0;
    const uint32_t id = record->id;
    const uint16_t added = engine.streamAdd(record->handle, data, length, &done);
    if (RecordById(id) != record) { // the engine's callbacks closed the form: nothing to show
        *status = TOOL_STATUS_TAKEN;
        return;
    }
    if (added != 0) {
        *status = TOOL_STATUS_FAILED;
        return;
    }
    // The data shows at most every 100 ms while it arrives; the paint asked in between is
    // dropped.
    if (HWND view = ViewOf(record); view != nullptr) {
        MSG pending;
        PeekMessageA(&pending, view, WM_PAINT, WM_PAINT, PM_REMOVE);
    }
    const uint64_t now = Desktop().tickCount();
    // Opening set lastDisplay, so the first data does not show at once: for a stream opened at
    // 5000, a chunk at 5100 is not displayed and one at 5101 is.
    if (now - record->lastDisplay > kDisplayInterval) {
        engine.display(record->handle);
        record->lastDisplay = now;
    }
    *status = TOOL_STATUS_TAKEN;
}

} // namespace foliotool

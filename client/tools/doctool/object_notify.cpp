/*
 * Routes object notifications to the document record behind the notified form. The handler drops
 * objects that belong to another tool, deals with creation and destruction, and only then insists
 * on a record with an engine handle before it dispatches on the message's low 16 bits. Results
 * travel back through the object record (data, dataLength, resultCode, current sizes) and through
 * status, which starts out as not taken.
 */
#include "object_notify.h"

#include "document_loading.h"
#include "document_record.h"
#include "document_windows.h"
#include "kezcore.h"
#include "printing.h"
#include "sound.h"
#include "tool_calls.h"
#include "tool_state.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace foliotool {
namespace {

constexpr char kDataTag[] = "exData";
// The longest title or name the frame's buffers take.
constexpr size_t kNameBuffer = 260;

std::string Title(const DocumentRecord* record) {
    return record->name[0] == '\0' ? ToolString(IDS_UNTITLED) : std::string(record->name);
}

// The edit state has to be read before the engine document is disposed of; it is reduced to 0 or 1
// and handed to the new engine document, so a reset keeps the form editable or read-only as it
// was.
void ResetDocument(DocumentRecord* record) {
    const EngineApi& engine = Engine();
    const uint16_t editState = engine.getEditState(record->handle) != 0 ? 1 : 0;
    CheckMayPlay();
    DisposeEngineDocument(record);
    CheckMayPlay();
    InitDocumentEngine(record, editState);
}

void CopyDocument(DocumentRecord* record) {
    // Opening fails while another window has the clipboard open; the emptying is then skipped and
    // the copy still runs. It is closed again before the engine is called, since only one window
    // can have it open at a time.
    if (OpenClipboard(nullptr)) {
        EmptyClipboard();
        CloseClipboard();
    }
    const EngineApi& engine = Engine();
    engine.copy(record->handle);
    engine.writeAllToPublicClipboard();
}

// Message 11: the whole document as the object's data.
void GiveDocument(ToolObjectRecord* object, DocumentRecord* record) {
    // Cleared first, so that a failed allocation leaves the object without data and with its
    // resultCode unchanged.
    object->dataLength = 0;
    object->data = nullptr;
    const EngineApi& engine = Engine();
    uint32_t length = engine.documentLength(record->handle);
    // One byte more than the document, so an empty document still asks for a block of 1 byte.
    auto* block = static_cast<uint8_t*>(TagAlloc(kDataTag, static_cast<size_t>(length) + 1, 0));
    if (block == nullptr)
        return;
    // The block is not freed here; it leaves with the object.
    object->data = block;
    uint16_t last = 0;
    // length is passed by address, and what it holds after the call becomes dataLength.
    engine.getDocument(record->handle, 0, block, &length, &last);
    object->dataLength = length;
    object->resultCode = 521;
}

// With ask set, the name comes from the object's data and replaces the record's own before saving.
// A null or empty name ends the call with status untouched, so it does not count as a failure.
void Save(ToolObjectRecord* object, DocumentRecord* record, bool ask, int32_t* status) {
    if (ask) {
        // A name handed over with its length may lack a terminator: the length bounds it.
        const auto* name = static_cast<const char*>(object->data);
        // A dataLength of 5 limits the scan to 5 characters; 0, or a value not below the size of
        // the name field, falls back to that size.
        const size_t limit = object->dataLength != 0 && object->dataLength < sizeof record->name
                                 ? object->dataLength
                                 : sizeof record->name;
        const size_t length = name != nullptr ? strnlen(name, limit) : 0;
        if (length == 0)
            return;
        // A name the record cannot hold whole would be saved cut: over another file.
        if (length == sizeof record->name) {
            *status = TOOL_STATUS_FAILED;
            return;
        }
        std::memcpy(record->name, name, length);
        record->name[length] = '\0';
    }
    if (Engine().saveDocument(record->handle, record->name) != 0) {
        *status = TOOL_STATUS_FAILED;
        return;
    }
    object->resultCode = 1;
}

void SetUpSaveDialog(ToolObjectRecord* object, DocumentRecord* record) {
    tool::SendShared(1, 8, 7, object->secondObject, Tool().fileType);
    char name[kNameBuffer];
    // An unnamed document offers a pattern made of "*." and the tool's extension, a named one its
    // current name.
    if (record->name[0] == '\0')
        std::snprintf(name, sizeof name, "*.%s", ToolString(IDS_FILE_EXTENSION).c_str());
    else
        std::snprintf(name, sizeof name, "%s", record->name);
    tool::SendShared(1, 8, 3, object->secondObject, 8, name);
}

void CopyTitle(ToolObjectRecord* object, const DocumentRecord* record) {
    auto* buffer = static_cast<char*>(object->data);
    if (buffer == nullptr)
        return;
    // A buffer handed over with its length may be shorter than a name.
    size_t capacity = kNameBuffer;
    if (object->dataLength != 0 && object->dataLength < capacity)
        capacity = object->dataLength;
    const std::string title = Title(record);
    // capacity is at least 1, because a dataLength of 0 keeps 260, so the text is terminated. With
    // a dataLength of 10, a longer title is cut to 9 characters.
    std::snprintf(buffer, capacity, "%s", title.c_str());
}

} // namespace

intptr_t ObjNotifyHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = TOOL_STATUS_NOT_TAKEN;
    auto* object = reinterpret_cast<ToolObjectRecord*>(args[0]);
    if (object == nullptr || object->ownerToolId != kToolId)
        return 0;
    const unsigned number = message & 0xFFFF;
    if (number == TOOL_OBJECT_CREATE) {
        if (object->kind == 8 || object->kind == 9) {
            if (!CreateDocumentWindows(object))
                *status = TOOL_STATUS_FAILED;
        }
        return 0;
    }
    // May be null: destruction works from the created window instead, and the check after it
    // guards the cases below.
    DocumentRecord* record = RecordOfForm(object->formObject);
    if (number == TOOL_OBJECT_DESTROY) {
        if (object->createdWindow != nullptr)
            DisposeRecordOfWindow(object->createdWindow);
        return 0;
    }
    if (record == nullptr || record->handle == nullptr)
        return 0;
    const EngineApi& engine = Engine();
    switch (number) {
    case 2:
    case 3:
        FeedObjectData(object, record, number == 3, status);
        break;
    case 4:
        ResetDocument(record);
        break;
    case 5:
        CopyDocument(record);
        break;
    case 7:
        if (engine.getEditState(record->handle) != 0)
            engine.paste(record->handle);
        break;
    case 11:
        GiveDocument(object, record);
        break;
    case 12:
    case 17:
        object->currentWidth = object->requestedWidth;
        object->currentHeight = object->requestedHeight;
        break;
    case 16:
        tool::SendShared(1, 1, 281, 16, object->formObject, 0, 0, 65598);
        tool::SendShared(1, 1, 244, 6, 57, 20, 0, 0);
        tool::SendShared(1, 1, 238, 3, 57);
        break;
    case 19:
        // Message 19 takes a name from the object only while the record has none; message 20 does
        // so each time.
        Save(object, record, record->name[0] == '\0', status);
        break;
    case 20:
        Save(object, record, true, status);
        break;
    case 21:
        if (!PrintDocument(object, record))
            *status = TOOL_STATUS_FAILED;
        break;
    case 22:
        SetUpSaveDialog(object, record);
        break;
    case 23:
        CopyTitle(object, record);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace foliotool

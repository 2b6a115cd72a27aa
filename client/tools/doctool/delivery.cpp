#include "delivery.h"

#include "document_loading.h"
#include "document_record.h"
#include "kezcore.h"
#include "playback.h"
#include "sound.h"
#include "tool_state.h"

namespace foliotool {
namespace {

constexpr char kNodeTag[] = "foDODnode";
constexpr char kBufferTag[] = "foDBID";

void Unlink(DodNode* node) {
    for (DodNode** link = &Tool().deliveries; *link != nullptr; link = &(*link)->next)
        if (*link == node) {
            *link = node->next;
            TagFree(kNodeTag, node);
            return;
        }
}

// Unlinks the first node that still asks for recordId for the record (the feed may have run
// host code that changed the queue).
void UnlinkDelivered(uint32_t record, uint32_t recordId) {
    for (DodNode* node = Tool().deliveries; node != nullptr; node = node->next)
        if (node->record == record && node->recordId == recordId) {
            Unlink(node);
            return;
        }
}

// Feeds the whole database record into the record's document; true when the stream opened.
bool DeliverDodRecord(DocumentRecord* record, uint32_t recordId) {
    if (OpenStream(record, StreamSource::DatabaseRecord) != 0) {
        ReportString(IDS_ENGINE_ERROR);
        return false;
    }
    PermitTicks(false);
    if (record->recordBuffer != nullptr)
        TagFree(kBufferTag, record->recordBuffer);
    record->recordBuffer = nullptr;
    uint16_t length = 0;
    void* data = IDB_Get(1, recordId, nullptr, &length, kBufferTag);
    if (data == nullptr) {
        // The record went between the check and the read: cancel the stream and try again.
        Engine().streamCancel(record->handle);
        PermitTicks(true);
        return false;
    }
    record->recordBuffer = data;
    record->recordLength = length;
    uint16_t done = 0;
    const uint32_t id = record->id;
    Engine().streamAdd(record->handle, data, length, &done);
    PermitTicks(true);
    // The engine's callbacks may have closed the form: its record then freed the buffer.
    if (RecordById(id) != record)
        return true;
    TagFree(kBufferTag, record->recordBuffer);
    record->recordBuffer = nullptr;
    record->recordLength = 0;
    return true;
}

} // namespace

void RequestDodRecord(DocumentRecord* record, uint32_t recordId) {
    if (IDB_Exists(1, recordId) == 0)
        IDB_DodRequest(recordId, recordId);
    auto* node = static_cast<DodNode*>(TagAlloc(kNodeTag, sizeof(DodNode), 1));
    if (node == nullptr) {
        ReportString(IDS_NO_DOCUMENT);
    } else {
        *node = {record->id, recordId, 1, Tool().deliveries};
        Tool().deliveries = node;
    }
    PlayQueueStep();
}

void DeliveryStep() {
    for (DodNode* node = Tool().deliveries; node != nullptr; node = node->next) {
        if (IDB_Exists(1, node->recordId) == 0)
            continue;
        DocumentRecord* record = RecordById(node->record);
        if (record == nullptr) { // cannot happen: disposing a record removes its nodes
            Unlink(node);
            return;
        }
        const uint32_t owner = node->record;
        const uint32_t recordId = node->recordId;
        if (DeliverDodRecord(record, recordId))
            UnlinkDelivered(owner, recordId);
        return;
    }
}

void ForgetDeliveries(const DocumentRecord* record) {
    DodNode** link = &Tool().deliveries;
    while (*link != nullptr) {
        DodNode* node = *link;
        if (node->record == record->id) {
            *link = node->next;
            TagFree(kNodeTag, node);
        } else {
            link = &node->next;
        }
    }
}

void ForgetAllDeliveries() {
    while (Tool().deliveries != nullptr)
        Unlink(Tool().deliveries);
}

} // namespace foliotool

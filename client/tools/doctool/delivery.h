// Documents kept as client-database records that may first have to be delivered on demand:
// form atom 19 asks for a record and queues it; every tick delivers the first queued record
// that has arrived, one per tick.
#pragma once

#include <cstdint>

namespace foliotool {

struct DocumentRecord;

// One queued delivery (tag "foDODnode").
struct DodNode {
    uint32_t record; // the document record's id
    uint32_t recordId;
    uint8_t state; // 1: feed when the record is there
    DodNode* next;
};

// Queues the database record for the document record (asking the service for it when it is
// not stored yet), then runs one play-queue step.
void RequestDodRecord(DocumentRecord* record, uint32_t recordId);
// Delivers the first queued record that exists; never more than one per call.
void DeliveryStep();
// Removes every node of a record that goes away.
void ForgetDeliveries(const DocumentRecord* record);
// Frees the whole queue (the tool's end).
void ForgetAllDeliveries();

} // namespace foliotool

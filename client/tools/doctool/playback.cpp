/*
 * Keeps a queue of play requests in the playState of the listed records, and turns playback atoms
 * into engine calls. A new request is sent at once if the client is idle and no record is in
 * PLAY_SENT; otherwise PlayQueueStep moves records on, to PLAY_WAITING while the client is busy
 * and to PLAY_SENT once it is not. A cancel goes through the client, and InterceptHandler answers
 * the client's question while the tool's own cancel is under way.
 */
#include "playback.h"

#include "byte_order.h"
#include "document_record.h"
#include "kezcore.h"
#include "sound.h"
#include "tool_calls.h"
#include "tool_state.h"

#include <cstring>

namespace foliotool {
namespace {

constexpr size_t kPlayRequestSize = 16;

// The client is busy with a transfer of its own ((1, 7, 16) nonzero).
bool ClientBusy() {
    return tool::SendShared(1, 7, 16) != 0;
}

// The first record in that state from the list head, or null.
DocumentRecord* FirstInState(int32_t state) {
    for (DocumentRecord* record = Tool().records; record != nullptr; record = record->next)
        if (record->playState == state)
            return record;
    return nullptr;
}

bool AnyInState(int32_t state) {
    return FirstInState(state) != nullptr;
}

void ShowPlayRequestPicture(uint32_t pictureId) {
    // A result of 0 makes the tool ask for the picture with IDB_DodRequest; message 310 follows in
    // both cases, with 0 as its bitmap in this one.
    const intptr_t bitmap = tool::SendShared(1, 1, 309, 32, pictureId);
    if (bitmap == 0)
        IDB_DodRequest(pictureId, pictureId);
    tool::SendShared(1, 1, 310, 32, bitmap);
}

// The 16 bytes are big-endian: form id at 0 (4 bytes), playToken at 4 (2), picture id at 6 (4), a
// second token at 10 (2) and transfer id at 12 (4). The caller must have checked the length.
void TakePlayRequest(DocumentRecord* record, const uint8_t* data) {
    std::memcpy(record->playRequest, data, kPlayRequestSize);
    record->transferId = ReadBigEndian(data, 12, 4);
    record->formId = ReadBigEndian(data, 0, 4);
    record->playToken = static_cast<uint16_t>(ReadBigEndian(data, 4, 2));
    record->pictureId = ReadBigEndian(data, 6, 4);
    record->playState = PLAY_REQUESTED;
    if (record->pictureId != 0)
        ShowPlayRequestPicture(record->pictureId);
    if (!ClientBusy() && !AnyInState(PLAY_SENT))
        SendPlayRequest(record);
}

// The original stays in PLAY_WAITING; the copy goes into the list as a record of its own, with the
// request bytes and the transfer id. When no record can be made, the list stays as it is.
void CopyPlayRequest(const DocumentRecord* record) {
    DocumentRecord* copy = NewDocumentRecord();
    if (copy == nullptr)
        return;
    copy->playState = PLAY_COPY;
    std::memcpy(copy->playRequest, record->playRequest, kPlayRequestSize);
    copy->transferId = record->transferId;
    ListAtHead(copy);
}

void CancelClientTransfer() {
    // The flag must surround the call: the client sends message 21 while it handles the cancel,
    // and InterceptHandler takes that message only while the flag is set.
    Tool().intercepting = true;
    tool::SendShared(1, 7, 0);
    Tool().intercepting = false;
}

} // namespace

intptr_t FormOfAtom(const AtomArgs* atom) {
    return tool::SendShared(1, 32, 18, 0, 0, 0, static_cast<uint32_t>(atom->formValue));
}

intptr_t PlaybackAtomHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 1;
    const auto* atom = reinterpret_cast<const AtomArgs*>(args);
    const intptr_t result = atom->defaultResult;
    const auto* data = reinterpret_cast<const uint8_t*>(atom->data);
    // Null data counts as length 0, so the length tests in the cases below also cover the pointer.
    const size_t length = data != nullptr ? static_cast<size_t>(atom->length) : 0;
    const EngineApi& engine = Engine();
    const unsigned number = message & 0xFFFF;
    // Handled ahead of the record lookup, so the sound setting takes effect even when the atom's
    // form has no record.
    if (number == 20) {
        const uint32_t preference = ReadSoundPreference();
        SendSoundPreference(preference);
        const int mayPlay = CheckMayPlay();
        if (mayPlay == 0)
            engine.stopAllSound();
        engine.enableSound(static_cast<uint16_t>(mayPlay), static_cast<uint16_t>(mayPlay));
    }
    DocumentRecord* record = RecordOfForm(FormOfAtom(atom));
    if (record == nullptr)
        return result;
    switch (number) {
    case 6:
        // Resuming wins over playing when the engine allows it; without a handle neither happens.
        if (record->handle != nullptr && engine.canResumeSelection(record->handle, nullptr) != 0)
            engine.resumeSelection(record->handle);
        else if (record->handle != nullptr)
            engine.playSelection(record->handle);
        break;
    case 7:
        if (record->handle != nullptr && engine.canPauseSelection(record->handle, nullptr) != 0)
            engine.pauseSelection(record->handle);
        else
            engine.stopAllSound();
        break;
    case 8:
        engine.stopAllSound();
        break;
    case 21:
        if (length >= 1) // a shorter atom leaves the threshold alone
            Tool().threshold = data[0];
        break;
    case 22:
        return Tool().threshold;
    case 23:
        if (length >= kPlayRequestSize)
            TakePlayRequest(record, data);
        break;
    case 24:
        if (record->playState == PLAY_WAITING)
            CopyPlayRequest(record);
        else if (record->playState == PLAY_SENT || record->playState == PLAY_COPY)
            CancelClientTransfer();
        break;
    default:
        break;
    }
    return result;
}

intptr_t InterceptHandler(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    if ((message & 0xFFFF) == 21 && Tool().intercepting) {
        *status = 1;
        return 0;
    }
    *status = 0;
    return 1;
}

// The token sent comes from bytes 10 and 11, not from playToken, which holds bytes 4 and 5; bytes
// 0x01 0x2C give 300. The transfer id goes out straight from byte 12, still big-endian.
void SendPlayRequest(DocumentRecord* record) {
    const intptr_t packet = tool::SendShared(1, 4, 0, 0, 159, 0);
    record->playState = PLAY_SENT;
    const uint16_t token = static_cast<uint16_t>(ReadBigEndian(record->playRequest, 10, 2));
    tool::SendShared(1, 4, 6, packet, token);
    tool::SendShared(1, 4, 1, packet, &record->playRequest[12], 4, 14, 0);
    tool::SendShared(1, 4, 8, packet);
}

// With A ahead of B in the list, both in PLAY_REQUESTED and the client busy, A moves to
// PLAY_WAITING and B stays, because one record already waits. Once the client is idle and no
// record is in PLAY_SENT, A is sent.
void PlayQueueStep() {
    if (ClientBusy()) {
        if (!AnyInState(PLAY_WAITING))
            if (DocumentRecord* record = FirstInState(PLAY_REQUESTED); record != nullptr)
                record->playState = PLAY_WAITING;
    } else if (!ClientBusy() && !AnyInState(PLAY_SENT)) {
        if (DocumentRecord* record = FirstInState(PLAY_WAITING); record != nullptr)
            SendPlayRequest(record);
    }
    SoundReleaseStep();
}

} // namespace foliotool

/*
 * Turns file messages from the frame into document work. An open or a drop goes straight to
 * LoadDocumentFile, while a transfer is followed through a DocumentRecord that is looked up by
 * transfer id. Announced finds or makes that record and sets downloadPending, the first Progress
 * call clears the flag and does the one-time set-up, and Finished or Failed ends the run. The
 * fromArchive flag set at the announcement decides later whether Progress opens a form and how the
 * form is addressed.
 */
#include "transfers.h"

#include "document_loading.h"
#include "document_record.h"
#include "kezcore.h"
#include "object_property.h"
#include "path_text.h"
#include "preference_value.h"
#include "sound.h"
#include "tool_calls.h"
#include "tool_state.h"

#include <cstring>

namespace foliotool {
namespace {

constexpr uint16_t kFromArchive = 0x80;

// The record's text field holds at most its size less the terminator.
std::string BoundedText(const char* text, size_t size) {
    // strnlen stops at the end of the array, so a field filled to its last byte without a
    // terminator is still read within bounds.
    return std::string(text, strnlen(text, size));
}

void CancelStream(DocumentRecord* record) {
    if (record->handle != nullptr)
        Engine().streamCancel(record->handle);
}

intptr_t FileOpened(intptr_t fileObject, intptr_t type, int32_t* status) {
    // Only the low 16 bits of the type are compared, though the whole value is returned on a
    // match. For a foreign type the status stays as FileHandler set it, not taken.
    if (static_cast<uint16_t>(type) != Tool().fileType)
        return 0;
    const auto* path = reinterpret_cast<const char*>(tool::SendShared(1, 8, 4, fileObject, 8));
    if (path != nullptr)
        LoadDocumentFile(path);
    *status = TOOL_STATUS_TAKEN;
    return type;
}

void Announced(const char* fileName, const TransferRecord* transfer, uint32_t value,
               uint32_t* answer, int32_t* status) {
    if (fileName == nullptr || transfer == nullptr || !IsFolioFile(fileName))
        return;
    // With the tracking preference at 0, ordinary transfers are left alone and only those flagged
    // as coming from an archive are followed.
    const bool fromArchive = (transfer->flags & kFromArchive) != 0;
    if (ReadPreferenceValue(kTransferTrackingRecord) == 0 && !fromArchive)
        return;
    // A second announcement of the same id reuses the record it finds. A new record is made only
    // when there is none and the name is not a spool name.
    DocumentRecord* record = RecordOfTransfer(transfer->fileId);
    if (record == nullptr && !IsSpoolName(fileName)) {
        record = NewDocumentRecord();
        if (record != nullptr) {
            record->transferId = transfer->fileId;
            record->transferValue = value;
            ListAtHead(record);
        }
    }
    if (record != nullptr) {
        // Tells Progress that the next block is the first one since this announcement.
        record->downloadPending = 1;
        if (fromArchive) {
            record->fromArchive = 1;
            const std::string directory =
                BoundedText(transfer->directory, sizeof transfer->directory);
            const std::string name = BoundedText(transfer->fileName, sizeof transfer->fileName);
            MakePath(record->name, sizeof record->name, directory.c_str(), name.c_str());
        } else {
            record->fromArchive = 0;
            // Emptied so that a path left by an earlier archive announcement does not stay in a
            // reused record.
            record->name[0] = '\0';
        }
    }
    // Reached without a record too, for a spool name or when none could be made: the message still
    // counts as taken.
    if (answer != nullptr)
        *answer = 1;
    *status = TOOL_STATUS_TAKEN;
}

void Progress(const TransferRecord* transfer, intptr_t block, intptr_t count, int32_t* status) {
    if (transfer == nullptr)
        return;
    DocumentRecord* record = RecordOfTransfer(transfer->fileId);
    if (record == nullptr)
        return;
    // One-time set-up on the first block. The flag is cleared before the checks, so a transfer
    // cancelled here does not go through them again on a later block.
    if (record->downloadPending != 0) {
        record->downloadPending = 0;
        const std::string name = BoundedText(transfer->fileName, sizeof transfer->fileName);
        // The announcement tested the name passed beside the transfer; this tests the name inside
        // it, which is also the one the form is opened with.
        if (!IsFolioFile(name.c_str())) {
            CancelStream(record);
            return;
        }
        if (record->fromArchive == 0) {
            intptr_t form = 0;
            const uint32_t formId = OpenDocumentForm(name.c_str(), &form, record->id);
            // Success is judged by the form pointer, not by the returned id.
            if (form == 0) {
                CancelStream(record);
                return;
            }
            PrepareDocumentForm(formId, form);
            record->formId = formId;
            SetObjectProperty(form, kRecordProperty, record->id);
            // Reads the link back after setting the property: a form that does not lead to this
            // record is reported as failed, and no progress is sent for it.
            if (RecordOfForm(form) != record) {
                *status = TOOL_STATUS_FAILED;
                return;
            }
        }
    }
    // Only the set-up above stores a formId, and archive transfers skip it, so they are addressed
    // by their form object instead.
    if (record->fromArchive == 0)
        tool::SendShared(1, 1, 287, 6, record->formId, 1, count, block);
    else
        tool::SendShared(1, 1, 287, 16, record->formObject, 0, count, block);
    *status = TOOL_STATUS_TAKEN;
}

void Finished(const TransferRecord* transfer, int32_t* status) {
    if (transfer == nullptr)
        return;
    DocumentRecord* record = RecordOfTransfer(transfer->fileId);
    if (record == nullptr)
        return;
    record->playState = PLAY_FINISHED;
    // Sent while the record still carries its play token and form id. Clearing transferId
    // afterwards means that a later message for this id no longer matches this record.
    tool::SendShared(1, 1, 291, 6, record->formId, record->playToken);
    record->streaming = 0;
    record->transferId = 0;
    *status = TOOL_STATUS_TAKEN;
}

void Failed(uint32_t transferId, int32_t* status) {
    DocumentRecord* record = RecordOfTransfer(transferId);
    if (record == nullptr)
        return;
    if (record->fromArchive != 0)
        tool::SendShared(1, 7, 7, transferId);
    record->playState = PLAY_FINISHED;
    // Kept in a local so that nothing after the synchronous WM_CLOSE below has to read the record
    // again.
    const uint32_t formId = record->formId;
    const intptr_t form = tool::SendShared(1, 1, 250, 2, formId);
    if (form != 0) {
        // A form with a window is closed through it, and SendMessageA returns only once the close
        // is handled. A form without one is taken down by the three calls in the else branch, and
        // with no form at all only the stream is cancelled.
        auto window = reinterpret_cast<HWND>(tool::SendShared(1, 1, 261, 16, form));
        if (window != nullptr) {
            SendMessageA(window, WM_CLOSE, 0, 0);
        } else {
            tool::SendShared(10, TOOL_ID_BROADCAST, 2, 0, 0, form, 3);
            tool::SendShared(1, 1, 234, 6, formId, 1);
            tool::SendShared(1, 1, 232, 3, formId);
        }
    } else {
        CancelStream(record);
    }
    *status = TOOL_STATUS_TAKEN;
}

} // namespace

// Starts from "not taken" and lets the helpers overwrite it, so an early return in a helper leaves
// the message to others. The meaning of args differs by message: the transfer record is args[1]
// when starting, args[0] for a block and args[3] at the end.
intptr_t FileHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = TOOL_STATUS_NOT_TAKEN;
    switch (message & 0xFFFF) {
    case TOOL_FILE_OPEN:
        return FileOpened(args[0], args[1], status);
    case TOOL_FILE_STARTING:
        Announced(reinterpret_cast<const char*>(args[0]),
                  reinterpret_cast<const TransferRecord*>(args[1]), static_cast<uint32_t>(args[2]),
                  reinterpret_cast<uint32_t*>(args[3]), status);
        return 0;
    case TOOL_FILE_BLOCK:
        Progress(reinterpret_cast<const TransferRecord*>(args[0]), args[1], args[2], status);
        return 0;
    case TOOL_FILE_FINISHED:
        Finished(reinterpret_cast<const TransferRecord*>(args[3]), status);
        return 0;
    case TOOL_FILE_FAILED:
    case TOOL_FILE_CANCELLED:
        Failed(static_cast<uint32_t>(args[0]), status);
        return 0;
    case TOOL_FILE_DROPPED: {
        const auto* path = reinterpret_cast<const char*>(args[0]);
        // Unlike an open, which is chosen by file type, a drop is checked by name. The drop is
        // marked as taken even when the file is not loaded.
        if (path != nullptr && IsFolioFile(path))
            LoadDocumentFile(path);
        *status = TOOL_STATUS_TAKEN;
        return 0;
    }
    default:
        return 0;
    }
}

} // namespace foliotool

/*
 * Answers other tools' questions about documents and acts on the atoms that document forms send.
 * Each handler marks the message as taken and then switches on its low 16 bits. An inquiry either
 * reads a version out of raw document bytes or changes the edit state of a form's engine document;
 * an atom leads to a frame request, a toolbar command or the delivery queue. Forms are turned into
 * records by id, so a form whose record is gone is ignored.
 */
#include "document_inquiry.h"

#include "delivery.h"
#include "document_record.h"
#include "kezcore_contract.h"
#include "playback.h"
#include "tool_calls.h"
#include "tool_state.h"
#include "toolbar.h"

#include <cstring>

namespace foliotool {
namespace {

constexpr size_t kMaxVersionBytes = 20;
constexpr uint32_t kVersionBias = 16;

DocumentRecord* RecordOfFormArgument(intptr_t form) {
    DocumentRecord* record = RecordOfForm(form);
    return record != nullptr && record->handle != nullptr ? record : nullptr;
}

} // namespace

// The bytes 0x91 0x01 give 17 + (1 << 7) = 145, less 16 = 129. *version is written only on
// success.
bool DecodeDocumentVersion(const uint8_t* data, size_t length, uint32_t* version) {
    uint64_t value = 0;
    const size_t limit = length < kMaxVersionBytes ? length : kMaxVersionBytes;
    for (size_t i = 0; i < limit; ++i) {
        const uint64_t part = data[i] & 0x7F;
        if (part != 0) {
            // Zero groups pass at any index within the limit, so padding such as 0x80 does not
            // fail; a nonzero group at index 5 would start at bit 35.
            if (i * 7 >= 32)
                return false;
            value |= part << (i * 7);
            // The group at index 4 is shifted by 28, so its upper three bits land past bit 31; the
            // 64-bit value still shows them.
            if (value > UINT32_MAX)
                return false;
        }
        if ((data[i] & 0x80) == 0) {
            if (value < kVersionBias)
                return false;
            *version = static_cast<uint32_t>(value - kVersionBias);
            return true;
        }
    }
    return false;
}

intptr_t DocumentInquiryHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = TOOL_STATUS_TAKEN;
    switch (message & 0xFFFF) {
    case 0: {
        const auto* data = reinterpret_cast<const uint8_t*>(args[0]);
        const auto length = static_cast<size_t>(static_cast<uint32_t>(args[1]));
        auto* a = reinterpret_cast<uint16_t*>(args[2]);
        auto* b = reinterpret_cast<uint16_t*>(args[3]);
        uint16_t versionA = 0;
        uint16_t versionB = 0;
        uint32_t version = 0;
        if (data != nullptr && length >= 4 && std::memcmp(data, "VQFO", 4) == 0 &&
            DecodeDocumentVersion(data + 4, length - 4, &version)) {
            // Versions below 128 answer through the first pointer, the others through the second.
            // The unused one gets 0, as both do when the data is no document.
            if (version < 128)
                versionA = static_cast<uint16_t>(version);
            else
                versionB = static_cast<uint16_t>(version);
        }
        if (a != nullptr)
            *a = versionA;
        if (b != nullptr)
            *b = versionB;
        return 0;
    }
    case 1:
    case 2:
    case 3: {
        DocumentRecord* record = RecordOfFormArgument(args[0]);
        if (record == nullptr)
            return 0;
        const EngineApi& engine = Engine();
        // 1 turns editing on, 2 turns it off, 3 flips what the engine reports.
        uint16_t state = (message & 0xFFFF) == 1 ? 1 : 0;
        if ((message & 0xFFFF) == 3)
            state = engine.getEditState(record->handle) != 0 ? 0 : 1;
        engine.setEditState(record->handle, state);
        return 0;
    }
    default:
        return 0;
    }
}

intptr_t FormAtomHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = TOOL_STATUS_TAKEN;
    const auto* atom = reinterpret_cast<const AtomArgs*>(args);
    const auto* data = reinterpret_cast<const uint8_t*>(atom->data);
    // Null data counts as length 0, so the length checks below also guard the pointer.
    const size_t length = data != nullptr ? static_cast<size_t>(atom->length) : 0;
    switch (message & 0xFFFF) {
    case 0:
        if (const intptr_t form = FormOfAtom(atom); form != 0)
            tool::SendShared(1, 1, 312, 16, form, 0, 0, kToolId);
        break;
    case 1:
        if (length >= 1)
            PostToolbarCommand(data[0]);
        break;
    case 19: {
        if (length < 4)
            break;
        uint32_t recordId = 0;
        std::memcpy(&recordId, data, sizeof recordId); // little-endian
        if (DocumentRecord* record = RecordOfForm(FormOfAtom(atom)); record != nullptr)
            RequestDodRecord(record, recordId);
        break;
    }
    default:
        break;
    }
    return atom->defaultResult;
}

} // namespace foliotool

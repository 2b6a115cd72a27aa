/*
 * Turns incoming family-4 SNACs into notifications. The handler opens the data, reads the header
 * and picks a branch or parser by subtype; that code fills a record on its own stack and sends it
 * as a message. The records point at locals, at blocks the parser owns or into the SNAC itself, so
 * they hold good only while the send runs. A parser that finds the data too short or inconsistent
 * answers Malformed, which the handler only logs. The answer to the notification decides whether
 * the call is marked as handled.
 */
#include "message_receive.h"
#include "channel_table.h"
#include "nmx_numbers.h"
#include "nmx_records.h"
#include "snac_io.h"

#include <cstring>

namespace msgmod {

using namespace nmx;

namespace {

// Ordered by error code, starting at 1: code 1 is the first entry and code 23 the last. An entry
// added or moved in the middle shifts the names of the codes after it.
const char* const kErrorNames[] = {
    "SNAC_ERR_INVALID_SNAC",
    "SNAC_ERR_RATE_TO_HOST",
    "SNAC_ERR_RATE_TO_CLIENT",
    "SNAC_ERR_NOT_LOGGED_ON",
    "SNAC_ERR_SERVICE_UNAVAILABLE",
    "SNAC_ERR_SERVICE_NOT_DEFINED",
    "SNAC_ERR_OBSOLETE_SNAC",
    "SNAC_ERR_NOT_SUPPORTED_BY_HOST",
    "SNAC_ERR_NOT_SUPPORTED_BY_CLIENT",
    "SNAC_ERR_REFUSED_BY_CLIENT",
    "SNAC_ERR_REPLY_TOO_BIG",
    "SNAC_ERR_RESPONSES_LOST",
    "SNAC_ERR_REQUEST_DENIED",
    "SNAC_ERR_BUSTED_SNAC_PAYLOAD",
    "SNAC_ERR_INSUFFICIENT_RIGHTS",
    "SNAC_ERR_IN_LOCAL_PERMIT_DENY",
    "SNAC_ERR_TOO_EVIL_SENDER",
    "SNAC_ERR_TOO_EVIL_RECEIVER",
    "SNAC_ERR_USER_TEMP_UNAVAIL",
    "SNAC_ERR_NO_MATCH",
    "SNAC_ERR_LIST_OVERFLOW",
    "SNAC_ERR_REQUEST_AMBIGOUS",
    "SNAC_ERR_QUEUE_FULL",
};

// Done also covers a SNAC that was dropped without a notification, such as one with no message in
// it or one for which memory ran out.
enum class Parse { Done, Malformed };

uint32_t Notify(uint32_t message, uint32_t size, const void* data) {
    return OMSendMessage(kKindNotification, kIdMessageEvents, message, size, data);
}

// Only an answer of exactly 1 counts as taken; any other answer marks the call as unhandled.
void SetTaken(OMCallRecord* call, uint32_t delivered) {
    call->unhandled = delivered == 1 ? 0 : 1;
}

// A text fragment inside a channel-1 body.
struct TextFragment {
    const uint8_t* text;
    uint32_t length;
    uint16_t charset;
    uint16_t subset;
};

// The text as the notification will carry it. The block is allocated two bytes longer than length,
// and it stays null when the body had no text fragment.
struct Body {
    MemBlock text;
    uint32_t length = 0;
    uint16_t charset = 0;
    uint16_t subset = 0;
    bool manyOnes = false; // the first fragment held more than one byte of value 1
};

// Reads the fragments of a channel-1 body (the value of TLV 2, length bytes).
bool ParseChannelOne(const uint8_t* value, uint32_t length, Body* body) {
    // The body opens with a four-byte block header whose big-endian length is at offset 2. The
    // text fragments follow that block.
    if (length < 4)
        return false;
    uint32_t first = Be16(value + 2);
    // Written as length - 4, which cannot wrap after the test above.
    if (first > length - 4)
        return false;
    uint32_t ones = 0;
    for (uint32_t i = 0; i < first; ++i)
        ones += value[4 + i] == 1 ? 1 : 0;
    // Count and check the text fragments before allocating anything.
    uint32_t pos = 4 + first;
    uint32_t count = 0;
    uint64_t joined = 0;
    for (uint32_t at = pos; at < length;) {
        if (length - at < 4)
            return false;
        uint32_t n = Be16(value + at + 2);
        // The fragment's length counts its charset and subset words, so 4 is an empty text and
        // less than 4 is malformed. With both tests passed, the step of 4 + n never goes beyond
        // length.
        if (n < 4 || n > length - at - 4)
            return false;
        uint16_t charset = Be16(value + at + 4);
        // Charsets 0 and 3 are counted at two bytes a character because joining widens them: "Hi"
        // adds 4 to the sum, while two bytes in another charset add 2.
        joined += charset == 0 || charset == 3 ? 2ull * (n - 4) : n - 4;
        ++count;
        at += 4 + n;
    }
    if (joined > 0xFFFF)
        return false; // the notification's length field could not carry it
    body->manyOnes = ones > 1;
    // A later TLV 2 in the same SNAC replaces an earlier one, so the old text and its charset are
    // cleared here. With no fragments the body stays empty and still counts as well formed.
    body->text.Adopt(nullptr);
    body->length = 0;
    body->charset = 0;
    body->subset = 0;
    if (count == 0)
        return true;
    // A lone fragment keeps its own bytes and charset. Only text joined from several fragments has
    // to be brought to one form.
    if (count == 1) {
        uint32_t n = Be16(value + pos + 2) - 4;
        if (!body->text.Reset(n + 2))
            return false;
        std::memcpy(body->text.get(), value + pos + 8, n);
        body->length = n;
        body->charset = Be16(value + pos + 4);
        body->subset = Be16(value + pos + 6);
        return true;
    }
    if (!body->text.Reset(static_cast<uint32_t>(joined + 2)))
        return false;
    uint8_t* out = body->text.get();
    // This pass repeats no bounds checks, since the counting pass walked the same fragments. It
    // must use the same charset test as that pass, or the bytes written would no longer add up to
    // joined.
    for (uint32_t at = pos; at < length;) {
        uint32_t n = Be16(value + at + 2) - 4;
        uint16_t charset = Be16(value + at + 4);
        // Overwritten by each fragment, so the subset of the last one is reported.
        body->subset = Be16(value + at + 6);
        const uint8_t* text = value + at + 8;
        if (charset == 0 || charset == 3) {
            // A zero byte goes before each character, which makes it a big-endian 16-bit unit:
            // 0x41 becomes 00 41.
            for (uint32_t i = 0; i < n; ++i) {
                *out++ = 0;
                *out++ = text[i];
            }
        } else {
            std::memcpy(out, text, n);
            out += n;
        }
        at += 4 + n + 4;
    }
    body->length = static_cast<uint32_t>(joined);
    // Joined text is reported as charset 2 whatever its parts were. "Hi" in charset 0 followed by
    // four bytes in charset 2 gives eight bytes.
    body->charset = 2;
    return true;
}

Parse IncomingMessageSnac(OMCallRecord* call, SNACBuffer* b) {
    uint8_t cookie[8];
    uint16_t channel = 0;
    NickInfo sender;
    // A SNAC without these leading fields is logged here and answers Done, so the handler does not
    // log it a second time.
    if (!SNACGetBlock(b, 8, cookie) || !SNACGetWord(b, &channel) ||
        !GetSNACNickWithInfo(b, &sender)) {
        DebugMsg("HandleChannelMsgToClientSnac: empty channel message\n");
        return Parse::Done;
    }
    MemBlock tlv1;
    Body body;
    uint16_t flags = 0;
    bool seen = false;
    uint16_t type = 0, length = 0;
    const uint8_t* value = nullptr;
    // The TLVs may come in any order, and a later one of the same kind replaces the earlier.
    // Unknown types are passed over.
    for (;;) {
        TlvRead read = ReadTlv(b, &type, &length, &value);
        if (read == TlvRead::End)
            break;
        if (read == TlvRead::Malformed)
            return Parse::Malformed;
        if (type == 1) {
            // The sum is 32 bits wide, so a length of 0xFFFF asks for 65536 bytes and does not
            // wrap to 0.
            if (!tlv1.Reset(length + 1u))
                return Parse::Done;
            std::memcpy(tlv1.get(), value, length);
            seen = true;
        } else if (type == 4) {
            flags |= 1;
        } else if (type == 2 || type == 5) {
            seen = true;
            // Only TLV 2 on channel 1 is built of fragments. TLV 2 on another channel, and TLV 5
            // on any, is copied as it stands with charset and subset 0.
            if (channel == 1 && type == 2) {
                if (!ParseChannelOne(value, length, &body))
                    return Parse::Malformed;
            } else {
                if (!body.text.Reset(length + 2u))
                    return Parse::Done;
                std::memcpy(body.text.get(), value, length);
                body.length = length;
                body.charset = body.subset = 0;
                body.manyOnes = false;
            }
        }
    }
    // TLV 4 alone only sets a flag and is no message, so nothing is sent for it.
    if (!seen)
        return Parse::Done;
    IncomingMessage note{};
    note.cookie = cookie;
    note.channel = channel;
    note.charset = body.charset;
    note.subset = body.subset;
    // Bit 1 says that TLV 4 was present, bit 2 that the first block of a channel-1 body held more
    // than one byte of value 1.
    note.flags = static_cast<uint16_t>(flags | (body.manyOnes ? 2 : 0));
    note.sender = &sender;
    // The cast loses nothing: ParseChannelOne refuses more than 0xFFFF bytes, and a body copied
    // whole has a 16-bit length.
    note.textLength = static_cast<uint16_t>(body.length);
    note.text = body.text.get();
    note.tlv1 = tlv1.get();
    SetTaken(call, Notify(10, sizeof note, &note));
    return Parse::Done;
}

Parse MissedMessages(OMCallRecord* call, SNACBuffer* b) {
    MemBlock entries;
    uint32_t count = 0, capacity = 0;
    for (;;) {
        MissedEntry entry;
        // Each entry is read through a copy of the buffer, and b moves on only when the entry was
        // whole. A cut-off entry at the end stops the loop, and the whole entries before it are
        // still reported.
        SNACBuffer at = *b;
        if (!SNACGetWord(&at, &entry.channel) || !GetSNACNickWithInfo(&at, &entry.sender) ||
            !SNACGetWord(&at, &entry.count) || !SNACGetWord(&at, &entry.reason))
            break;
        *b = at;
        // The notification carries the count in 16 bits.
        if (count == 0xFFFF)
            break;
        if (count == capacity) {
            uint32_t grown = capacity == 0 ? 8 : capacity * 2;
            // The block is released before the reallocation so that it never has two owners. If
            // growing fails, the old block is taken back and the entries gathered so far are sent.
            // Capacity goes 8, 16, 32 and so on.
            uint8_t* old = entries.Release();
            void* bigger = RealMemRealloc(old, grown * sizeof(MissedEntry));
            if (bigger == nullptr) {
                entries.Adopt(old);
                break;
            }
            entries.Adopt(static_cast<uint8_t*>(bigger));
            capacity = grown;
        }
        DebugMsg("  %d Missed calls from: %s\n", static_cast<int>(entry.count),
                 entry.sender.nickname);
        // Entries are copied as raw bytes into raw memory, so MissedEntry has to stay a type that
        // can be copied that way.
        std::memcpy(entries.get() + count * sizeof(MissedEntry), &entry, sizeof entry);
        ++count;
    }
    if (count == 0)
        return Parse::Done;
    MissedNote note{static_cast<uint16_t>(count),
                    reinterpret_cast<const MissedEntry*>(entries.get())};
    SetTaken(call, Notify(7, sizeof note, &note));
    return Parse::Done;
}

Parse ClientError(OMCallRecord* call, SNACBuffer* b) {
    uint8_t cookie[8];
    char nickname[kNameSlot];
    uint16_t channel = 0, code = 0, length = 0, word = 0;
    if (!SNACGetBlock(b, 8, cookie) || !SNACGetWord(b, &channel) || !GetSNACNickname(b, nickname) ||
        !SNACGetWord(b, &code))
        return Parse::Malformed;
    const void* data = nullptr;
    // Only code 3 is followed by a length and data. For other codes the notification has length 0
    // and null data.
    if (code == 3) {
        if (!SNACGetWord(b, &length) || SNACBytesRemaining(b) < length)
            return Parse::Malformed;
        // Two bytes are read as a number into word, and the record points at that. Data of any
        // other length is passed as the raw bytes inside the SNAC, or as null when empty.
        if (length == 2) {
            SNACGetWord(b, &word);
            data = &word;
        } else {
            data = length != 0 ? b->memory + b->position : nullptr;
            SNACSkipBytes(b, length);
        }
    }
    ClientErrorRecord note{cookie, channel, nickname, code, length, data};
    SetTaken(call, Notify(8, sizeof note, &note));
    return Parse::Done;
}

Parse HostAck(OMCallRecord* call, SNACBuffer* b) {
    uint8_t cookie[8];
    char nickname[kNameSlot];
    uint16_t channel = 0;
    if (!SNACGetBlock(b, 8, cookie) || !SNACGetWord(b, &channel) || !GetSNACNickname(b, nickname))
        return Parse::Malformed;
    HostAckNote note{cookie, channel, nickname};
    SetTaken(call, Notify(9, sizeof note, &note));
    return Parse::Done;
}

} // namespace

const char* SnacErrorName(uint32_t code) {
    // Codes 0 and 24 upwards have no name. Testing for 1 first keeps code - 1 from wrapping.
    if (code >= 1 && code <= sizeof kErrorNames / sizeof kErrorNames[0])
        return kErrorNames[code - 1];
    return "unknown";
}

// Answers 0 on every path; whether the SNAC was taken is told through call->unhandled alone. That
// field is left as it came for another family, an unknown subtype or a malformed SNAC.
uint32_t IcbmSnacHandler(OMCallRecord* call, uint32_t, uint32_t size, void* data) {
    SNACBuffer b;
    uint16_t family = 0, subtype = 0;
    uint32_t requestId = 0;
    if (data == nullptr || !SNACOpen(&b, size, data) ||
        !SNACGetHeader(&b, &family, &subtype, nullptr, &requestId)) {
        DebugMsg("IcbmSnacHandler: malformed snac\n");
        return 0;
    }
    if (family != kFamilyMessage)
        return 0;
    Parse parse = Parse::Done;
    switch (subtype) {
    case 1: {
        uint16_t code = 0;
        if (!SNACGetWord(&b, &code)) {
            parse = Parse::Malformed;
            break;
        }
        const char* name = SnacErrorName(code);
        DebugMsg("msgmod HandleSnacErr: snac error: %d - %s", static_cast<int>(code), name);
        SnacErrorNote note{requestId, code, name};
        SetTaken(call, Notify(1, sizeof note, &note));
        break;
    }
    case 5: {
        uint16_t limit = 0;
        if (!SNACGetWord(&b, &limit)) {
            parse = Parse::Malformed;
            break;
        }
        // The limit is stored before the family is declared ready and before message 11 goes out,
        // so whoever acts on either finds it in place.
        SetChannelLimit(limit);
        uint16_t ready[3] = {kFamilyMessage, 1, 1};
        OMSendMessage(kKindConnection, 0, kConnFamilyReady, sizeof ready, ready);
        // This one goes to kIdMessage and not to kIdMessageEvents, which is why it does not use
        // Notify.
        SetTaken(call, OMSendMessage(kKindNotification, kIdMessage, 11, 0, nullptr));
        break;
    }
    case 7:
        parse = IncomingMessageSnac(call, &b);
        break;
    case 9: {
        WarnReplyNote note{requestId, 0, 0};
        if (!SNACGetWord(&b, &note.first) || !SNACGetWord(&b, &note.second)) {
            parse = Parse::Malformed;
            break;
        }
        SetTaken(call, Notify(6, sizeof note, &note));
        break;
    }
    case 10:
        parse = MissedMessages(call, &b);
        break;
    case 11:
        parse = ClientError(call, &b);
        break;
    case 12:
        parse = HostAck(call, &b);
        break;
    default:
        DebugMsg("IcbmSnacHandler: unknown snac type: %d\n", static_cast<int>(subtype));
        return 0;
    }
    if (parse == Parse::Malformed)
        DebugMsg("IcbmSnacHandler: malformed snac\n");
    return 0;
}

} // namespace msgmod

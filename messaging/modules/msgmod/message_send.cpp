/*
 * Builds outgoing family-4 SNACs from records that callers hand in. Each sender copies the record,
 * checks its pointers and nickname, takes a buffer large enough for the longest nickname and
 * writes the fields in wire order. The writes are chained, so the first that fails stops the rest
 * and SendSnac is not reached. Messages on channels other than 1 and 2 may take their text from
 * the channel table.
 */
#include "message_send.h"
#include "channel_table.h"
#include "nmx_numbers.h"
#include "snac_io.h"

#include <cstring>

namespace msgmod {

using namespace nmx;

namespace {

constexpr uint32_t kSendFailed = 3;

bool PutChannelOne(SNACBuffer* b, const SendMessageRequest& r, uint32_t length) {
    // Extra data travels as a second fragment tail: a zero word and then the bytes, which is where
    // the 2 comes from.
    uint32_t extra = r.extraLength != 0 ? 2u + r.extraLength : 0;
    // The 15 bytes are 7 for the first block, 4 for the fragment header and 4 for charset and
    // subset. A text of 5 bytes without extra data gives a TLV length of 20 and a fragment length
    // of 9.
    uint32_t tlvLength = length + 15 + extra;
    uint32_t fragmentLength = length + 4 + extra;
    // Tested before the casts below narrow both lengths to 16 bits. The text is at most 8192
    // bytes, so only long extra data can get here.
    if (tlvLength > 0xFFFF)
        return false;
    static const uint8_t kFeatures[] = {1, 1, 1};
    bool ok = SNACPutWord(b, 2) && SNACPutWord(b, static_cast<uint16_t>(tlvLength)) &&
              SNACPutByte(b, 5) && SNACPutByte(b, 1) && SNACPutWord(b, 3) &&
              SNACPutBlock(b, 3, kFeatures) && SNACPutByte(b, 1) && SNACPutByte(b, 1) &&
              SNACPutWord(b, static_cast<uint16_t>(fragmentLength)) && SNACPutWord(b, r.charset) &&
              SNACPutWord(b, r.subset) && SNACPutBlock(b, length, r.data);
    if (ok && r.extraLength != 0)
        ok = SNACPutWord(b, 0) && SNACPutBlock(b, r.extraLength, r.extra);
    return ok;
}

} // namespace

uint32_t SendMessageSnac(uint32_t size, const void* record) {
    SendMessageRequest r;
    if (!ReadRecord(size, record, &r))
        return kSendFailed;
    if (r.cookie == nullptr || !IsValidNickname(r.nickname))
        return kSendFailed;
    uint32_t length = r.messageLength < kMaxMessageBytes ? r.messageLength : kMaxMessageBytes;
    if ((length != 0 && r.data == nullptr) || (r.extraLength != 0 && r.extra == nullptr))
        return kSendFailed;
    const char* text = nullptr;
    // Channels 1 and 2 carry no text TLV. For the others the request's own text comes first, then
    // the one registered for the channel; an empty string counts as none. The registered text
    // still belongs to the table and is only borrowed until it is written below.
    if (r.channel != 1 && r.channel != 2) {
        text = r.text;
        if (text == nullptr || text[0] == 0) {
            ChannelEntry* entry = FindChannel(r.channel);
            text = entry != nullptr ? entry->text : nullptr;
        }
        if (text != nullptr && text[0] == 0)
            text = nullptr;
    }
    size_t textLength = text != nullptr ? std::strlen(text) : 0;
    // A TLV length has 16 bits.
    if (textLength > 0xFFFF)
        return kSendFailed;
    // Header, cookie, channel, nickname, TLVs 3 and 4 and the body with its framing.
    size_t capacity = kSnacHeaderSize + 8 + 2 + 1 + kNickMax + 8 + 4 + 7 + 4 + 4 + 2 +
                      r.extraLength + length + 4 + textLength + 16;
    MemBlock memory(static_cast<uint32_t>(capacity));
    if (!memory)
        return 0;
    SNACBuffer b;
    SNACOpen(&b, static_cast<uint32_t>(capacity), memory.get());
    bool ok = SNACPutHeader(&b, kFamilyMessage, 6, 0, r.requestId) &&
              SNACPutBlock(&b, 8, r.cookie) && SNACPutWord(&b, r.channel) &&
              PutSNACNickname(&b, r.nickname);
    // TLVs 3 and 4 are empty; their presence is the whole message. The receiving side turns TLV 4
    // into the same flag bit 1.
    if (ok && r.wantAck != 0)
        ok = PutTlv(&b, 3, 0, nullptr);
    if (ok && (r.flags & 1) != 0)
        ok = PutTlv(&b, 4, 0, nullptr);
    if (ok) {
        // Channel 1 wraps the text in fragments inside TLV 2. Other channels send the data
        // unframed in TLV 5, after TLV 1 when there is a text.
        if (r.channel == 1) {
            ok = PutChannelOne(&b, r, length);
        } else {
            if (r.channel != 2 && text != nullptr)
                ok = PutTlv(&b, 1, textLength, text);
            ok = ok && PutTlv(&b, 5, length, r.data);
        }
    }
    if (!ok)
        return kSendFailed;
    return SendSnac(kConnSend, b);
}

uint32_t SendWarningSnac(uint32_t size, const void* record) {
    WarnRequest r;
    if (!ReadRecord(size, record, &r))
        return 0;
    if (!IsValidNickname(r.nickname))
        return 0;
    // The nickname is checked above and bounded by kNickMax, so a fixed buffer is enough.
    uint8_t memory[kSnacHeaderSize + 2 + 1 + kNickMax];
    SNACBuffer b;
    SNACOpen(&b, sizeof memory, memory);
    if (!SNACPutHeader(&b, kFamilyMessage, 8, 0, r.requestId) || !SNACPutWord(&b, r.value) ||
        !PutSNACNickname(&b, r.nickname))
        return 0;
    return SendSnac(kConnSend, b);
}

uint32_t SendClientErrorSnac(uint32_t size, const void* record) {
    ClientErrorRecord r;
    if (!ReadRecord(size, record, &r))
        return 0;
    if (r.cookie == nullptr || !IsValidNickname(r.nickname))
        return 0;
    // Length and data are written for code 3 only, which is the form ClientError reads. For other
    // codes a length in the record merely makes the buffer larger.
    bool withData = r.code == 3;
    if (withData && r.length != 0 && r.data == nullptr)
        return 0;
    uint32_t capacity = kSnacHeaderSize + 8 + 2 + 1 + kNickMax + 2 + 2 + r.length;
    MemBlock memory(capacity);
    if (!memory)
        return 0;
    SNACBuffer b;
    SNACOpen(&b, capacity, memory.get());
    // This record has no request id of its own, unlike the other two, so the module numbers the
    // SNAC itself.
    bool ok = SNACPutHeader(&b, kFamilyMessage, 11, 0, NextRequestId()) &&
              SNACPutBlock(&b, 8, r.cookie) && SNACPutWord(&b, r.channel) &&
              PutSNACNickname(&b, r.nickname) && SNACPutWord(&b, r.code);
    if (ok && withData)
        ok = SNACPutWord(&b, r.length) && SNACPutBlock(&b, r.length, r.data);
    if (!ok)
        return 0;
    return SendSnac(kConnSend, b);
}

} // namespace msgmod

/*
 * Keeps one reference-counted entry per registered message channel and tells the server about
 * changes. Registering or changing a channel merges the masked fields into its entry, fills the
 * rest from the defaults and sends the result as a family 4 SNAC; the last unregistration removes
 * the entry and then informs the server. The list, the limit and the request id counter share one
 * static table, so InitChannels comes first, and SetChannelLimit must raise the limit from 0
 * before a channel can be registered.
 */
#include "channel_table.h"
#include "nmx_numbers.h"
#include "snac_io.h"

namespace msgmod {

using namespace nmx;

namespace {

struct Table {
    ListNode* list = nullptr;
    uint16_t limit = 0;
    uint32_t nextRequestId = 32768;
};

Table& TheTable() {
    static Table table;
    return table;
}

void Merge(ChannelParams& stored, const ChannelParams& given, uint32_t mask) {
    if (mask & kMaskFlags)
        stored.flags = given.flags;
    if (mask & kMaskMaxSize)
        stored.maxMessageSize = given.maxMessageSize;
    if (mask & kMaskInterval)
        stored.minInterval = given.minInterval;
    if (mask & kMaskSenderWarning)
        stored.maxSenderWarning = given.maxSenderWarning;
    if (mask & kMaskReceiverWarning)
        stored.maxReceiverWarning = given.maxReceiverWarning;
}

// Starts from the defaults and lays the entry's masked fields over them: with mask 2 and a
// maxMessageSize of 4000, the result has flags 3, size 4000, both warnings 999 and interval 0. A
// field outside the mask therefore goes back to its default on each call.
void MakeEffective(ChannelEntry* entry) {
    ChannelParams defaults = DefaultParams();
    defaults.channel = entry->params.channel;
    Merge(defaults, entry->params, entry->mask);
    entry->params = defaults;
}

// A null or empty text keeps the old one. The copy is made before the old text is freed, so a
// failed allocation leaves the entry as it was.
bool ReplaceText(ChannelEntry* entry, const char* text) {
    if (text == nullptr || text[0] == 0)
        return true;
    char* copy = o_strdup(text);
    if (copy == nullptr)
        return false;
    RealMemFree(entry->text);
    entry->text = copy;
    return true;
}

} // namespace

ChannelParams DefaultParams() {
    return ChannelParams{0, 3, 8000, 999, 999, 0};
}

bool InitChannels() {
    // The old list is dropped without being freed, so a table in use must go through FreeChannels
    // first.
    TheTable() = Table{};
    return List_Init(&TheTable().list) != 0;
}

void FreeChannels() {
    for (ListNode* node = TheTable().list; node != nullptr; node = node->next)
        RealMemFree(static_cast<ChannelEntry*>(node->item)->text);
    List_DestroyAllItems(&TheTable().list);
    TheTable() = Table{};
}

void SetChannelLimit(uint16_t limit) {
    TheTable().limit = limit;
}

ChannelEntry* FindChannel(uint16_t channel) {
    for (ListNode* node = TheTable().list; node != nullptr; node = node->next) {
        auto* entry = static_cast<ChannelEntry*>(node->item);
        if (entry->params.channel == channel)
            return entry;
    }
    return nullptr;
}

uint32_t NextRequestId() {
    return TheTable().nextRequestId++;
}

uint32_t SendChannelParams(const ChannelParams& params) {
    // Header and fields fill the buffer exactly, 10 + 16 = 26 bytes. The fields are put one by one
    // because SNAC numbers are big-endian and the record is not.
    uint8_t memory[kSnacHeaderSize + sizeof(ChannelParams)];
    SNACBuffer buffer;
    SNACOpen(&buffer, sizeof memory, memory);
    SNACPutHeader(&buffer, kFamilyMessage, 2, 0, NextRequestId());
    SNACPutWord(&buffer, params.channel);
    SNACPutLong(&buffer, params.flags);
    SNACPutWord(&buffer, params.maxMessageSize);
    SNACPutWord(&buffer, params.maxSenderWarning);
    SNACPutWord(&buffer, params.maxReceiverWarning);
    SNACPutLong(&buffer, params.minInterval);
    return SendSnac(kConnSend, buffer);
}

bool CheckChannelTable() {
    for (ListNode* node = TheTable().list; node != nullptr; node = node->next) {
        auto* entry = static_cast<ChannelEntry*>(node->item);
        if (entry->params.channel == 0 || entry->refCount == 0)
            return false;
        for (ListNode* other = node->next; other != nullptr; other = other->next)
            if (static_cast<ChannelEntry*>(other->item)->params.channel == entry->params.channel)
                return false;
    }
    return true;
}

// Answers 0 for a new channel, 1 for one already registered, 2 for unusable parameters, 3 at the
// limit and 4 when the entry or its text cannot be stored.
uint32_t RegisterChannel(const ChannelParams* params, uint32_t mask, const char* text) {
    if (params == nullptr || params->channel == 0)
        return 2;
    Table& t = TheTable();
    if (List_GetCount(&t.list) >= t.limit)
        return 3;
    uint32_t result = 1;
    ChannelEntry* entry = FindChannel(params->channel);
    if (entry != nullptr) {
        // The text is replaced before the count and parameters change, so answering 4 leaves the
        // existing registration untouched.
        if (!ReplaceText(entry, text))
            return 4;
        // Stopping at 65535 keeps the count from wrapping to 0, which no entry in the table may
        // have.
        if (entry->refCount < 0xFFFF)
            ++entry->refCount;
        Merge(entry->params, *params, mask);
        // Masks accumulate, so MakeEffective keeps the fields given earlier: mask 1 and then 2
        // gives 3.
        entry->mask = static_cast<uint16_t>(entry->mask | mask);
    } else {
        entry = static_cast<ChannelEntry*>(RealMemAlloc(sizeof(ChannelEntry)));
        if (entry == nullptr)
            return 4;
        if (!ReplaceText(entry, text) || !List_Add(&t.list, entry)) {
            RealMemFree(entry->text);
            RealMemFree(entry);
            return 4;
        }
        entry->refCount = 1;
        entry->params = *params;
        entry->mask = static_cast<uint16_t>(mask);
        result = 0;
    }
    MakeEffective(entry);
    SendChannelParams(entry->params);
    return result;
}

uint32_t UnregisterChannel(uint32_t channel) {
    auto ch = static_cast<uint16_t>(channel);
    ChannelEntry* entry = ch == 0 ? nullptr : FindChannel(ch);
    // Each registration needs its own unregistration: after two, the first call answers 0 and the
    // second removes the entry.
    if (entry == nullptr || --entry->refCount != 0)
        return 0;
    // The entry leaves the table before the request: the program may register the channel
    // again, or close the module, while the server is told.
    RealMemFree(entry->text);
    List_DestroyItem(&TheTable().list, entry);
    uint8_t memory[kSnacHeaderSize + 2];
    SNACBuffer buffer;
    SNACOpen(&buffer, sizeof memory, memory);
    SNACPutHeader(&buffer, kFamilyMessage, 3, 0, NextRequestId());
    SNACPutWord(&buffer, ch);
    SendSnac(kConnSend, buffer);
    return 1;
}

uint32_t SetChannelParams(const ChannelParams* params, uint32_t mask) {
    ChannelEntry* entry = params == nullptr ? nullptr : FindChannel(params->channel);
    if (entry == nullptr)
        return 0;
    Merge(entry->params, *params, mask);
    entry->mask = static_cast<uint16_t>(entry->mask | mask);
    MakeEffective(entry);
    SendChannelParams(entry->params);
    return 1;
}

ChannelParams* GetChannelParams(uint32_t channel) {
    ChannelEntry* entry = FindChannel(static_cast<uint16_t>(channel));
    if (entry == nullptr)
        return nullptr;
    MakeEffective(entry);
    // This points into the table's entry, so it is good only until the channel's last
    // unregistration or FreeChannels.
    return &entry->params;
}

} // namespace msgmod

// The exports turn an exception into an answer their function gives on failure; here that is 4.
extern "C" uint32_t ICBMChannel_Register(const nmx::ChannelParams* params, uint32_t mask,
                                         const char* text, uint32_t) {
    try {
        return msgmod::RegisterChannel(params, mask, text);
    } catch (...) {
        return 4;
    }
}

extern "C" uint32_t ICBMChannel_Unregister(uint32_t channel) {
    try {
        return msgmod::UnregisterChannel(channel);
    } catch (...) {
        return 0;
    }
}

// The first argument is ignored; the channel is taken from params.
extern "C" uint32_t ICBMChannel_SetParams(uint32_t, const nmx::ChannelParams* params,
                                          uint32_t mask) {
    try {
        return msgmod::SetChannelParams(params, mask);
    } catch (...) {
        return 0;
    }
}

extern "C" nmx::ChannelParams* ICBMChannel_GetParams(uint32_t channel) {
    try {
        return msgmod::GetChannelParams(channel);
    } catch (...) {
        return nullptr;
    }
}

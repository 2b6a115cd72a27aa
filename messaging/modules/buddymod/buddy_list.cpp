/*
 * Keeps the doubly linked buddy list in step with the server on one side and the program on the
 * other. Requests from the program mostly just set flags on entries (addPending, removed), and
 * ChangePass later turns these into family 3 SNACs. Presence SNACs set online together with
 * reportPending or infoPending, which SendReports turns into notifications and clears. The list
 * hangs from State().head, and a message to the program may change the list or close the module,
 * so head and entries are looked up again after one.
 */
#include "buddy_list.h"
#include "nmx_numbers.h"
#include "snac_io.h"

#include <cstring>

namespace buddymod {

using namespace nmx;

namespace {

uint32_t Notify(uint32_t message, uint32_t size, const void* data) {
    return OMSendMessage(kKindNotification, kIdBuddyList, message, size, data);
}

// Walks the links rather than the entries, so an empty list needs no case of its own: link then
// still points at head->first and prev stays null.
void Append(BuddyEntry* entry) {
    BuddyEntry** link = &State().head->first;
    BuddyEntry* prev = nullptr;
    while (*link != nullptr) {
        prev = *link;
        link = &(*link)->next;
    }
    entry->prev = prev;
    *link = entry;
}

// Asks the program whether this buddy may be shown; 0 means skip it. The program's handler
// may change the list or close the module during the request: callers pass a name of their
// own (never an entry's) and find their entry again by name afterwards.
uint32_t OfferToProgram(const char* nickname) {
    char name[kNameSlot];
    CopyText(name, nickname, kNickMax);
    // The size counts the terminator: a three-letter name is sent as 4 bytes.
    return OMSendMessage(kKindRequest, kProgramUsers, kUsersOffer,
                         static_cast<uint32_t>(std::strlen(name) + 1), name);
}

enum class PassResult { Nothing, Sent, Failed };

// Slots follow the 16-bit count, so slot 0 starts at byte 2 and, with 33-byte slots, slot 2 at 2 +
// 66 = 68.
void PutSlot(uint8_t* list, uint32_t index, const char* name) {
    CopyText(reinterpret_cast<char*>(list + 2 + kNameSlot * index), name, kNickMax);
}

void SetCount(uint8_t* list, uint16_t count) {
    std::memcpy(list, &count, 2);
}

// One change pass: removals (3/5) then additions (3/4). Each step stops filling at the first of
// a full SNAC and a full name list and changes only entries whose names went out.
PassResult ChangePass(uint32_t message) {
    MemBlock snac(kSnacBufferSize);
    MemBlock names(kSnacBufferSize);
    if (!snac || !names)
        return PassResult::Failed;
    // Read afresh on each pass, because the notification that ended the previous pass may have
    // closed the module.
    ListHead* head = State().head;
    if (head == nullptr)
        return PassResult::Failed;
    bool sent = false;

    SNACBuffer buffer;
    SNACOpen(&buffer, kSnacBufferSize, snac.get());
    SNACPutHeader(&buffer, kFamilyBuddy, 5, 0, 0);
    uint16_t count = 0;
    bool full = false;
    for (BuddyEntry* entry = head->first; entry != nullptr;) {
        // Taken before the body runs, since FreeEntry may release the entry.
        BuddyEntry* next = entry->next;
        if (entry->removed) {
            if (entry->addPending) {
                FreeEntry(entry); // never on the server: nothing to tell it
            } else if (!full) {
                // The count is tested before the nickname is written, so a name never enters the
                // SNAC without a slot in the list for the program. Once full is set the walk still
                // goes on, to free removed entries that were never sent.
                if (count < kPassNames && PutSNACNickname(&buffer, entry->info.nickname)) {
                    PutSlot(names.get(), count++, entry->info.nickname);
                    // serverCount counts the entries without addPending, and FreeEntry leaves it
                    // alone, so it is lowered here. Removing first also makes room: with a maximum
                    // of 100 and 100 on the server, one removal lets one addition out in the same
                    // pass.
                    --head->serverCount;
                    FreeEntry(entry);
                } else {
                    full = true; // stays removed for a later pass
                }
            }
        }
        entry = next;
    }
    // By now the sent entries are freed and serverCount is right, so a handler that comes back
    // into the module during these messages finds a consistent list.
    if (count != 0) {
        SendSnac(message, buffer);
        SetCount(names.get(), count);
        Notify(5, static_cast<uint32_t>(NameListSize(count)), names.get());
        sent = true;
        // The program may have closed the module during those requests.
        head = State().head;
        if (head == nullptr)
            return PassResult::Failed;
    }

    SNACOpen(&buffer, kSnacBufferSize, snac.get());
    SNACPutHeader(&buffer, kFamilyBuddy, 4, 0, 0);
    count = 0;
    for (BuddyEntry* entry = head->first; entry != nullptr; entry = entry->next) {
        if (!entry->addPending || entry->removed)
            continue;
        // PutSNACNickname comes last because it writes: a name must not go into the SNAC once the
        // maximum or the slot limit is reached. With a maximum of 100 and 98 on the server, two of
        // three pending names go out and the third keeps addPending.
        if (head->serverCount >= State().maxBuddies || count >= kPassNames ||
            !PutSNACNickname(&buffer, entry->info.nickname))
            break;
        PutSlot(names.get(), count++, entry->info.nickname);
        entry->addPending = 0;
        ++head->serverCount;
    }
    if (count != 0) {
        SendSnac(message, buffer);
        SetCount(names.get(), count);
        Notify(4, static_cast<uint32_t>(NameListSize(count)), names.get());
        sent = true;
    }
    return sent ? PassResult::Sent : PassResult::Nothing;
}

// Sends one report of the entries that pick accepts: a 16-bit count, then the 55-byte info of
// each, so three entries make 2 + 165 = 167 bytes. Nothing runs between the counting walk and the
// copying walk, so both accept the same entries and the block is filled exactly.
template <class Pick, class Clear> void Report(uint32_t message, Pick pick, Clear clear) {
    if (State().head == nullptr)
        return; // closed during an earlier report
    uint32_t n = 0;
    for (BuddyEntry* e = State().head->first; e != nullptr; e = e->next)
        n += pick(e) ? 1 : 0;
    // The count field has 16 bits; beyond 65535 entries nothing is sent and the flags stay set.
    if (n == 0 || n > 0xFFFF)
        return;
    MemBlock report(2 + 55 * n);
    if (!report)
        return; // flags stay set: a later report carries them
    uint16_t count = static_cast<uint16_t>(n);
    std::memcpy(report.get(), &count, 2);
    uint32_t i = 0;
    for (BuddyEntry* e = State().head->first; e != nullptr; e = e->next) {
        if (pick(e)) {
            std::memcpy(report.get() + 2 + 55 * i++, &e->info, 55);
            // Cleared before Notify, so a flag that the program's handler causes to be set during
            // the notification survives for a later report.
            clear(e);
        }
    }
    Notify(message, 2 + 55 * n, report.get());
}

// Name-list requests: the list must hold all its slots.
bool NameListWhole(uint32_t size, const void* data, uint16_t* count) {
    // The size test must come first, as the count itself takes two bytes of the data.
    if (data == nullptr || size < 2)
        return false;
    *count = NameListCount(data);
    return size >= NameListSize(*count);
}

// Returns how many entries were added or revived. A name given twice in one request makes one
// entry, because the second finds the first through FindEntry; invalid names are skipped.
uint32_t AddNames(uint32_t size, const void* data) {
    uint16_t n = 0;
    if (!NameListWhole(size, data, &n))
        return 0;
    uint32_t changed = 0;
    char name[kNameSlot];
    for (uint32_t i = 0; i < n; ++i) {
        ReadNameSlot(static_cast<const uint8_t*>(data), i, name);
        if (!IsValidNickname(name))
            continue;
        if (BuddyEntry* known = FindEntry(name)) {
            if (known->removed) {
                // The removal was not sent yet, so clearing the flag is enough and addPending
                // keeps its value. reportPending makes SendReports tell the program the buddy's
                // present state, arrived or departed according to online.
                known->removed = 0;
                known->infoPending = 0;
                known->reportPending = 1;
                ++changed;
            }
            continue;
        }
        auto* entry = static_cast<BuddyEntry*>(RealMemAlloc(sizeof(BuddyEntry)));
        if (entry == nullptr)
            continue;
        CopyText(entry->info.nickname, name, kNickMax);
        entry->addPending = 1;
        Append(entry);
        ++changed;
    }
    return changed;
}

// Only marks the entries; ChangePass frees them once the removal is sent, or at once if they were
// never added on the server. Names already marked are not counted again.
uint32_t RemoveNames(uint32_t size, const void* data) {
    uint16_t n = 0;
    if (!NameListWhole(size, data, &n))
        return 0;
    uint32_t marked = 0;
    char name[kNameSlot];
    for (uint32_t i = 0; i < n; ++i) {
        ReadNameSlot(static_cast<const uint8_t*>(data), i, name);
        BuddyEntry* entry = FindEntry(name);
        if (entry != nullptr && !entry->removed) {
            entry->removed = 1;
            ++marked;
        }
    }
    return marked;
}

// On entry the count field of data says how many slots the caller wants filled, and the size of
// the block may lower that. The answer is the full number of names, so it can exceed what was
// written: with five names and room for three, three slots are filled and 5 is returned.
uint32_t ListNames(uint32_t size, void* data) {
    long room = data == nullptr ? -1 : NameListCapacity(size);
    if (room < 0)
        return 0;
    uint16_t capacity = NameListCount(data);
    if (room < capacity)
        capacity = static_cast<uint16_t>(room);
    uint32_t total = 0;
    for (BuddyEntry* e = State().head->first; e != nullptr; e = e->next) {
        // Lists what the server holds, which includes removed entries whose removal has not gone
        // out yet.
        if (e->addPending)
            continue;
        if (total < capacity)
            PutSlot(static_cast<uint8_t*>(data), total, e->info.nickname);
        ++total;
    }
    return total > 0xFFFF ? 0xFFFF : total;
}

void ShowSnacError(uint16_t code) {
    if (code == 20)
        DebugBox("Received BUDDY_ERR_NO_MATCH.");
    else if (code == 21)
        DebugBox("Received BUDDY_ERR_LIST_OVERFLOW (rights query reported %u max buddies).",
                 static_cast<unsigned>(State().maxBuddies));
    else
        DebugBox("Received unknown SNAC error (#%u).", static_cast<unsigned>(code));
}

void ReadRights(SNACBuffer* buffer) {
    uint16_t type = 0, length = 0;
    const uint8_t* value = nullptr;
    while (ReadTlv(buffer, &type, &length, &value) == TlvRead::Ok) {
        if (type == 1 && length >= 2) {
            // The value is big-endian: bytes 00 C8 give 200. The copy in the profile is what Open
            // starts from next time, before the server has answered.
            State().maxBuddies = Be16(value);
            ProfSetLong(0, "Buddy", "MaxBuddies", State().maxBuddies);
        }
    }
}

// Arrivals (11) and departures (12). A record that cannot be read ends the message; records
// before it keep their effect but no report goes out.
bool ReadPresence(SNACBuffer* buffer, bool arrived) {
    NickInfo info;
    while (SNACBytesRemaining(buffer) != 0) {
        if (!GetSNACNickWithInfo(buffer, &info))
            return false;
        BuddyEntry* entry = FindEntry(info.nickname);
        if (entry == nullptr || entry->removed)
            continue;
        if (arrived) {
            // When the program refuses, the entry keeps its old info and flags, so no report comes
            // from this record.
            if (OfferToProgram(info.nickname) == 0)
                continue;
            // The program's handler may have removed, freed or replaced the entry.
            if (State().head == nullptr)
                return true;
            entry = FindEntry(info.nickname);
            if (entry == nullptr || entry->removed)
                continue;
            entry->info = info;
            // An arrival for a buddy already online counts as changed info, not as a second
            // arrival.
            if (entry->online) {
                entry->infoPending = 1;
            } else {
                entry->online = 1;
                entry->reportPending = 1;
            }
        } else {
            entry->info = info;
            // A departure record with one of these bits set leaves an online buddy online and
            // reports only changed info: 0x10 & 0x1C is not zero, while 0x02 & 0x1C is. Otherwise
            // the departure is reported, even for an entry already offline.
            if (entry->online && (info.head[kNickClassByte] & 0x1C) != 0) {
                entry->infoPending = 1;
            } else {
                entry->online = 0;
                entry->reportPending = 1;
            }
        }
    }
    return true;
}

} // namespace

BuddyEntry* FindEntry(const char* name) {
    if (State().head == nullptr)
        return nullptr;
    for (BuddyEntry* e = State().head->first; e != nullptr; e = e->next)
        if (IsSameNickname(e->info.nickname, name))
            return e;
    return nullptr;
}

// Does not touch serverCount: the caller must correct it if the entry was on the server. Without a
// prev the entry is the first one, so the head moves on to its successor.
void FreeEntry(BuddyEntry* entry) {
    if (entry->prev != nullptr)
        entry->prev->next = entry->next;
    else
        State().head->first = entry->next;
    if (entry->next != nullptr)
        entry->next->prev = entry->prev;
    RealMemFree(entry);
}

void FreeAllEntries() {
    while (State().head->first != nullptr)
        FreeEntry(State().head->first);
    State().head->serverCount = 0;
}

// Makes the list look as if the server knew none of it, so the next SyncWithServer sends the
// remaining names again as additions. It sets no report flag, so going offline here causes no
// departed reports.
void ResetList() {
    ListHead* head = State().head;
    if (head == nullptr)
        return;
    head->serverCount = 0;
    for (BuddyEntry* e = head->first; e != nullptr;) {
        BuddyEntry* next = e->next;
        if (e->removed) {
            FreeEntry(e);
        } else {
            e->online = 0;
            e->addPending = 1;
        }
        e = next;
    }
}

// Each pass that sends something clears addPending on entries or frees removed ones, so the work
// shrinks until a pass finds nothing to send. Names above the maximum stay pending and do not keep
// the loop going.
void SyncWithServer(uint32_t message) {
    while (ChangePass(message) == PassResult::Sent) {
    }
}

void SendReports() {
    Report(
        1, [](BuddyEntry* e) { return !e->removed && e->reportPending && e->online; },
        [](BuddyEntry* e) { e->reportPending = 0; });
    Report(
        2, [](BuddyEntry* e) { return !e->removed && e->reportPending && !e->online; },
        [](BuddyEntry* e) { e->reportPending = 0; });
    Report(
        3, [](BuddyEntry* e) { return !e->removed && e->infoPending; },
        [](BuddyEntry* e) { e->infoPending = 0; });
}

// Requests 1 and 2 change only the local list; the server hears of it with request 4, or when the
// buddy family becomes available. Unknown messages are also marked as handled and answer 0.
uint32_t BuddyRequest(OMCallRecord* call, uint32_t message, uint32_t size, void* data) {
    call->unhandled = 0;
    switch (message) {
    case 1:
    case 2: {
        uint32_t n = message == 1 ? AddNames(size, data) : RemoveNames(size, data);
        if (n != 0)
            SendReports();
        return n;
    }
    case 3:
        // While connected the entries must survive until their removal is sent, so they are only
        // marked; those still add pending are then freed without a SNAC. Offline there is nobody
        // to tell and the list is emptied directly.
        if (State().connected) {
            for (BuddyEntry* e = State().head->first; e != nullptr; e = e->next)
                e->removed = 1;
            SyncWithServer(kConnSend);
        } else {
            FreeAllEntries();
        }
        return 0;
    case 4:
        if (State().connected)
            SyncWithServer(kConnSend);
        return 0;
    case 5:
        return State().maxBuddies;
    case 6:
        return ListNames(size, data);
    default:
        return 0;
    }
}

// Clears unhandled only when the SNAC was read in full; an unknown subtype or a record that cannot
// be read leaves it as it was. The return value is 0 either way.
uint32_t BuddySnac(OMCallRecord* call, uint32_t, uint32_t size, void* data) {
    SNACBuffer buffer;
    uint16_t family = 0, subtype = 0;
    if (data == nullptr || !SNACOpen(&buffer, size, data) ||
        !SNACGetHeader(&buffer, &family, &subtype, nullptr, nullptr) || family != kFamilyBuddy)
        return 0;
    switch (subtype) {
    case 1: {
        uint16_t code = 0;
        if (!SNACGetWord(&buffer, &code))
            return 0;
        ShowSnacError(code);
        break;
    }
    case 3:
        ReadRights(&buffer);
        break;
    case 11:
    case 12:
        if (!ReadPresence(&buffer, subtype == 11))
            return 0;
        SendReports();
        break;
    default:
        return 0;
    }
    call->unhandled = 0;
    return 0;
}

uint32_t UsersNotification(OMCallRecord* call, uint32_t message, uint32_t, void*) {
    if (message != kUsersRecheck || State().head == nullptr)
        return 0;
    // The names are collected first: every offer may change the list under the walk.
    uint32_t n = 0;
    for (BuddyEntry* e = State().head->first; e != nullptr; e = e->next)
        n += e->online ? 1 : 0;
    // The extra byte keeps the size above zero when nobody is online.
    MemBlock names(kNameSlot * n + 1);
    if (!names)
        return 0;
    uint32_t i = 0;
    for (BuddyEntry* e = State().head->first; e != nullptr; e = e->next)
        if (e->online)
            CopyText(reinterpret_cast<char*>(names.get() + kNameSlot * i++), e->info.nickname,
                     kNickMax);
    for (i = 0; i < n; ++i) {
        const char* name = reinterpret_cast<const char*>(names.get() + kNameSlot * i);
        uint32_t shown = OfferToProgram(name);
        if (State().head == nullptr)
            return 0; // the program closed the module meanwhile
        if (shown != 0)
            continue;
        // Searched by name because the offer may have freed the entry. No report flag is set, as
        // the program has just refused this buddy; its next arrival counts as a new one.
        if (BuddyEntry* e = FindEntry(name))
            e->online = 0;
    }
    call->unhandled = 0;
    return 1;
}

// Checks the rules the module relies on: prev links mirror next links, nicknames are valid,
// serverCount equals the number of entries without addPending, and no two pending requests share
// an id. A closed module passes.
bool CheckBuddyState() {
    ListHead* head = State().head;
    if (head == nullptr)
        return true;
    uint32_t onServer = 0;
    BuddyEntry* prev = nullptr;
    for (BuddyEntry* e = head->first; e != nullptr; e = e->next) {
        if (e->prev != prev || !IsValidNickname(e->info.nickname))
            return false;
        onServer += e->addPending ? 0 : 1;
        prev = e;
    }
    if (onServer != head->serverCount)
        return false;
    PendingRequest* before = nullptr;
    for (PendingRequest* p = State().pending; p != nullptr; p = p->next) {
        if (p->prev != before)
            return false;
        for (PendingRequest* q = p->next; q != nullptr; q = q->next)
            if (q->requestId == p->requestId)
                return false;
        before = p;
    }
    return true;
}

} // namespace buddymod

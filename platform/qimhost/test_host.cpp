/*
 * Plays the program around a loaded module: it registers handlers for the message kinds a module
 * sends to, opens the module with a host context, and records what arrives. Calls from the module
 * run through the free handler functions to the current TestHost, which stores a copy and answers
 * from scripted values. In the other direction, the send methods pass events, SNACs and requests
 * through the same message system. In count-only mode SNACs and notifications are only tallied,
 * which spares the copying.
 */
#include "test_host.h"
#include "nmx_numbers.h"
#include "velocore.h"
#include "velocore_test.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

namespace qim {

using namespace nmx;

namespace {

// The handlers are plain functions and get no pointer to the host, so they find it here. This
// allows one TestHost at a time.
TestHost* g_host = nullptr;

const uint32_t kNotificationIds[] = {kIdBuddyList, kIdInvite,        kIdLookup,
                                     kIdMessage,   kIdMessageEvents, kIdLocate};

// The preference records' ids: account, appearance and pages.
const uint32_t kPreferenceIds[] = {259, 4, 265};

uint32_t ConnectionHandler(OMCallRecord* call, uint32_t message, uint32_t size, void* data) {
    // Clearing this marks the message as handled, which is a separate matter from the answer: a
    // handled message may still answer 0.
    call->unhandled = 0;
    return g_host != nullptr ? g_host->OnConnection(message, size, data) : 0;
}

uint32_t ProgramHandler(OMCallRecord* call, uint32_t message, uint32_t size, void* data) {
    call->unhandled = 0;
    return g_host != nullptr ? g_host->OnProgram(call->id, message, size, data) : 0;
}

uint32_t NotificationHandler(OMCallRecord* call, uint32_t message, uint32_t size, void* data) {
    call->unhandled = 0;
    return g_host != nullptr ? g_host->OnNotification(call->id, message, size, data) : 0;
}

uint16_t Be16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// The caller must have checked that the record is at least as large as T. Copying avoids reading a
// structure from a byte buffer that may not be aligned for it.
template <class T> T Decode(const std::vector<uint8_t>& record) {
    T value{};
    std::memcpy(&value, record.data(), sizeof value);
    return value;
}

} // namespace

TestHost::TestHost(bool countOnly) : countOnly_(countOnly) {
    // Resets the message system before the registrations below.
    VcTestReset();
    g_host = this;
    std::strcpy(info_.programName, "qim");
    std::strcpy(info_.programDir, "C:\\qim");
    info_.flags = 1;
    context_.program = GetModuleHandleA(nullptr);
    // The context points into this object, so the host must stay where it is while a module uses
    // it.
    context_.info = &info_;
    OMRegister(kKindConnection, 0, ConnectionHandler);
    OMRegister(kKindRequest, kProgramUsers, ProgramHandler);
    OMRegister(kKindRequest, kProgramSession, ProgramHandler);
    for (uint32_t id : kPreferenceIds)
        OMRegister(kKindRequest, id, ProgramHandler);
    for (uint32_t id : kNotificationIds)
        OMRegister(kKindNotification, id, NotificationHandler);
}

TestHost::~TestHost() {
    // The module closes while the handlers and g_host are still in place, so what it sends on
    // closing is still recorded.
    Unload();
    OMUnregister(kKindConnection, 0, ConnectionHandler);
    OMUnregister(kKindRequest, kProgramUsers, ProgramHandler);
    OMUnregister(kKindRequest, kProgramSession, ProgramHandler);
    for (uint32_t id : kPreferenceIds)
        OMUnregister(kKindRequest, id, ProgramHandler);
    for (uint32_t id : kNotificationIds)
        OMUnregister(kKindNotification, id, NotificationHandler);
    g_host = nullptr;
}

uint32_t TestHost::Load(const char* moduleName) {
    Unload();
    HMODULE module = LoadLibraryA(moduleName);
    if (module == nullptr)
        return 0;
    using OpenFn = uint32_t (*)(NmxHostContext*);
    auto open =
        reinterpret_cast<OpenFn>(reinterpret_cast<void*>(GetProcAddress(module, "NMXOpen")));
    auto close = reinterpret_cast<uint32_t (*)()>(
        reinterpret_cast<void*>(GetProcAddress(module, "NMXClose")));
    // Both entry points are required; with one missing, the library is released and nothing is
    // kept.
    if (open == nullptr || close == nullptr) {
        FreeLibrary(module);
        return 0;
    }
    module_ = module;
    uint32_t result = open(&context_);
    // A module that refused to open stays loaded, but Unload will free it without calling its
    // close function.
    close_ = result != 0 ? close : nullptr;
    return result;
}

uint32_t TestHost::Unload() {
    uint32_t result = 0;
    // Runs before the module closes, while its code is still loaded, so that windows using that
    // code can be destroyed. The close function in turn must return before the library is freed.
    // With nothing open the result is 0, and a repeated call does nothing.
    if (close_ != nullptr && beforeClose)
        beforeClose();
    if (close_ != nullptr)
        result = close_();
    close_ = nullptr;
    if (module_ != nullptr)
        FreeLibrary(static_cast<HMODULE>(module_));
    module_ = nullptr;
    return result;
}

void TestHost::ScriptUserAnswer(const std::string& nickname, uint32_t answer) {
    userAnswers_[nickname] = answer;
}

uint32_t TestHost::Request(uint32_t id, uint32_t message, uint32_t size, void* data) {
    return OMSendMessageByRef(kKindRequest, id, message, size, data);
}

uint32_t TestHost::Notify9(uint32_t message) {
    return OMSendMessage(kKindNotification, kProgramUsers, message, 0, nullptr);
}

uint32_t TestHost::NotifyPreferences(uint32_t message) {
    return OMSendMessage(kKindNotification, 265, message, 0, nullptr);
}

void TestHost::SetProgramName(const void* bytes, size_t size) {
    // Clears the whole field so that no tail of a longer earlier name remains. Input is cut to the
    // field's size; bytes that fill it entirely leave no terminator.
    std::memset(info_.programName, 0, sizeof info_.programName);
    std::memcpy(info_.programName, bytes, std::min(size, sizeof info_.programName));
}

void TestHost::SetProgramDir(const void* bytes, size_t size) {
    std::memset(info_.programDir, 0, sizeof info_.programDir);
    std::memcpy(info_.programDir, bytes, std::min(size, sizeof info_.programDir));
}

uint32_t TestHost::Event(uint32_t family, uint32_t event, const std::vector<uint8_t>& data) {
    return OMSendMessage(kKindFamilyEvent, family, event, static_cast<uint32_t>(data.size()),
                         data.empty() ? nullptr : data.data());
}

uint32_t TestHost::Connection(uint16_t state) {
    uint8_t bytes[2];
    // The state goes out in the machine's own byte order, unlike the numbers in a SNAC, which are
    // high byte first.
    std::memcpy(bytes, &state, 2);
    return Event(0, kEventConnection, {bytes[0], bytes[1]});
}

uint32_t TestHost::LoseRequest(uint32_t family, uint32_t requestId) {
    // Six bytes: the 16-bit value 4, then the request id at offset 2, both in the machine's byte
    // order.
    std::vector<uint8_t> data(6);
    uint16_t four = 4;
    std::memcpy(data.data(), &four, 2);
    std::memcpy(data.data() + 2, &requestId, 4);
    return Event(family, kEventRequestLost, data);
}

uint32_t TestHost::Inject(const std::vector<uint8_t>& snac) {
    // The family is read from the SNAC's own first two bytes, or is 0 if it is shorter. InjectTo
    // can send a SNAC to a family other than the one it names.
    return InjectTo(snac.size() >= 2 ? Be16(snac.data()) : 0, snac);
}

uint32_t TestHost::InjectTo(uint32_t family, const std::vector<uint8_t>& snac) {
    return OMSendMessage(kKindSnac, family, 0, static_cast<uint32_t>(snac.size()),
                         snac.empty() ? nullptr : snac.data());
}

uint32_t TestHost::LastUnhandled() const {
    return VcTestLastUnhandled();
}

// Empties the recorded lists and the debug record. The counters, the overruns and the scripted
// answers stay.
void TestHost::ClearRecords() {
    notifications.clear();
    snacs.clear();
    trackedIds.clear();
    connection.clear();
    programRequests.clear();
    VcTestClearDebug();
}

// Answers copies, which stay valid after ClearRecords.
std::vector<Notification> TestHost::NotificationsOf(uint32_t id, uint32_t message) const {
    std::vector<Notification> out;
    for (auto& n : notifications)
        if (n.id == id && n.message == message)
            out.push_back(n);
    return out;
}

std::vector<SentSnac> TestHost::SnacsOf(uint16_t family, uint16_t subtype) const {
    std::vector<SentSnac> out;
    for (auto& s : snacs)
        if (s.family == family && s.subtype == subtype)
            out.push_back(s);
    return out;
}

uint32_t TestHost::OnConnection(uint32_t message, uint32_t size, void* data) {
    auto* bytes = static_cast<uint8_t*>(data);
    if (message == kConnSend || message == kConnSendTracked) {
        if (countOnly_) {
            ++countedSnacs;
            countedBytes += size;
            return 1;
        }
        SentSnac s;
        s.message = message;
        if (bytes != nullptr)
            s.bytes.assign(bytes, bytes + size);
        // A SNAC too short for the 10-byte header is still recorded, with these fields at their
        // defaults. The id is joined from two halves: 00 01 00 02 gives 65538.
        if (size >= 10) {
            s.family = Be16(bytes);
            s.subtype = Be16(bytes + 2);
            s.requestId = uint32_t{Be16(bytes + 6)} << 16 | Be16(bytes + 8);
        }
        if (message == kConnSendTracked)
            trackedIds.push_back(s.requestId);
        // Stored before the callback, which can therefore already find it in snacs. The callback
        // receives the local copy, so it may clear or extend the list.
        snacs.push_back(s);
        if (duringSnac)
            duringSnac(s);
        return 1;
    }
    ConnectionMessage m;
    m.message = message;
    if (bytes != nullptr)
        m.data.assign(bytes, bytes + size);
    // The answer is written into the caller's buffer at offset 4, after the copy for the record
    // was taken; the record shows the query as sent. A family without a scripted state counts as
    // available.
    if (message == kConnQueryFamily && bytes != nullptr && size >= kFamilyQuerySize) {
        uint16_t family = 0;
        std::memcpy(&family, bytes, 2);
        auto it = familyState_.find(family);
        uint16_t state = it != familyState_.end() ? it->second : kFamilyAvailable;
        std::memcpy(bytes + 4, &state, 2);
    }
    connection.push_back(std::move(m));
    return 1;
}

uint32_t TestHost::OnProgram(uint32_t id, uint32_t message, uint32_t size, void* data) {
    auto* bytes = static_cast<const uint8_t*>(data);
    // Nothing is recorded in this mode, but offered users are still accepted.
    if (countOnly_)
        return id == kProgramUsers && message == kUsersOffer ? 1 : 0;
    ProgramRequest r{id, message, {}};
    if (bytes != nullptr)
        r.data.assign(bytes, bytes + size);
    programRequests.push_back(r);
    uint32_t answer = 0;
    if (id == kProgramUsers && message == kUsersOffer && bytes != nullptr && size != 0) {
        // The length is bounded by size, as the name may come without a terminator. A nickname
        // without a scripted answer is accepted with 1.
        std::string nick(reinterpret_cast<const char*>(bytes),
                         strnlen(reinterpret_cast<const char*>(bytes), size));
        auto it = userAnswers_.find(nick);
        answer = it != userAnswers_.end() ? it->second : 1;
    }
    if (message == 3 && (id == 259 || id == 4) && data != nullptr) {
        const auto& script = id == 259 ? accountRecord : appearanceRecord;
        // Copies no more than the caller's buffer holds. A shorter script leaves the rest of the
        // buffer as it was, and the answer is 1 either way.
        std::memcpy(data, script.data(), std::min<size_t>(size, script.size()));
        answer = 1;
    } else if (id == 265 && message == 2 && onAddPage) {
        answer = onAddPage(size, data);
    }
    // Called once the answer is settled, so the callback can act on the request but not change its
    // answer.
    if (duringProgramRequest)
        duringProgramRequest(r);
    return answer;
}

// Copies the memory a notification points to, since the pointer may be useless after the handler
// returns. A null pointer adds an empty entry, which keeps the positions in follow fixed for each
// kind of message.
void TestHost::Follow(Notification& note, const void* pointer, size_t length) {
    if (pointer == nullptr) {
        note.follow.emplace_back();
        return;
    }
    uint32_t room = 0;
    // When the block's room is known and too small, the copy is cut to it and counted: a length of
    // 12 with room for 8 adds one overrun and copies 8 bytes.
    if (VcTestBlockRoom(pointer, &room) && room < length) {
        ++overruns;
        length = room;
    }
    auto* bytes = static_cast<const uint8_t*>(pointer);
    note.follow.emplace_back(bytes, bytes + length);
}

void TestHost::FollowText(Notification& note, const char* text) {
    uint32_t room = 0;
    // The search for the terminator stays within the block, or within 65536 bytes when the block
    // is not known.
    size_t limit = text != nullptr && VcTestBlockRoom(text, &room) ? room : 0x10000;
    Follow(note, text, text == nullptr ? 0 : strnlen(text, limit));
}

uint32_t TestHost::OnNotification(uint32_t id, uint32_t message, uint32_t size, void* data) {
    if (countOnly_) {
        ++countedNotifications;
        return notificationAnswer_;
    }
    Notification note;
    note.id = id;
    note.message = message;
    auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes != nullptr)
        note.record.assign(bytes, bytes + size);
    const auto& r = note.record;
    if (id == kIdMessageEvents) {
        // Each branch checks the size before Decode. A shorter record is still stored, with
        // nothing in follow.
        if (message == 1 && r.size() >= sizeof(SnacErrorNote)) {
            FollowText(note, Decode<SnacErrorNote>(r).name);
        } else if (message == 7 && r.size() >= sizeof(MissedNote)) {
            auto m = Decode<MissedNote>(r);
            Follow(note, m.entries, size_t{m.count} * sizeof(MissedEntry));
        } else if (message == 8 && r.size() >= sizeof(ClientErrorRecord)) {
            auto m = Decode<ClientErrorRecord>(r);
            Follow(note, m.cookie, 8);
            FollowText(note, m.nickname);
            Follow(note, m.data, m.length);
        } else if (message == 9 && r.size() >= sizeof(HostAckNote)) {
            auto m = Decode<HostAckNote>(r);
            Follow(note, m.cookie, 8);
            FollowText(note, m.nickname);
        } else if (message == 10 && r.size() >= sizeof(IncomingMessage)) {
            auto m = Decode<IncomingMessage>(r);
            Follow(note, m.cookie, 8);
            Follow(note, m.sender, sizeof(NickInfo));
            // The text is followed by its terminator.
            Follow(note, m.text, m.textLength + 1u);
            if (!note.follow.back().empty())
                note.follow.back().pop_back();
            uint32_t room = 0;
            // No length is taken from the record here, so the block's whole room is copied, or
            // nothing when the block is not known.
            Follow(note, m.tlv1, m.tlv1 != nullptr && VcTestBlockRoom(m.tlv1, &room) ? room : 0);
        }
    } else if (id == kIdLocate && message == 1 && r.size() >= sizeof(UserInfoRecord)) {
        auto m = Decode<UserInfoRecord>(r);
        // One byte more than the data, as for the message text above, and then taken off again.
        Follow(note, m.data, m.data != nullptr ? m.dataLength + 1u : 0);
        if (!note.follow.back().empty())
            note.follow.back().pop_back();
    }
    notifications.push_back(std::move(note));
    return notificationAnswer_;
}

} // namespace qim

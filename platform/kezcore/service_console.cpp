/*
 * Runs a script line by line against the client: forms are opened and closed, and messages go to
 * tools and windows as the service or a user's drop would send them. RunConsoleScript hands each
 * line to RunLine, which picks a command by the first word, parses its arguments and only then
 * acts. Objects are found anew for each line from the form value and the object's name. False from
 * a line ends the script; what a tool or window answers to a message is only logged and does not
 * fail the line.
 */
#include "service_console.h"

#include "client_objects.h"
#include "core_log.h"
#include "kezcore.h"
#include "record_store.h"
#include "script_text.h"
#include "session_services.h"
#include "web_services.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kezcore {
namespace {

// Answers false so that a command can log and give up in one return statement, also behind ||
// after a call that failed.
bool Fail(const std::string& line, const char* why) {
    LogLine("CONSOLE", "failed: %s: %s", why, line.c_str());
    return false;
}

bool QuotedPart(const std::string& text, std::string* out) {
    // The size check keeps a lone quote from serving as both the opening and the closing one.
    if (text.size() < 2 || text.front() != '"' || text.back() != '"')
        return false;
    *out = text.substr(1, text.size() - 2);
    return true;
}

// Two quoted texts separated by one blank: "<first>" "<second>".
bool QuotedPair(const std::string& text, std::string* first, std::string* second) {
    // split is the closing quote of the first text, so both parts keep their own quotes: in "ab"
    // "c" it is 3, giving characters 0 to 3 and those from 5 on. The first such place counts, and
    // two blanks between the quotes do not match.
    const size_t split = text.find("\" \"");
    return split != std::string::npos && QuotedPart(text.substr(0, split + 1), first) &&
           QuotedPart(text.substr(split + 2), second);
}

// A window drop names a link, as a dropped address does.
constexpr int32_t kManualDropKind = 2;
constexpr size_t kManualDescriptionBytes = 128;
// 4 + 128 = 132: the description field keeps its full size however short the text is.
constexpr size_t kManualTargetOffset = 4 + kManualDescriptionBytes;

// The block of a window drop: the 32-bit drop object, the description in the 128 bytes that
// follow (cut there, and then without a terminator, as a careless sender would leave it), and
// from byte 132 the target with its terminator.
std::vector<uint8_t> ManualDropBlock(uint32_t object, const std::string& description,
                                     const std::string& target) {
    // The zero fill supplies the target's terminator and that of a description under 128 bytes. A
    // target of 10 characters makes a block of 132 + 10 + 1 = 143 bytes.
    std::vector<uint8_t> block(kManualTargetOffset + target.size() + 1, 0);
    std::memcpy(block.data(), &object, sizeof object);
    std::memcpy(block.data() + 4, description.data(),
                std::min(description.size(), kManualDescriptionBytes));
    std::memcpy(block.data() + kManualTargetOffset, target.data(), target.size());
    return block;
}

// The window a drop at the centre of the object's window lands on: the deepest visible child
// there, as under a pointer, else the object's window itself. Null when the object has none.
HWND DropWindow(uint32_t object) {
    HWND window = WindowOfObject(object);
    if (window == nullptr)
        return nullptr;
    RECT client = {};
    GetClientRect(window, &client);
    // A client rectangle starts at 0, 0, so half of right and bottom is the centre: 200 by 100
    // gives 100, 50.
    POINT point = {client.right / 2, client.bottom / 2};
    for (;;) {
        // Only direct children are looked at, hence the loop, one level a round. The window itself
        // comes back when no child is there, and null when the point is outside it; both end the
        // search.
        HWND child = ChildWindowFromPointEx(window, point, CWP_SKIPINVISIBLE);
        if (child == nullptr || child == window)
            return window;
        // The next round needs the point in the child's own coordinates: 100, 50 becomes 40, 10 in
        // a child whose client area starts at 60, 40.
        MapWindowPoints(window, child, &point, 1);
        window = child;
    }
}

// service\out\<sid>-<object>.bin in the client directory.
void SaveObjectData(uint32_t sid, const std::string& object, const void* data, uint32_t length) {
    const std::string service = std::string(ClientDirectory()) + "\\service";
    const std::string out = service + "\\out";
    // Both calls fail when the directory exists, which is no error here; a directory that is
    // really missing shows when the file cannot be created.
    CreateDirectoryA(service.c_str(), nullptr);
    CreateDirectoryA(out.c_str(), nullptr);
    const std::string path = out + "\\" + std::to_string(sid) + "-" + object + ".bin";
    // CREATE_ALWAYS replaces the answer an earlier line left under the same name.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    const bool saved = file != INVALID_HANDLE_VALUE &&
                       WriteFile(file, data, length, &written, nullptr) && written == length;
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (!saved)
        LogLine("CONSOLE", "failed: %s not written", path.c_str());
}

bool RunLine(const std::string& line) {
    std::string rest;
    // Index 0 exists because ScriptLines drops blank lines; RunLine must not be given one.
    const std::string verb = SplitWords(line, 1, &rest)[0];
    if (verb == "form") {
        std::string tail;
        const auto words = SplitWords(rest, 2, &tail);
        uint32_t id = 0;
        uint32_t sid = 0;
        // The template id is hexadecimal without a prefix in the script: 20 becomes 0x20, that is
        // 32. A third word lands in tail and is refused; without a sid, 0 is passed.
        if (words.empty() || !tail.empty() || !ParseNumber("0x" + words[0], &id) ||
            (words.size() == 2 && !ParseNumber(words[1], &sid)))
            return Fail(line, "form <template> [<sid>] expected");
        return OpenForm(id, sid) != 0 || Fail(line, "the form did not open");
    }
    if (verb == "atom") {
        std::string data;
        const auto words = SplitWords(rest, 4, &data);
        uint32_t set = 0;
        uint32_t number = 0;
        uint32_t sid = 0;
        std::vector<uint8_t> bytes;
        if (words.size() != 4 || !ParseNumber(words[0], &set) || !ParseNumber(words[1], &number) ||
            !ParseNumber(words[2], &sid) || !ParseData(data, &bytes))
            return Fail(line, "atom <set> <atom> <sid> <object|0> [data] expected");
        uint32_t object = 0;
        // The word 0 means no object, so the lookup and its failure are skipped and RunAtom gets
        // 0.
        if (words[3] != "0") {
            object = ObjectOfForm(FormOfValue(sid), words[3]);
            if (object == 0)
                return Fail(line, "no such object");
        }
        int32_t status = 0;
        const intptr_t result = RunAtom(static_cast<int>(set), static_cast<int>(number),
                                        bytes.data(), bytes.size(), sid, object, &status);
        LogLine("ATOM", "%u/%u status %d result %llx", set, number, status,
                static_cast<unsigned long long>(result));
        return true;
    }
    if (verb == "notify") {
        const auto words = SplitWords(rest, 1 + kMaxToolArgs, nullptr);
        uint32_t message = 0;
        if (words.empty() || !ParseNumber(words[0], &message))
            return Fail(line, "notify <msg> [args] expected");
        std::vector<intptr_t> args;
        for (size_t i = 1; i < words.size(); ++i) {
            uint32_t value = 0;
            if (!ParseNumber(words[i], &value))
                return Fail(line, "numeric arguments expected");
            args.push_back(value);
        }
        int32_t status = 0;
        SendToolMessageV(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, static_cast<int>(message), &status,
                         static_cast<int>(args.size()), args.data());
        return true;
    }
    if (verb == "object") {
        std::string data;
        const auto words = SplitWords(rest, 3, &data);
        uint32_t sid = 0;
        uint32_t message = 0;
        std::vector<uint8_t> bytes;
        if (words.size() != 3 || !ParseNumber(words[0], &sid) || !ParseNumber(words[2], &message) ||
            !ParseData(data, &bytes))
            return Fail(line, "object <sid> <object> <msg> [data] expected");
        ToolObjectRecord* record = ObjectRecord(ObjectOfForm(FormOfValue(sid), words[1]));
        if (record == nullptr)
            return Fail(line, "no such object");
        // Lent for the message only: the pointer goes into bytes, which is gone when this command
        // returns.
        record->data = bytes.empty() ? nullptr : bytes.data();
        record->dataLength = static_cast<uint32_t>(bytes.size());
        record->resultCode = 0; // the code is this message's answer
        const intptr_t arg = reinterpret_cast<intptr_t>(record);
        int32_t status = 0;
        SendToolMessageV(TOOL_KIND_OBJECT, TOOL_ID_BROADCAST, static_cast<int>(message), &status, 1,
                         &arg);
        // The bytes are the script's: the record must not keep them. Data the tool put there
        // in their place is its answer, kept in a file for the script's caller.
        int32_t code = 0;
        uint32_t length = 0;
        // Looked up again instead of reusing record, because handling the message may have closed
        // the form or removed the object. Code and length then stay 0 in the log.
        if (ToolObjectRecord* still = ObjectRecord(ObjectOfForm(FormOfValue(sid), words[1]));
            still != nullptr) {
            code = still->resultCode;
            // An unchanged pointer means the tool put no data of its own there, so the loan is
            // taken back and length stays 0.
            if (still->data == bytes.data()) {
                still->data = nullptr;
                still->dataLength = 0;
            } else if (still->data != nullptr) {
                length = still->dataLength;
                SaveObjectData(sid, words[1], still->data, length);
            }
        }
        LogLine("OBJECT", "%u status %d code %d length %u", message, status, code, length);
        return true;
    }
    if (verb == "close") {
        uint32_t sid = 0;
        std::string tail;
        const auto words = SplitWords(rest, 1, &tail);
        if (words.size() != 1 || !tail.empty() || !ParseNumber(words[0], &sid))
            return Fail(line, "close <sid> expected");
        return CloseFormOfValue(sid) || Fail(line, "no such form");
    }
    if (verb == "record") {
        std::string data;
        const auto words = SplitWords(rest, 1, &data);
        uint32_t id = 0;
        std::vector<uint8_t> bytes;
        // ParseData accepts empty text, so a missing data part is checked apart; an explicit ""
        // passes with zero bytes. The cast to 16 bits below loses nothing, as ParseData refuses
        // more than 0xFFFF bytes.
        if (words.size() != 1 || !ParseNumber(words[0], &id) || !ParseData(data, &bytes) ||
            data.empty())
            return Fail(line, "record <id> <data> expected");
        return IDB_Put(1, id, bytes.data(), static_cast<uint16_t>(bytes.size()), 0, 0) != 0 ||
               Fail(line, "the record was not stored");
    }
    if (verb == "drop") {
        std::string texts;
        const auto words = SplitWords(rest, 3, &texts);
        uint32_t sid = 0;
        int32_t kind = 0;
        std::string address;
        std::string description;
        if (words.size() != 3 || !ParseNumber(words[0], &sid) || !ParseSigned(words[2], &kind) ||
            !QuotedPair(texts, &address, &description))
            return Fail(line,
                        "drop <sid> <object> <kind> \"<address>\" \"<description>\" expected");
        HWND window = DropWindow(ObjectOfForm(FormOfValue(sid), words[1]));
        if (window == nullptr)
            return Fail(line, "no such object");
        const UINT drop = RegisterWindowMessageA("_Kez_MUI_DROP");
        const uint32_t handle = NewDropObject(kind, address, description);
        // Phase 2 follows with the same handle only when the window answered phase 0 with
        // something other than 0. A refusal is logged and the script goes on.
        const LRESULT accepted = SendMessageA(window, drop, 0, handle);
        if (accepted != 0)
            SendMessageA(window, drop, 2, handle);
        LogLine("DROP", "%s accepted %lld", words[1].c_str(), static_cast<long long>(accepted));
        return true;
    }
    if (verb == "mandrop") {
        std::string texts;
        const auto words = SplitWords(rest, 3, &texts);
        uint32_t sid = 0;
        uint32_t phase = 0;
        std::string description;
        std::string target;
        if (words.size() != 3 || !ParseNumber(words[0], &sid) || !ParseNumber(words[2], &phase) ||
            phase > 0xFFFF || !QuotedPair(texts, &description, &target))
            return Fail(line, "mandrop <sid> <object> <phase> \"<description>\" \"<target>\" "
                              "expected");
        HWND window = DropWindow(ObjectOfForm(FormOfValue(sid), words[1]));
        if (window == nullptr)
            return Fail(line, "no such object");
        // The texts come in the other order than for drop: description first, then the target,
        // which NewDropObject takes in the place of the address. The block is a local buffer, so
        // the receiver can read it only until SendMessageA returns.
        std::vector<uint8_t> block = ManualDropBlock(
            NewDropObject(kManualDropKind, target, description), description, target);
        const LRESULT result = SendMessageA(window, RegisterWindowMessageA("_Kez_ManWD"), phase,
                                            reinterpret_cast<LPARAM>(block.data()));
        LogLine("MANDROP", "%s phase %u result %lld", words[1].c_str(), phase,
                static_cast<long long>(result));
        return true;
    }
    if (verb == "file") {
        if (rest.empty())
            return Fail(line, "file <path> expected");
        uint16_t type = 0;
        // The whole remainder is the path, blanks included; quotes would become part of it.
        // NewFileObject fills in type, which goes along as the second argument.
        const uint32_t file = NewFileObject(rest, &type);
        int32_t status = 0;
        const intptr_t args[2] = {static_cast<intptr_t>(file), type};
        const intptr_t result =
            SendToolMessageV(TOOL_KIND_FILE, TOOL_ID_FILE, TOOL_FILE_OPEN, &status, 2, args);
        LogLine("FILE", "%s type %u result %lld", rest.c_str(), type,
                static_cast<long long>(result));
        return true;
    }
    if (verb == "packet") {
        std::string data;
        const auto words = SplitWords(rest, 1, &data);
        std::vector<uint8_t> bytes;
        if (words.size() != 1 || words[0].size() != 2 || !ParseData(data, &bytes))
            return Fail(line, "packet <token> [data] expected");
        // The first character is the high byte: AT gives 0x41 and 0x54, so 0x4154. The casts to
        // uint8_t keep a character above 0x7F from being sign-extended.
        const int token =
            (static_cast<uint8_t>(words[0][0]) << 8) | static_cast<uint8_t>(words[0][1]);
        int32_t status = 0;
        const intptr_t args[2] = {reinterpret_cast<intptr_t>(bytes.data()),
                                  static_cast<intptr_t>(bytes.size())};
        SendToolMessageV(TOOL_KIND_PACKET, TOOL_ID_BROADCAST, token, &status, 2, args);
        LogLine("INPACKET", "%s status %d", words[0].c_str(), status);
        return true;
    }
    if (verb == "session") {
        // Compared with the whole remainder, so a trailing blank or a further word fails the line.
        if (rest == "registered")
            SetScreenNameKind(ScreenNameKind::Registered);
        else if (rest == "guest")
            SetScreenNameKind(ScreenNameKind::Guest);
        else if (rest == "new")
            SetScreenNameKind(ScreenNameKind::NewUser);
        else
            return Fail(line, "session registered|guest|new expected");
        return true;
    }
    return Fail(line, "unknown command");
}

} // namespace

bool RunConsoleScript(const std::string& script) {
    // What earlier lines did stays done when a later one fails. The closing log line comes only
    // after the last line succeeded, and also for a script without commands.
    for (const std::string& line : ScriptLines(script)) {
        if (!RunLine(line))
            return false;
    }
    LogLine("CONSOLE", "done");
    return true;
}

} // namespace kezcore

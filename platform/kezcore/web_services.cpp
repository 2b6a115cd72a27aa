/*
 * Keeps document file types, file objects and the latest drop in one process-wide WebState, and
 * answers router messages about them, about addresses and about named texts in database records.
 * NewFileObject and NewDropObject put objects in and hand out handles, which FileTypeService and
 * AddressService later look up. Some answers are pointers into WebState, so changing how its
 * strings are stored or replaced changes how long callers may use them. As elsewhere, a handler
 * sets status to 1 only for message numbers it knows.
 */
#include "web_services.h"

#include "client_objects.h"
#include "core_log.h"
#include "kezcore.h"
#include "tool_router.h"

#include <cstring>
#include <map>
#include <vector>

namespace kezcore {
namespace {

constexpr char kHomeNull[] = "x-$home$://null";
constexpr uint32_t kWebTemplate = 0x201261;
constexpr uint32_t kAddressProperty = 305;

// The extension is kept as given. NewFileObject looks up the text after the dot, so "txt" matches
// a.txt while ".txt" would not.
struct FileType {
    std::string extension;
    std::string description;
};
struct Drop {
    int32_t kind = 0;
    std::string address;
    std::string description;
};

// Ids and handles of 0 mean none: nextType starts at 1, and drop is 0 until the first drop. Only
// the latest drop is kept.
struct WebState {
    std::map<uint16_t, FileType> types;
    uint16_t nextType = 1;
    std::map<uint32_t, std::string> files; // file objects
    uint32_t drop = 0;
    Drop dropped;
    std::string recordText;
    std::string home;
};

WebState& Web() {
    static WebState* state = new WebState; // lives until the process ends
    return *state;
}

// The sizes are compared first, so "htm" does not match "html".
bool SameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && _strnicmp(a.c_str(), b.c_str(), a.size()) == 0;
}

uint16_t TypeOf(const char* extension) {
    if (extension == nullptr)
        return 0;
    // The map is walked in rising id order, so the lowest id wins when two types share an
    // extension.
    for (const auto& [id, type] : Web().types) {
        if (SameText(type.extension, extension))
            return id;
    }
    return 0;
}

intptr_t FileTypeService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    WebState& web = Web();
    switch (message & 0xFFFF) {
    case 66: {
        *status = 1;
        const auto* extension = reinterpret_cast<const char*>(args[1]);
        const auto* description = reinterpret_cast<const char*>(args[2]);
        if (extension == nullptr || extension[0] == 0)
            return 0;
        uint16_t id = web.nextType++;
        // After id 65535 the counter wraps to 0, which is skipped because it means no type.
        if (web.nextType == 0)
            web.nextType = 1;
        web.types[id] = {extension, description != nullptr ? description : ""};
        LogLine("FILETYPE", "add %u %s", id, extension);
        return id;
    }
    case 67:
        *status = 1;
        LogLine("FILETYPE", "remove %u", static_cast<unsigned>(args[0] & 0xFFFF));
        // Answers 0 when no type has this id.
        return web.types.erase(static_cast<uint16_t>(args[0])) != 0;
    case 69:
        *status = 1;
        return TypeOf(reinterpret_cast<const char*>(args[0]));
    case 4: {
        *status = 1;
        // The pointer leads into the map entry, which std::map does not move when other files are
        // added.
        auto found = web.files.find(static_cast<uint32_t>(args[0]));
        return found != web.files.end() ? reinterpret_cast<intptr_t>(found->second.c_str()) : 0;
    }
    default:
        return 0;
    }
}

// The value after "name=" among the record's NUL-separated texts.
intptr_t RecordTextService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    if ((message & 0xFFFF) != 20)
        return 0;
    *status = 1;
    const auto* name = reinterpret_cast<const char*>(args[1]);
    if (name == nullptr)
        return 0;
    char data[0x10000];
    // The 16-bit length can state at most 65535 bytes of room; after the call it is used as the
    // record's byte count.
    uint16_t length = 0xFFFF;
    if (IDB_Get(1, static_cast<uint32_t>(args[0]), data, &length, "wkezrec") == nullptr)
        return 0;
    // Built with an explicit length so that the NUL separators stay in the string.
    const std::string bytes(data, length);
    const std::string lead = std::string(name) + "=";
    size_t at = 0;
    while (at < bytes.size()) {
        size_t end = bytes.find('\0', at);
        if (end == std::string::npos)
            end = bytes.size();
        // The name must stand at the start of a text and match in case. With the texts "a=1" and
        // "b=2" and the name "b", the first fails, at moves from 0 to 4, and the value is the one
        // byte at 6, "2". The first match wins.
        if (bytes.compare(at, lead.size(), lead) == 0 && end - at >= lead.size()) {
            // Kept in WebState because the caller receives a bare pointer; the next match replaces
            // it.
            Web().recordText = bytes.substr(at + lead.size(), end - at - lead.size());
            return reinterpret_cast<intptr_t>(Web().recordText.c_str());
        }
        at = end + 1;
    }
    return 0;
}

std::string Profile(const char* key, const char* defaultText) {
    // Zero-filled, so the result is an empty string if the call writes nothing.
    char text[1024] = {};
    KezGetPrivateProfileString("wkez", key, defaultText, text, sizeof text, nullptr);
    return text;
}

bool Blocked(const char* address) {
    const char* colon = std::strchr(address, ':');
    // The scheme is what precedes the first colon; an address with no colon, or starting with one,
    // is not blocked.
    if (colon == nullptr || colon == address)
        return false;
    const std::string scheme(address, static_cast<size_t>(colon - address));
    const std::string list = Profile("BlockedSchemes", "");
    size_t at = 0;
    while (at <= list.size()) {
        size_t end = list.find_first_of(" ,;", at);
        if (end == std::string::npos)
            end = list.size();
        // Whole entries are compared, ignoring case. In "ftp; file" the semicolon and space leave
        // an empty entry between them, which end > at skips, and "file" then matches FILE:x.
        if (end > at && SameText(list.substr(at, end - at), scheme))
            return true;
        at = end + 1;
    }
    return false;
}

bool LocalFile(const char* text) {
    return (std::strlen(text) > 2 && text[1] == ':') || text[0] == '\\' ? KezFileExists(text) != 0
                                                                        : false;
}

intptr_t AddressService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    WebState& web = Web();
    switch (message & 0xFFFF) {
    case 2:
        *status = 1;
        // An older handle fails here because each new drop replaces the last. The zero test keeps
        // handle 0 from matching before the first drop.
        if (static_cast<uint32_t>(args[0]) != web.drop || web.drop == 0)
            return 0;
        return reinterpret_cast<intptr_t>(CopyTagText(web.dropped.address.c_str(), "url", 1));
    case 29:
        *status = 1;
        if (static_cast<uint32_t>(args[0]) != web.drop || web.drop == 0)
            return 0;
        return reinterpret_cast<intptr_t>(CopyTagText(web.dropped.description.c_str(), "url", 1));
    case 6:
        *status = 1;
        return static_cast<uint32_t>(args[0]) == web.drop && web.drop != 0 ? web.dropped.kind : 0;
    case 36: {
        *status = 1;
        const auto* address = reinterpret_cast<const char*>(args[0]);
        return address != nullptr && Blocked(address) ? 1 : 0;
    }
    case 37: {
        *status = 1;
        const auto* text = reinterpret_cast<const char*>(args[0]);
        auto* out = reinterpret_cast<intptr_t*>(args[1]);
        if (text == nullptr)
            return 0;
        // With out given, the address is only resolved and nothing is opened. The home address
        // lives in WebState until it is next resolved; other text is handed back as the caller's
        // own pointer.
        if (out != nullptr) {
            if (std::strcmp(text, kHomeNull) == 0) {
                web.home = Profile("HomePage", "x-$home$://home");
                *out = reinterpret_cast<intptr_t>(web.home.c_str());
            } else {
                *out = reinterpret_cast<intptr_t>(text);
            }
            return 1;
        }
        // A copy, so the form below gets the original address even if a handler changes the
        // caller's buffer.
        const std::string address = text;
        if (LocalFile(address.c_str())) {
            // Send reports through taken whether a handler accepted the file; while it stays 0 the
            // address goes on to the form.
            int32_t taken = 0;
            intptr_t fileArgs[kMaxToolArgs] = {reinterpret_cast<intptr_t>(address.c_str())};
            Router().Send(TOOL_KIND_FILE, TOOL_ID_FILE, TOOL_FILE_DROPPED, &taken, fileArgs);
            if (taken != 0)
                return 1;
        }
        return OpenFormWith(kWebTemplate, 0, {{kAddressProperty, address}}) != 0;
    }
    default:
        return 0;
    }
}

} // namespace

void RegisterWebServices() {
    Router().Register(TOOL_KIND_MESSAGE, 8, FileTypeService, nullptr, 0, false);
    Router().Register(TOOL_KIND_MESSAGE, 9, RecordTextService, nullptr, 0, false);
    Router().Register(TOOL_KIND_MESSAGE, 24, AddressService, nullptr, 0, false);
}

void UnregisterWebServices() {
    Router().Unregister(TOOL_KIND_MESSAGE, 8, FileTypeService);
    Router().Unregister(TOOL_KIND_MESSAGE, 9, RecordTextService);
    Router().Unregister(TOOL_KIND_MESSAGE, 24, AddressService);
}

// Replaces the previous drop, whose handle then answers 0 in AddressService.
uint32_t NewDropObject(int32_t kind, const std::string& address, const std::string& description) {
    WebState& web = Web();
    web.drop = NewObjectHandle();
    web.dropped = {kind, address, description};
    return web.drop;
}

// The type is looked up once, now; types added later do not change it. type must not be null.
uint32_t NewFileObject(const std::string& path, uint16_t* type) {
    const uint32_t handle = NewObjectHandle();
    Web().files[handle] = path;
    const size_t dot = path.find_last_of('.');
    *type = dot != std::string::npos ? TypeOf(path.c_str() + dot + 1) : 0;
    return handle;
}

} // namespace kezcore

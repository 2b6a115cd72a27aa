// Downloads the engine does not show (helper applications and the client's own media files),
// the download directory, the user agent, load errors, and the status message and title of a
// view.
#include "web_tool.h"

#include "tool_boxes.h"
#include "tool_calls.h"
#include "web_text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kezweb {
namespace {

// Buffers handed to ReadApp and the FindViewer functions must hold at least this many bytes; the
// profile read is given this size, not the real one.
constexpr size_t kAppSize = 256;
constexpr size_t kExtSize = 128;
constexpr long kMaxViewerBlock = 32000;
constexpr uint32_t kDownloadRecord = 0x1402000E;
constexpr size_t kMaxShownAddress = 127;

// The quoted file argument may not hold what would end the quotes or the line.
bool QuotableArgument(const char* path) {
    for (const char* at = path; *at != 0; ++at) {
        if (*at == '"' || static_cast<unsigned char>(*at) < 0x20)
            return false;
    }
    return path[0] != 0;
}

// Starts the helper's command with the file as one quoted argument; false when it did not
// start.
bool StartHelper(const char* command, const char* path) {
    if (!QuotableArgument(path))
        return false;
    // The 4 covers the blank, two quotes and the terminator: view.exe with a.htm needs 8 + 5 + 4 =
    // 17 bytes.
    const size_t size = std::strlen(command) + std::strlen(path) + 4;
    auto* line = static_cast<char*>(TagAlloc("wwwcmd", size, 1));
    if (line == nullptr)
        return false;
    std::snprintf(line, size, "%s \"%s\"", command, path);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process = {};
    const BOOL started = CreateProcessA(nullptr, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                        &startup, &process);
    TagFree("wwwcmd", line);
    if (!started)
        return false;
    // Closing the handles does not end the helper; it just gives up the client's hold on it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

// Returns the buffer itself when the section has an App entry, and null when the entry or the
// viewers file is missing or empty.
char* ReadApp(char* buffer, const char* section) {
    const char* ini = Web().viewersIni;
    if (ini[0] == 0)
        return nullptr;
    buffer[0] = 0;
    KezGetPrivateProfileString(section, "App", "", buffer, static_cast<int>(kAppSize), ini);
    return buffer[0] != 0 ? buffer : nullptr;
}

// Takes each key name under Viewers as a section name and stops at the first whose Ext list holds
// the path's extension. If that section has no App, the answer is null and later sections are not
// tried.
char* FindViewerByExtension(char* buffer, const char* path) {
    const char* extension = FileExtension(path);
    const char* ini = Web().viewersIni;
    if (extension == nullptr || ini[0] == 0)
        return nullptr;
    const long fileSize = KezGetFileSize(ini);
    if (fileSize < 0)
        return nullptr;
    // Half the file's size, kept between 2 and 32000, bounds the key list: 3000 bytes give 1500,
    // an empty file gives 2, just enough for the two zeros written below.
    const long blockSize = std::max(2L, std::min(fileSize / 2, kMaxViewerBlock));
    auto* keys = static_cast<char*>(TagAlloc("wwwtpl", static_cast<size_t>(blockSize), 1));
    if (keys == nullptr)
        return nullptr;
    KezGetPrivateProfileString("Viewers", nullptr, "", keys, static_cast<int>(blockSize), ini);
    // Two zeros at the end make the loop below stop inside the block even when the list was cut
    // short.
    keys[blockSize - 1] = 0;
    if (blockSize >= 2)
        keys[blockSize - 2] = 0;
    char* answer = nullptr;
    for (const char* key = keys; *key != 0; key += std::strlen(key) + 1) {
        char list[kExtSize] = {};
        KezGetPrivateProfileString(key, "Ext", "", list, static_cast<int>(kExtSize), ini);
        if (ExtensionInList(list, extension)) {
            answer = ReadApp(buffer, key);
            break;
        }
    }
    TagFree("wwwtpl", keys);
    return answer;
}

// The string resource is the format itself, so it may use at most two %s and no other argument.
// Results longer than 511 characters are cut.
std::string Format(UINT id, const char* first, const char* second = "") {
    const std::string format = LoadToolString(id);
    char text[512] = {};
    std::snprintf(text, sizeof text, format.c_str(), first, second);
    return text;
}

} // namespace

// A content type serves directly as the section name; the extension is looked at just for
// application/unknown, not when a named type lacks an App entry.
char* FindViewerApp(char* buffer, const char* contentType, const char* path) {
    if (buffer == nullptr || contentType == nullptr)
        return nullptr;
    if (!EqualNoCase(contentType, "application/unknown"))
        return ReadApp(buffer, contentType);
    return FindViewerByExtension(buffer, path);
}

// Tries a configured helper first and the client's own media files second. A helper that was found
// but failed to start ends in a box, without the second try. The result is 0 just for a null
// request.
int32_t RunHelperApp(HelperRequest* request) {
    if (request == nullptr)
        return 0;
    // Exceptions, such as a failed string allocation, end here so that the request is still
    // released below.
    try {
        const char* path = request->path;
        char app[kAppSize] = {};
        if (path != nullptr && FindViewerApp(app, request->contentType, path) != nullptr) {
            if (!StartHelper(app, path))
                ToolInfoBox(LoadToolString(IDS_WEB_HELPER_FAILED).c_str(), path);
        } else if (IsClientMediaFile(request->contentType, path)) {
            tool::SendShared(TOOL_KIND_FILE, TOOL_ID_FILE, TOOL_FILE_DROPPED, path);
        }
    } catch (...) {
    }
    if (request->release != nullptr)
        request->release(request);
    return 1;
}

// The client directory comes first: C:\Kez gives C:\Kez\download. Otherwise the stored record is
// used unchanged, and empty text means that neither exists.
std::string DownloadDirectory() {
    const char* directory = KezGetClientDirectory();
    if (directory != nullptr && directory[0] != 0)
        return std::string(directory) + "\\download";
    char path[MAX_PATH] = {};
    uint16_t length = sizeof path;
    if (tool::GetRecord(kDownloadRecord, path, &length, "wwwdir") == nullptr)
        return std::string();
    // The length is capped to the buffer, and c_str cuts at the first zero, so a counted
    // terminator does not stay in the string.
    return std::string(path, std::min<size_t>(length, MAX_PATH - 1)).c_str();
}

void SetDownloadDirectory() {
    const std::string directory = DownloadDirectory();
    if (directory.empty())
        return;
    // The call also fails when the directory already exists, so its result is not checked. The
    // current directory set next applies to the whole process.
    CreateDirectoryA(directory.c_str(), nullptr);
    SetCurrentDirectoryA(directory.c_str());
}

void SetUserAgent() {
    WebToolState& web = Web();
    BrowserEngine* engine = web.engine;
    if (engine == nullptr)
        return;
    bool opened = false;
    bool read = false;
    char value[257] = {};
    if (web.engineVersion < 4) {
        HKEY key = nullptr;
        opened = RegOpenKeyExA(HKEY_CURRENT_USER, InternetSettingsKey(), 0, KEY_QUERY_VALUE,
                               &key) == ERROR_SUCCESS;
        if (opened) {
            DWORD type = 0;
            // One byte less than the buffer leaves room for the terminator. For a longer value the
            // query can report a size above 256, hence the limit on the index.
            DWORD size = 256;
            read = RegQueryValueExA(key, "User Agent", nullptr, &type,
                                    reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
                   type == REG_SZ;
            value[std::min<DWORD>(size, 256)] = 0;
            RegCloseKey(key);
        }
    }
    std::string text = BuildUserAgent(web.engineVersion, opened, read ? value : nullptr);
    if (text.size() > 511)
        text.resize(511);
    if (engine->setUserAgent != nullptr)
        engine->setUserAgent(engine, text.c_str());
}

// An error target sends the message to the view's status text; without one a box appears. Codes
// outside the range are ignored, and a missing address is replaced by the view's current one.
void ReportLoadError(WebViewRecord* record, int32_t code, const char* address) {
    if (record == nullptr || code < QB_LOAD_UNREACHABLE || code > QB_LOAD_HANDED_ON)
        return;
    if (address == nullptr || address[0] == 0)
        address = CurrentAddress(record) != nullptr ? CurrentAddress(record) : "";
    const std::string shown = FixAddressText(std::string(address).substr(0, kMaxShownAddress));
    const std::string error = LoadToolString(IDS_WEB_ERROR_TEXT);
    const char* at = shown.c_str();
    if (record->errorTarget != 0) {
        switch (code) {
        case QB_LOAD_UNREACHABLE:
        case QB_LOAD_NOT_FOUND:
            SetStatusMessage(record, Format(IDS_WEB_STATUS_NOT_FOUND, at).c_str());
            break;
        case QB_LOAD_READ_ERROR:
            SetStatusMessage(record, Format(IDS_WEB_STATUS_READ, at).c_str());
            break;
        case QB_LOAD_NO_MEMORY:
            SetStatusMessage(record, LoadToolString(IDS_WEB_STATUS_MEMORY).c_str());
            break;
        default:
            SetStatusMessage(record, Format(IDS_WEB_STATUS_HANDED, at).c_str());
            break;
        }
    } else {
        std::string text;
        switch (code) {
        case QB_LOAD_UNREACHABLE:
            text = Format(IDS_WEB_BOX_UNREACHABLE, at, error.c_str());
            break;
        case QB_LOAD_NOT_FOUND:
            text = Format(IDS_WEB_BOX_NOT_FOUND, at);
            break;
        case QB_LOAD_READ_ERROR:
            text = Format(IDS_WEB_BOX_READ, error.c_str());
            break;
        case QB_LOAD_NO_MEMORY:
            text = Format(IDS_WEB_BOX_MEMORY, error.c_str());
            break;
        default:
            text = Format(IDS_WEB_BOX_HANDED, at, error.c_str());
            break;
        }
        // The text is passed as an argument because an address containing %20 would be misread as
        // a format.
        ToolInfoBox("%s", text.c_str());
    }
    record->errorShown = 1;
}

void SetStatusMessage(WebViewRecord* record, const char* text) {
    if (record == nullptr)
        return;
    if (text != nullptr) {
        // Copying before freeing keeps the old message when the copy fails, and lets the text
        // point into the old message.
        char* copy = CopyTagText(text, "wwwstm", 1);
        if (copy == nullptr)
            return;
        TagFree("wwwstm", record->statusMessage);
        record->statusMessage = copy;
    } else if (record->statusMessage != nullptr) {
        TagFree("wwwstm", record->statusMessage);
        record->statusMessage = nullptr;
    } else {
        return;
    }
    Broadcast(record, WEB_STATUS_MESSAGE_CHANGED);
}

// A null text gives an empty title, since CutTitle turns it into an empty string. A failed copy
// keeps the old title and sends no broadcast.
void SetPageTitle(WebViewRecord* record, const char* text) {
    if (record == nullptr)
        return;
    char* copy = CopyTagText(CutTitle(text).c_str(), "wwwtit", 1);
    if (copy == nullptr)
        return;
    TagFree("wwwtit", record->title);
    record->title = copy;
    Broadcast(record, WEB_TITLE_CHANGED);
}

} // namespace kezweb

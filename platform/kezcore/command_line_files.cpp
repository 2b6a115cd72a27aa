/*
 * Finds the files named on a command line and passes each on through the router as if it had been
 * dropped on the client. SendCommandLineFiles drives the work: it bounds and copies the line, asks
 * the router how many forms are open, splits the copy with CommandLineArguments and sends what
 * passes the file checks. HandOverHandler feeds it the line that arrives with a broadcast. No
 * state is kept between calls.
 */
#include "command_line_files.h"

#include "builtins.h"
#include "core_log.h"
#include "kezcore_contract.h"
#include "tool_router.h"

#include <windows.h>

#include <cstring>

namespace kezcore {
namespace {

constexpr int kHandOverBroadcast = 51;

// A colon in second place is enough, so "C:a.txt" is used as it stands and the client directory is
// not put before it.
bool IsAbsolute(const std::string& name) {
    return (name.size() >= 2 && name[1] == ':') || name[0] == '\\' || name[0] == '/';
}

bool IsFile(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int OpenForms() {
    intptr_t args[kMaxToolArgs] = {32};
    int32_t status = 0;
    // The count is in the low 16 bits of the answer; the mask drops the rest.
    return static_cast<int>(Router().Send(TOOL_KIND_MESSAGE, 1, 306, &status, args) & 0xFFFF);
}

intptr_t HandOverHandler(uint32_t message, int32_t*, intptr_t, intptr_t* args) {
    // Left untaken: every tool hears the broadcast too.
    if ((message & 0xFFFF) == kHandOverBroadcast)
        SendCommandLineFiles(reinterpret_cast<const char*>(args[0]));
    return 0;
}

} // namespace

std::vector<std::string> CommandLineArguments(const std::string& line) {
    std::vector<std::string> arguments;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        if (at == line.size())
            break;
        std::string argument;
        bool quoted = false;
        // Quotes toggle grouping wherever they stand: "a b".txt becomes the one argument a b.txt.
        // A quote left open runs to the end of the line.
        for (; at < line.size() && (quoted || (line[at] != ' ' && line[at] != '\t')); ++at) {
            if (line[at] == '"')
                quoted = !quoted;
            else
                argument += line[at];
        }
        // Tested after the quotes are gone, so a quoted "-x" counts as a switch too. An empty pair
        // of quotes yields nothing.
        const bool isSwitch = !argument.empty() && (argument[0] == '-' || argument[0] == '/');
        if (!argument.empty() && !isSwitch)
            arguments.push_back(argument);
    }
    return arguments;
}

int SendCommandLineFiles(const char* line) {
    if (line == nullptr)
        return 0;
    const void* end = std::memchr(line, 0, kCommandLineBytes);
    if (end == nullptr) {
        LogLine("KEZCORE", "command line dropped: no terminator");
        return 0;
    }
    // A copy: opening a document may change the block's line under us.
    const std::string text(line, static_cast<const char*>(end));
    // With 23 forms open, 2 files may go; at 25 or more the loop stops at once. Asked once, before
    // the first send, so sent accounts for the rest.
    const int room = kMaxOpenDocuments - OpenForms();
    int sent = 0;
    for (const std::string& argument : CommandLineArguments(text)) {
        if (sent >= room)
            break;
        const std::string path =
            IsAbsolute(argument) ? argument : std::string(ClientDirectory()) + "\\" + argument;
        // The length test also keeps the copy into full within bounds and leaves its last byte
        // zero. Skipped names do not use up room.
        if (path.size() >= MAX_PATH || !IsFile(path))
            continue;
        char full[MAX_PATH] = {};
        std::memcpy(full, path.c_str(), path.size());
        intptr_t args[kMaxToolArgs] = {reinterpret_cast<intptr_t>(full)};
        int32_t status = 0;
        Router().Send(TOOL_KIND_FILE, TOOL_ID_FILE, TOOL_FILE_DROPPED, &status, args);
        LogLine("KEZCORE", "command-line file %s", full);
        ++sent;
    }
    return sent;
}

void RegisterCommandLineFiles() {
    Router().Register(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, HandOverHandler, nullptr, 0, false);
}

void UnregisterCommandLineFiles() {
    Router().Unregister(TOOL_KIND_MESSAGE, TOOL_ID_BROADCAST, HandOverHandler);
}

} // namespace kezcore

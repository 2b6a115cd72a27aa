/*
 * Answers atoms 80 to 89, which ask about a file, the registry, the Windows directory and the
 * memory. Atom 80 stores a file path as the context; the version, directory, loaded and exists
 * inquiries work on that context until atom 85 clears it, so it has to be set before them. Text
 * answers are pointers into the one shared state block, so a caller must use or copy a text before
 * the next call that fills the same buffer. Init clears the block and registers the handler, and
 * End takes the registration back.
 */
#include "system_inquiry.h"

#include "kezcore.h"
#include "tool_boxes.h"
#include "tool_module.h"
#include "tool_registrations.h"
#include "version_text.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace keztodby {
namespace {

constexpr size_t kTextSize = 512;    // context, directories, registry values
constexpr size_t kVersionSize = 128; // version text

// One buffer for each kind of text answer, so asking for the directory does not overwrite a
// version text answered earlier. A second inquiry of the same kind does.
struct InquiryState {
    char contextFile[kTextSize]; // InquiryContextFile
    char version[kVersionSize];
    char directory[kTextSize];
    char windowsDirectory[kTextSize];
    char registryValue[kTextSize];
};
InquiryState g_state;

uint64_t SystemMemoryTotal() {
    MEMORYSTATUSEX status = {};
    // Windows requires the length to be set before the call, which fails otherwise; a failure
    // counts as 0 bytes.
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}
MemoryTotalProc g_memoryTotal = SystemMemoryTotal;

// Built at the first call and kept for the run, so Init and End work on the same registration.
ToolRegistrations& Registrations() {
    static ToolRegistrations registrations{
        {TOOL_KIND_ATOM, kAtomSet, AtomHandler, ToolRegistrations::Owner::None, 0}};
    return registrations;
}

void Report(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ReportToolError(5, ToolDiagWord(), format, args);
    va_end(args);
}

HINSTANCE ToolInstance() {
    ToolRecord* record = ToolRecordOf();
    return record != nullptr ? record->instance : nullptr;
}

// GetFileVersionText: the file's FileVersion text into g_state.version; false for none.
bool GetFileVersionText(const char* path) {
    // Emptied first, so a failed inquiry cannot leave the version of an earlier file behind.
    g_state.version[0] = 0;
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(path, &handle);
    if (size == 0)
        return false;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (memory == nullptr)
        return false;
    bool found = false;
    if (void* block = GlobalLock(memory); block != nullptr) {
        if (GetFileVersionInfoA(path, 0, size, block)) {
            // The two block names come from the module's string table and are tried in this order;
            // the first that yields a text ends the search, and a missing string only skips its
            // turn.
            for (UINT id : {kVersionBlockString, kVersionBlockFallbackString}) {
                char subBlock[128];
                if (LoadStringA(ToolInstance(), id, subBlock, sizeof subBlock) <= 0)
                    continue;
                void* value = nullptr;
                UINT length = 0;
                if (VerQueryValueA(block, subBlock, &value, &length) && value != nullptr &&
                    length != 0) {
                    // The text lies inside the block; its length counts characters.
                    const char* text = static_cast<const char*>(value);
                    // Leaves room for the closing zero: a length of 200 is cut to 127 in the
                    // buffer of 128. Copying stops at an earlier zero, and has to happen before
                    // the block is unlocked and freed, as the text lies inside it.
                    const size_t limit = std::min<size_t>(length, kVersionSize - 1);
                    size_t count = 0;
                    while (count < limit && text[count] != 0)
                        ++count;
                    std::memcpy(g_state.version, text, count);
                    g_state.version[count] = 0;
                    found = true;
                    break;
                }
            }
        }
        GlobalUnlock(memory);
    }
    GlobalFree(memory);
    return found;
}

// GetDirectoryPart: the context up to its last backslash (empty without one).
const char* GetDirectoryPart() {
    const char* slash = std::strrchr(g_state.contextFile, '\\');
    const size_t length = slash != nullptr ? static_cast<size_t>(slash - g_state.contextFile) : 0;
    std::memcpy(g_state.directory, g_state.contextFile, length);
    g_state.directory[length] = 0;
    return g_state.directory;
}

struct RegistryRoot {
    const char* name;
    HKEY key;
};
const RegistryRoot kRoots[] = {
    {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},     {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},   {"HKEY_USERS", HKEY_USERS},
    {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG}, {"HKEY_DYN_DATA", HKEY_DYN_DATA},
};

// LookupRegistryText: the default value of root:subkey, an empty text for an unknown root,
// null when there is no colon, the text starts with one, or the key or value cannot be read.
const char* LookupRegistryText(const char* text) {
    std::memset(g_state.registryValue, 0, sizeof g_state.registryValue);
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr || colon == text)
        return nullptr;
    const size_t rootLength = static_cast<size_t>(colon - text);
    HKEY root = nullptr;
    for (const RegistryRoot& candidate : kRoots) {
        // The lengths must agree before the names are compared without regard to case; otherwise a
        // shortened name such as "HKEY_CURRENT" would match the start of a longer one.
        if (std::strlen(candidate.name) == rootLength &&
            _strnicmp(candidate.name, text, rootLength) == 0)
            root = candidate.key;
    }
    if (root == nullptr)
        return g_state.registryValue;
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, colon + 1, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return nullptr;
    DWORD type = 0;
    DWORD size = sizeof g_state.registryValue;
    const LONG read = RegQueryValueExA(key, nullptr, nullptr, &type,
                                       reinterpret_cast<BYTE*>(g_state.registryValue), &size);
    RegCloseKey(key);
    // The registry may hold a text without its closing zero. A shorter one is ended by the zeroed
    // buffer, but one that fills all 512 bytes is refused, as is a value that is not a text.
    // Variables in a REG_EXPAND_SZ text are left unexpanded.
    if (read != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) ||
        std::memchr(g_state.registryValue, 0, sizeof g_state.registryValue) == nullptr ||
        size > sizeof g_state.registryValue) {
        // A failed read may have left bytes behind, so the buffer is emptied again before null is
        // answered.
        std::memset(g_state.registryValue, 0, sizeof g_state.registryValue);
        return nullptr;
    }
    return g_state.registryValue;
}

uint32_t GetMemoryMegabytes() {
    // Counts units of 1,024,000 bytes, rounded down: 8,589,934,592 bytes give 8388. The cap keeps
    // a larger count from wrapping in 32 bits.
    const uint64_t megabytes = g_memoryTotal() / 1024000;
    return megabytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(megabytes);
}

intptr_t AsResult(const char* text) {
    return reinterpret_cast<intptr_t>(text);
}

} // namespace

void SetMemoryTotalProc(MemoryTotalProc proc) {
    g_memoryTotal = proc != nullptr ? proc : SystemMemoryTotal;
}

intptr_t Init(SharedInfoBlock* block, ToolRecord* record) {
    SetToolPointers(block, record);
    // Cleared before the registration, since atoms can arrive as soon as the handler is
    // registered.
    g_state = InquiryState{};
    return Registrations().Register() ? 0 : -1;
}

intptr_t End(intptr_t) {
    Registrations().Unregister();
    return 1;
}

// The low 16 bits of the message choose the atom. The status is set to 1 for handled and put back
// to 0 for an unknown atom, which gets the caller's default result.
intptr_t AtomHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    const auto* call = reinterpret_cast<const AtomArgs*>(args);
    // The data as a text: read only within its length, at most 511 characters.
    char data[kTextSize] = {};
    const auto* bytes = reinterpret_cast<const char*>(call->data);
    const size_t length =
        bytes != nullptr && call->length > 0 ? static_cast<size_t>(call->length) : 0;
    // Stops at the given length, at the first zero or at 511 characters, whichever comes first, so
    // a text of 600 characters is cut and the zeroed buffer still ends it.
    size_t count = 0;
    while (count < length && count < kTextSize - 1 && bytes[count] != 0)
        ++count;
    if (count != 0)
        std::memcpy(data, bytes, count);
    // An empty text counts as no data, so atom 80 with an empty text keeps the old context; atom
    // 85 is the way to clear it.
    const bool hasData = count != 0;

    *status = 1;
    switch (message & 0xFFFF) {
    case 80:
        if (hasData) {
            std::memcpy(g_state.contextFile, data, sizeof data);
            Report("Context set to [%s]\n", g_state.contextFile);
        }
        return call->defaultResult;
    case 81:
    // Both atoms read the version afresh. Atom 82 answers the text or 0; atom 81 compares it with
    // the caller's text and answers 0 for equal, 1 for a negative order and 2 for a positive one.
    // A missing text on either side goes into the comparison as null.
    case 82: {
        const bool found = GetFileVersionText(g_state.contextFile);
        Report("Version of [%s] found is [%s] ", g_state.contextFile,
               found ? g_state.version : "NULL");
        if ((message & 0xFFFF) == 82)
            return found ? AsResult(g_state.version) : 0;
        const int order =
            CompareVersionText(found ? g_state.version : nullptr, hasData ? data : nullptr);
        return order == 0 ? 0 : order < 0 ? 1 : 2;
    }
    case 83: {
        const char* directory = GetDirectoryPart();
        Report("Path returned is [%s]\n", directory);
        return AsResult(directory);
    }
    case 84: {
        // Looks only at modules of this process and takes no reference, so there is nothing to
        // release.
        const bool loaded = GetModuleHandleA(g_state.contextFile) != nullptr;
        Report(loaded ? "[%s] is loaded in memory.\n" : "[%s] is not loaded in memory.\n",
               g_state.contextFile);
        return loaded ? 1 : 0;
    }
    case 85:
        g_state.contextFile[0] = 0;
        return call->defaultResult;
    case 86: {
        const int valid = KezFileExists(g_state.contextFile);
        Report(valid ? "[%s] is a valid file.\n" : "[%s] is not valid file.\n",
               g_state.contextFile);
        return valid;
    }
    case 87: {
        const UINT written =
            GetWindowsDirectoryA(g_state.windowsDirectory, sizeof g_state.windowsDirectory);
        // A result as large as the buffer or larger is the size needed, not a written length; the
        // answer is then an empty text.
        if (written == 0 || written >= sizeof g_state.windowsDirectory)
            g_state.windowsDirectory[0] = 0;
        Report("[%s] is the current Windows directory.\n", g_state.windowsDirectory);
        return AsResult(g_state.windowsDirectory);
    }
    case 88: {
        if (!hasData)
            return 0;
        Report("Checking key - [%s] \n", data);
        // Null and an empty text differ for the caller: null, answered as 0, means unreadable or
        // malformed, while an unknown root gives a pointer to an empty text.
        const char* value = LookupRegistryText(data);
        Report("Value is [%s].\n", value != nullptr ? value : "NULL");
        return AsResult(value);
    }
    case 89: {
        const uint32_t megabytes = GetMemoryMegabytes();
        Report("This machine has %lu Megabytes installed.\n",
               static_cast<unsigned long>(megabytes));
        return megabytes;
    }
    default:
        *status = 0;
        return call->defaultResult;
    }
}

// Status 0 tells the caller that the message was not handled; this tool acts on atoms only.
intptr_t MsgHandler(uint32_t, int32_t* status, intptr_t, intptr_t*) {
    *status = 0;
    return 0;
}

intptr_t NotifyHandler(uint32_t, int32_t* status, intptr_t, intptr_t*) {
    *status = 0;
    return 0;
}

} // namespace keztodby

/*
 * Finds tool DLLs in the client directory, loads them in dependency order and ends them in
 * reverse. StartTools collects candidates through Examine, orders them with OrderCandidates, then
 * loads each one and calls its ToolInit; only a success reaches Router().Activate and the Loaded()
 * list, which StopTools empties from the back. After a failed ToolInit and at the stop,
 * RemoveLeftovers runs before FreeUnlessUsed, so the router drops a tool's handlers before its
 * code can go. The list, g_loading and g_nextToken are shared without a lock, so calls have to
 * stay on one thread.
 */
#include "loader.h"

#include "core_log.h"
#include "kezcore.h"
#include "library_window.h"
#include "tool_info.h"
#include "tool_router.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>

namespace kezcore {
namespace {

// What the loader keeps of a tool from its ToolInit until its module is released. The image range
// is half open: imageEnd is the first address past it. The record lives on the heap, so the
// pointer given to ToolInit stays good when this struct is moved into the list.
struct LoadedTool {
    std::string file;
    HMODULE module = nullptr;
    ToolEndProc end = nullptr;
    uint32_t toolId = 0;
    uint32_t infoValue = 0; // (value a << 16) | value b
    uint32_t token = 0;
    uintptr_t imageStart = 0;
    uintptr_t imageEnd = 0;
    std::unique_ptr<ToolRecord> record;
};

// Starts at 1 because token 0 stands for code of no tool. A failed ToolInit uses up its token too.
uint32_t g_nextToken = 1;
const LoadedTool* g_loading; // the tool whose ToolInit runs

std::vector<LoadedTool>& Loaded() {
    static auto* loaded = new std::vector<LoadedTool>; // lives until the process ends
    return *loaded;
}

std::string Lower(std::string text) {
    // The inner cast matters for file names beyond ASCII: tolower is undefined for a negative
    // char.
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string OwnFileName() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(LibraryModule(), path, MAX_PATH);
    const char* slash = std::strrchr(path, '\\');
    return Lower(slash != nullptr ? slash + 1 : path);
}

// Reads a resource of a module opened as data into bytes; false when absent.
bool ReadResource(HMODULE module, const char* name, std::vector<uint8_t>* bytes) {
    HRSRC found = FindResourceA(module, name, MAKEINTRESOURCEA(10));
    if (found == nullptr)
        return false;
    HGLOBAL loaded = LoadResource(module, found);
    const void* data = loaded != nullptr ? LockResource(loaded) : nullptr;
    const DWORD size = SizeofResource(module, found);
    if (data == nullptr)
        return false;
    const auto* first = static_cast<const uint8_t*>(data);
    // Copied because Examine frees the module before it parses the bytes.
    bytes->assign(first, first + size);
    return true;
}

// Checks one file as data; fills the candidate or logs why it is skipped.
bool Examine(const std::string& directory, const std::string& file, ToolCandidate* candidate) {
    const std::string path = directory + "\\" + file;
    // Opened as data, the file is mapped without running its DllMain or loading its imports, so
    // examining a DLL that is no tool executes none of its code.
    HMODULE data = LoadLibraryExA(path.c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (data == nullptr) {
        LogLine("LOADER", "skip %s: not a module", file.c_str());
        return false;
    }
    std::vector<uint8_t> info;
    std::vector<uint8_t> req;
    const bool hasInfo = ReadResource(data, "KEZTOOLINFO", &info);
    const bool hasReq = ReadResource(data, "KEZTOOLREQ", &req);
    FreeLibrary(data);
    if (!hasInfo) {
        LogLine("LOADER", "skip %s: no KEZTOOLINFO", file.c_str());
        return false;
    }
    ToolInfo parsed;
    const ToolInfoError error = ParseToolInfo(info.data(), info.size(), &parsed);
    if (error != ToolInfoError::None) {
        LogLine("LOADER", "skip %s: %s", file.c_str(), ToolInfoErrorText(error));
        return false;
    }
    candidate->file = file;
    candidate->toolId = parsed.toolId;
    candidate->valueA = parsed.valueA;
    candidate->valueB = parsed.valueB;
    candidate->required.clear();
    if (hasReq && !ParseToolRequirements(req.data(), req.size(), &candidate->required)) {
        LogLine("LOADER", "skip %s: KEZTOOLREQ invalid", file.c_str());
        return false;
    }
    return true;
}

// The handle of a loaded module is the address of its headers, which hold the image size. This
// does not hold for a handle opened as a data file, so pass only modules from LoadLibraryA.
void ImageRange(HMODULE module, uintptr_t* start, uintptr_t* end) {
    const auto base = reinterpret_cast<uintptr_t>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    *start = base;
    *end = base + nt->OptionalHeader.SizeOfImage;
}

struct WindowUse {
    uintptr_t imageStart;
    uintptr_t imageEnd;
    HMODULE module;
    bool used;
};

// A window uses a module when its procedure lies in the module's image or it was made with the
// module's instance.
BOOL CALLBACK CheckWindow(HWND window, LPARAM context) {
    auto* use = reinterpret_cast<WindowUse*>(context);
    // Asking with the wrong character set can answer a special handle in place of the procedure's
    // address, and the range test would then miss the window.
    const auto procedure =
        static_cast<uintptr_t>(IsWindowUnicode(window) ? GetWindowLongPtrW(window, GWLP_WNDPROC)
                                                       : GetWindowLongPtrA(window, GWLP_WNDPROC));
    const auto instance = static_cast<uintptr_t>(GetWindowLongPtrA(window, GWLP_HINSTANCE));
    if ((procedure >= use->imageStart && procedure < use->imageEnd) ||
        instance == reinterpret_cast<uintptr_t>(use->module)) {
        use->used = true;
        return FALSE;
    }
    return TRUE;
}

// One window of any thread of this process and its descendants.
bool CheckTree(HWND window, WindowUse* use) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Addresses are compared below, and the same number in another process would be a false match.
    if (process != GetCurrentProcessId())
        return false;
    CheckWindow(window, reinterpret_cast<LPARAM>(use));
    if (!use->used)
        EnumChildWindows(window, CheckWindow, reinterpret_cast<LPARAM>(use));
    return use->used;
}

BOOL CALLBACK CheckTopWindow(HWND window, LPARAM context) {
    return CheckTree(window, reinterpret_cast<WindowUse*>(context)) ? FALSE : TRUE;
}

// Top-level windows, then the message-only windows, which EnumWindows does not list.
bool WindowUsesModule(HMODULE module, uintptr_t imageStart, uintptr_t imageEnd) {
    WindowUse use{imageStart, imageEnd, module, false};
    EnumWindows(CheckTopWindow, reinterpret_cast<LPARAM>(&use));
    for (HWND window = FindWindowExA(HWND_MESSAGE, nullptr, nullptr, nullptr);
         window != nullptr && !use.used;
         window = FindWindowExA(HWND_MESSAGE, window, nullptr, nullptr))
        CheckTree(window, &use);
    return use.used;
}

// Frees a module unless a window still uses it: its procedure would run in freed memory.
void FreeUnlessUsed(HMODULE module, const std::string& file) {
    uintptr_t start = 0;
    uintptr_t end = 0;
    ImageRange(module, &start, &end);
    if (WindowUsesModule(module, start, end)) {
        LogLine("LOADER", "keep %s: a window uses it", file.c_str());
        return;
    }
    FreeLibrary(module);
    LogLine("LOADER", "unloaded %s", file.c_str());
}

// Removes the registrations a tool left behind, matched by owner block or handler address.
void RemoveLeftovers(const LoadedTool& tool) {
    const void* owner = &tool.record->registration;
    // StopTools takes a tool off the list before its ToolEnd, so ChargeFor no longer finds it
    // there and a handler registered during that call can lack its token. The owner and address
    // tests can still catch it.
    const auto leftovers = Router().RemoveIf([&](const ToolRouter::Registration& reg) {
        const auto address = reinterpret_cast<uintptr_t>(reg.handler);
        return reg.owner == owner || reg.token == tool.token ||
               (address >= tool.imageStart && address < tool.imageEnd);
    });
    for (const auto& reg : leftovers)
        LogLine("LOADER", "leftover handler of %s: kind %d id %d", tool.file.c_str(), reg.kind,
                reg.id);
}

} // namespace

// Tries the caller against all tools first and the handler only if that finds none: when code of
// tool A registers a handler that lies in tool B, A is charged. A tool in its ToolInit is not
// listed yet, so it is found through g_loading and answered as dormant.
Charge ChargeFor(uintptr_t caller, uintptr_t handler) {
    const auto holds = [](const LoadedTool& tool, uintptr_t address) {
        return address >= tool.imageStart && address < tool.imageEnd;
    };
    for (uintptr_t address : {caller, handler}) {
        if (g_loading != nullptr && holds(*g_loading, address))
            return {g_loading->token, true};
        for (const LoadedTool& tool : Loaded()) {
            if (holds(tool, address))
                return {tool.token, false};
        }
    }
    return {0, false};
}

// Example: a.dll requires the id of b.dll. Placing a marks it visiting, places b, then a, which
// gives b, a. If b requires a as well, the inner call finds a visiting and returns at once, so the
// order is again b, a and the recursion ends. A required id that no candidate has changes nothing
// here.
std::vector<size_t> OrderCandidates(const std::vector<ToolCandidate>& candidates) {
    std::vector<size_t> byName(candidates.size());
    for (size_t i = 0; i < byName.size(); ++i)
        byName[i] = i;
    std::sort(byName.begin(), byName.end(), [&](size_t a, size_t b) {
        return Lower(candidates[a].file) < Lower(candidates[b].file);
    });
    std::vector<size_t> order;
    std::vector<int> state(candidates.size(), 0); // 0 new, 1 visiting, 2 placed
    // Depth-first: a candidate's requirements are placed before it, in name order.
    std::function<void(size_t)> place = [&](size_t index) {
        if (state[index] != 0)
            return;
        state[index] = 1;
        for (uint32_t id : candidates[index].required) {
            // Goes on after a match, since several files can carry the same id; StartTools then
            // keeps the first one that loads.
            for (size_t other : byName) {
                if (candidates[other].toolId == id)
                    place(other);
            }
        }
        state[index] = 2;
        order.push_back(index);
    };
    for (size_t index : byName)
        place(index);
    return order;
}

// A failure costs only the file concerned: it is logged, the loop goes on, and the answer is 1
// even when no tool loads. A second call skips the ids that are already listed.
int StartTools(SharedInfoBlock* block) {
    const std::string directory = ClientDirectory();
    const std::string self = OwnFileName();
    std::vector<ToolCandidate> candidates;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((directory + "\\*.dll").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            if (Lower(found.cFileName) == self)
                continue;
            ToolCandidate candidate;
            if (Examine(directory, found.cFileName, &candidate))
                candidates.push_back(std::move(candidate));
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }

    std::set<uint32_t> loadedIds;
    for (const LoadedTool& tool : Loaded())
        loadedIds.insert(tool.toolId);
    for (size_t index : OrderCandidates(candidates)) {
        const ToolCandidate& candidate = candidates[index];
        if (loadedIds.count(candidate.toolId) != 0) {
            LogLine("LOADER", "skip %s: tool %u already loaded", candidate.file.c_str(),
                    candidate.toolId);
            continue;
        }
        // A missing requirement is logged but does not stop the load. An id enters loadedIds only
        // after success, so a required tool whose ToolInit failed is reported here too.
        for (uint32_t id : candidate.required) {
            if (loadedIds.count(id) == 0)
                LogLine("LOADER", "%s: required tool %u missing", candidate.file.c_str(), id);
        }
        const std::string path = directory + "\\" + candidate.file;
        HMODULE module = LoadLibraryA(path.c_str());
        if (module == nullptr) {
            LogLine("LOADER", "skip %s: load failed (%lu)", candidate.file.c_str(), GetLastError());
            continue;
        }
        auto init = reinterpret_cast<ToolInitProc>(
            reinterpret_cast<void*>(GetProcAddress(module, "ToolInit")));
        if (init == nullptr) {
            LogLine("LOADER", "skip %s: no ToolInit", candidate.file.c_str());
            FreeUnlessUsed(module, candidate.file);
            continue;
        }
        LoadedTool tool;
        tool.file = candidate.file;
        tool.module = module;
        tool.toolId = candidate.toolId;
        // Values a = 1 and b = 2 give 0x00010002.
        tool.infoValue = (static_cast<uint32_t>(candidate.valueA) << 16) | candidate.valueB;
        tool.token = g_nextToken++;
        tool.end = reinterpret_cast<ToolEndProc>(
            reinterpret_cast<void*>(GetProcAddress(module, "ToolEnd")));
        ImageRange(module, &tool.imageStart, &tool.imageEnd);
        tool.record = std::make_unique<ToolRecord>();
        tool.record->diagWord = candidate.toolId;
        tool.record->instance = module;
        tool.record->flags = 0;
        tool.record->registration = ToolRegistrationBlock{candidate.toolId, 0};

        // ChargeFor needs g_loading to recognise registrations made inside init. It points at the
        // local tool, so it is put back before that object is moved or destroyed; restoring the
        // outer value keeps a nested StartTools from losing the tool around it.
        const LoadedTool* outer = g_loading;
        g_loading = &tool;
        intptr_t result = -1;
        try {
            result = init(reinterpret_cast<intptr_t>(block ? block->clientWindow : nullptr),
                          reinterpret_cast<intptr_t>(block ? block->frameWindow : nullptr), 0, 0,
                          reinterpret_cast<intptr_t>(module), reinterpret_cast<intptr_t>(block),
                          reinterpret_cast<intptr_t>(tool.record.get()), 1);
        } catch (...) {
            result = -1;
        }
        g_loading = outer;
        if (result != 0) {
            LogLine("LOADER", "skip %s: ToolInit failed (%lld)", candidate.file.c_str(),
                    static_cast<long long>(result));
            RemoveLeftovers(tool);
            FreeUnlessUsed(module, candidate.file);
            continue;
        }
        // Registrations made during ToolInit stay dormant up to here. A failed tool leaves the
        // loop earlier and has them removed instead.
        Router().Activate(tool.token);
        loadedIds.insert(tool.toolId);
        LogLine("LOADER", "loaded %s tool %u", candidate.file.c_str(), candidate.toolId);
        Loaded().push_back(std::move(tool));
    }
    return 1;
}

// Each tool leaves the list before its ToolEnd, so LoadedToolInfoValue and GetToolRecord no longer
// find it during that call, while tools loaded before it are still listed. An exception from
// ToolEnd is swallowed so that the cleanup of this tool and the rest goes on.
int StopTools() {
    auto& loaded = Loaded();
    while (!loaded.empty()) {
        LoadedTool tool = std::move(loaded.back());
        loaded.pop_back();
        if (tool.end != nullptr) {
            try {
                tool.end(0);
            } catch (...) {
            }
            LogLine("LOADER", "ToolEnd %s", tool.file.c_str());
        }
        RemoveLeftovers(tool);
        FreeUnlessUsed(tool.module, tool.file);
    }
    return 1;
}

// An answer of 0 does not prove the tool absent: a loaded one with both values 0 gives the same.
uint32_t LoadedToolInfoValue(uint32_t toolId) {
    for (const LoadedTool& tool : Loaded()) {
        if (tool.toolId == toolId)
            return tool.infoValue;
    }
    return 0;
}

std::vector<std::string> LoadedToolNames() {
    std::vector<std::string> names;
    for (const LoadedTool& tool : Loaded())
        names.push_back(tool.file);
    return names;
}

} // namespace kezcore

extern "C" uint32_t KezGetToolInfoValue(uint32_t toolId) {
    try {
        return kezcore::LoadedToolInfoValue(toolId);
    } catch (...) {
        return 0;
    }
}

// The loader keeps ownership, and the pointer dies when StopTools is done with the tool. A tool
// still in its ToolInit is not listed, so the answer for its id is null.
extern "C" ToolRecord* GetToolRecord(uint32_t toolId) {
    try {
        for (kezcore::LoadedTool& tool : kezcore::Loaded()) {
            if (tool.toolId == toolId)
                return tool.record.get();
        }
    } catch (...) {
    }
    return nullptr;
}

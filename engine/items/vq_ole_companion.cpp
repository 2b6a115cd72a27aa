/*
 * Loads the optional library on first need and forwards item events to its entry. EnsureLoaded
 * sets entry_ only after the version check has passed, and the forwarding methods do nothing while
 * it is null. ItemConstructed is the notice that triggers loading; the others never load. Process
 * prefers an installed loader and otherwise builds one default that lasts until the process ends.
 */
#include "vq_ole_companion.h"

#include <windows.h>

namespace {
VqOleCompanion* gInstalled = nullptr;
VqOleCompanion* gDefault = nullptr;

constexpr const char* kLibraryName = "VQOLE32.DLL";
constexpr const char* kEntryName = "VqOleIntfProc";
} // namespace

VqOleCompanion::VqOleCompanion(const char* directory) : directory_(directory ? directory : "") {}

VqOleCompanion::~VqOleCompanion() {
    if (held_)
        ::FreeLibrary(reinterpret_cast<HMODULE>(library_));
}

void VqOleCompanion::EnsureLoaded() {
    if (library_ != 0)
        return;
    std::string path = directory_;
    if (!path.empty() && path.back() != '\\' && path.back() != '/')
        path += '\\';
    path += kLibraryName;
    // A relative directory would bring the search path back; only a full path is tried.
    const bool absolute =
        path.size() > 2 && (path[1] == ':' || (path[0] == '\\' && path[1] == '\\'));
    HMODULE module = nullptr;
    if (absolute && path.size() < MAX_PATH) {
        const UINT oldMode = ::SetErrorMode(SEM_NOOPENFILEERRORBOX);
        module = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        ::SetErrorMode(oldMode);
    }
    // Null lies below 32 too, so a path that was not tried also counts as a failed load.
    if (reinterpret_cast<uintptr_t>(module) < kLoadFailedMarker) {
        library_ = kLoadFailedMarker;
        return;
    }
    library_ = reinterpret_cast<uintptr_t>(module);
    held_ = true;
    auto entry =
        reinterpret_cast<EntryProc>(reinterpret_cast<void*>(::GetProcAddress(module, kEntryName)));
    // Without the entry the module stays loaded and held_, so the destructor still frees it.
    if (!entry)
        return;
    // Only the low 16 bits of the answer count: 0x10001 reads as 1 and is accepted.
    if (static_cast<uint16_t>(entry(0, 0, 0, 0)) > 1) {
        // Refused: the handle stays stored, so nothing is tried again.
        ::FreeLibrary(module);
        // Cleared so the destructor does not free the module a second time.
        held_ = false;
        return;
    }
    entry_ = entry;
}

uintptr_t VqOleCompanion::ItemConstructed(VqItem* item) {
    EnsureLoaded();
    return entry_ ? entry_(1, 0, reinterpret_cast<uintptr_t>(item), 0) : 0;
}

void VqOleCompanion::ItemDestroyed(uintptr_t companion) {
    if (entry_)
        entry_(2, companion, companion, 0);
}

void VqOleCompanion::AttachedToWindow(uintptr_t companion, HWND window) {
    if (entry_)
        entry_(3, companion, companion, reinterpret_cast<uintptr_t>(window));
}

void VqOleCompanion::DetachedFromWindow(uintptr_t companion, HWND window) {
    if (entry_)
        entry_(4, companion, companion, reinterpret_cast<uintptr_t>(window));
}

VqOleCompanion& VqOleCompanion::Process() {
    if (gInstalled)
        return *gInstalled;
    if (!gDefault)
        gDefault = new VqOleCompanion(EngineModuleDirectory().c_str());
    return *gDefault;
}

VqOleCompanion* VqOleCompanion::Install(VqOleCompanion* loader) {
    VqOleCompanion* old = gInstalled;
    gInstalled = loader;
    return old;
}

std::string VqOleCompanion::EngineModuleDirectory() {
    // The address of a variable in this module identifies it; its reference count is unchanged, so
    // nothing has to be freed.
    HMODULE module = nullptr;
    if (!::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCSTR>(&gInstalled), &module))
        return std::string();
    char path[MAX_PATH];
    const DWORD length = ::GetModuleFileNameA(module, path, sizeof path);
    // A length equal to the buffer size means a truncated name. The empty answer leaves
    // EnsureLoaded with the bare file name, which is not absolute and is not tried.
    if (length == 0 || length >= sizeof path)
        return std::string();
    std::string directory(path, length);
    const size_t slash = directory.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : directory.substr(0, slash);
}

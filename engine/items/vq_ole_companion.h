// VqOleCompanion: the loader of the optional companion library VQOLE32.DLL and its entry
// "VqOleIntfProc".
//
// The library is loaded at most once per loader, by full path from the loader's directory
// (LoadLibraryExA with LOAD_WITH_ALTERED_SEARCH_PATH, the file-error box suppressed), never by
// bare name, so a library planted in the current directory does not run. States of the stored
// library handle: 0 not tried yet, 32 (the marker) the load failed and is never retried, else
// the module. A version check (operation 0) answering above 1 refuses the library: it is freed
// and nothing is called again. The entry's arguments and result are pointer-sized.
//
// Operations: 0 version check; 1 an item was constructed (answers the item's companion); 2 an
// item is destroyed; 3 attach to a window; 4 detach from a window.
//
// The process-wide loader is made at the first item construction with the directory of the
// module that holds the engine code. Tests may install their own (Install) before any item
// exists; items made under one loader must be destroyed before it is replaced.
// Threads: the user-interface thread.
#pragma once

#include <cstdint>
#include <string>

struct HWND__;
class VqItem;

class VqOleCompanion {
public:
    static constexpr uintptr_t kLoadFailedMarker = 32;
    using EntryProc = uintptr_t(__stdcall*)(uintptr_t operation, uintptr_t companion,
                                            uintptr_t itemOrCompanion, uintptr_t value);

    // directory: where VQOLE32.DLL is looked for (without a trailing separator or with one).
    explicit VqOleCompanion(const char* directory);
    VqOleCompanion(const VqOleCompanion&) = delete;
    VqOleCompanion& operator=(const VqOleCompanion&) = delete;
    // Frees the library when this loader holds it.
    ~VqOleCompanion();

    // The first call tries to load the library; later calls do nothing.
    void EnsureLoaded();
    bool HasEntry() const { return entry_ != nullptr; }
    uintptr_t GetLibraryHandle() const { return library_; }

    // Operation 1 (0 without the entry). Loads the library first when not tried yet.
    uintptr_t ItemConstructed(VqItem* item);
    // Operation 2, whenever the entry is known.
    void ItemDestroyed(uintptr_t companion);
    // Operations 3 and 4.
    void AttachedToWindow(uintptr_t companion, HWND__* window);
    void DetachedFromWindow(uintptr_t companion, HWND__* window);

    // The process-wide loader, made on first use for the engine module's directory.
    static VqOleCompanion& Process();
    // Installs a loader as the process-wide one (not owned; null: the default is made again on
    // next use); answers the one installed before.
    static VqOleCompanion* Install(VqOleCompanion* loader);
    // The directory of the module that holds the engine code.
    static std::string EngineModuleDirectory();

private:
    std::string directory_;
    uintptr_t library_ = 0;
    EntryProc entry_ = nullptr;
    bool held_ = false; // the module is loaded and ours to free
};

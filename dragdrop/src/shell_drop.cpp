/*
 * Turns a dropped file list into entries in the shared ShellDropState and runs the window's
 * handlers around them. Tracking is called with 3 before any entry exists, then the receive
 * handler runs on the filled table, and tracking gets 4 and 5 only while the answers stay 0. The
 * entries last no longer than the call.
 */
#include "shell_drop.h"

#include "dnd_state.h"
#include "type_codes.h"

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace dnd {

void ResolveShellLink(HWND window, std::string* path) {
    // A thread already initialized in another mode makes this fail, yet COM is usable there, so
    // the work goes on and only the matching CoUninitialize is skipped.
    HRESULT init = CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&link))) &&
        SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        WCHAR wide[MAX_PATH] = {};
        if (MultiByteToWideChar(CP_ACP, 0, path->c_str(), -1, wide, MAX_PATH) > 0 &&
            SUCCEEDED(file->Load(wide, STGM_READ)) &&
            SUCCEEDED(link->Resolve(window, SLR_ANY_MATCH | SLR_NO_UI))) {
            char resolved[MAX_PATH] = {};
            WIN32_FIND_DATAA found{};
            if (link->GetPath(resolved, MAX_PATH, &found, SLGP_SHORTPATH) == S_OK && resolved[0])
                *path = resolved;
        }
    }
    // Both interfaces must be released before COM is shut down below.
    if (file)
        file->Release();
    if (link)
        link->Release();
    if (SUCCEEDED(init))
        CoUninitialize();
}

int32_t HandleShellDrop(DragWindowRecord* record, HDROP drop) {
    DndState& st = State();
    // Copied out because a handler may remove the window's record while it runs.
    HWND window = record->window;
    TrackingHandler tracking = record->tracking;
    UINT_PTR trackingRefcon = record->trackingRefcon;
    ReceiveHandler receive = record->receive;
    UINT_PTR receiveRefcon = record->receiveRefcon;

    ShellDropState& shell = st.shell;
    shell.entries.clear();
    // This index asks for the number of files instead of a name.
    UINT files = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    try {
        // Space for all entries is taken up front; on failure the drop is left unfinished for the
        // window's own procedure.
        shell.entries.reserve(std::min<size_t>(files, kMaxShellEntries));
    } catch (const std::bad_alloc&) {
        return 8;
    }
    shell.active = true;
    ++st.counter;
    int32_t r = 0;
    // This answer does not stop the drop: the receive result replaces it.
    if (files > 0 && tracking)
        r = tracking(3, window, trackingRefcon, st.counter);
    // Entries are made until the table is full or memory runs out; the receiving exports
    // see only the entries that were made.
    try {
        for (UINT i = 0; i < files && shell.entries.size() < kMaxShellEntries; ++i) {
            char buffer[MAX_PATH + 1] = {};
            if (DragQueryFileA(drop, i, buffer, MAX_PATH) == 0)
                buffer[0] = 0;
            ShellDropEntry entry;
            entry.path = buffer;
            if (entry.path.find(".lnk") != std::string::npos)
                ResolveShellLink(window, &entry.path);
            HANDLE file = CreateFileA(entry.path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
            // A file that cannot be opened still becomes an entry, with its path but no size or
            // type read.
            if (file != INVALID_HANDLE_VALUE) {
                LARGE_INTEGER size{};
                // The size field has 32 bits, so a 5 GB file is recorded as 0xFFFFFFFF.
                if (GetFileSizeEx(file, &size))
                    entry.size =
                        size.QuadPart > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(size.QuadPart);
                entry.type = TypeFromExtension(entry.path);
                CloseHandle(file);
            }
            shell.entries.push_back(std::move(entry));
        }
    } catch (const std::bad_alloc&) {
    }
    if (files > 0) {
        // Without a receive handler the result is 1, which passes the message on.
        r = receive ? receive(window, receiveRefcon, st.counter) : 1;
        if (r == 0 && tracking) {
            r = tracking(4, window, trackingRefcon, st.counter);
            if (r == 0)
                r = tracking(5, window, trackingRefcon, st.counter);
        }
    }
    shell.entries.clear();
    shell.entries.shrink_to_fit();
    shell.active = false;
    // Released only when consumed, since otherwise the window's own procedure still needs the
    // handle.
    if (r == 0)
        DragFinish(drop);
    return r;
}

} // namespace dnd

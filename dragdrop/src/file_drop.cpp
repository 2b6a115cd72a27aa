/*
 * Delivers a drop to a window by writing files and posting their paths. DropToFiles deletes what
 * the previous drop left, then picks one flavor of each item, asks the send procedure for data
 * still missing, writes the bytes under the private directory and posts the message. State().files
 * carries the directory, the name counters and the list of written paths from one drop to the
 * next. A path joins that list once its file has been created here, and cleanup works from the
 * list alone.
 */
#include "file_drop.h"

#include "dnd_state.h"
#include "type_codes.h"

#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>

namespace dnd {
namespace {

bool AlphaNumeric(char c) {
    return IsCharAlphaNumericA(c) != FALSE;
}

// The flavor written for an item: its first 'RTF ' flavor, else its last one.
const DragFlavorRecord* ChosenFlavor(const DragItemRecord& item) {
    for (auto& flavor : item.flavors)
        if (flavor->type == kTypeRtf)
            return flavor.get();
    return item.flavors.empty() ? nullptr : item.flavors.back().get();
}

int32_t WriteFileWhole(const std::string& path, const uint8_t* data, uint32_t size) {
    // CREATE_NEW: never write through a name someone else put there.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return int32_t(GetLastError());
    // Listed before the write, so the file is known to DeleteDropFiles from the moment it exists;
    // a failed write takes it off again below.
    State().files.written.push_back(path);
    DWORD put = 0;
    int32_t r = 0;
    // A short write counts as a failure too, and ERROR_WRITE_FAULT steps in when Windows left no
    // error code, so r cannot stay 0.
    if (size && (!WriteFile(file, data, size, &put, nullptr) || put != size))
        r = int32_t(GetLastError() ? GetLastError() : ERROR_WRITE_FAULT);
    // The file was opened without sharing, so the handle must be closed before the file can be
    // deleted here or read by the target window.
    CloseHandle(file);
    if (r != 0) {
        DeleteFileA(path.c_str());
        State().files.written.pop_back();
    }
    return r;
}

int32_t PostDropFiles(HWND window, const std::string& path, POINT client, bool outside) {
    // The two extra bytes, zeroed by GMEM_ZEROINIT, end the path and then the list of paths, as a
    // DROPFILES block requires.
    SIZE_T bytes = sizeof(DROPFILES) + path.size() + 2;
    HGLOBAL block = GlobalAlloc(GMEM_DDESHARE | GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto* drop = block ? static_cast<DROPFILES*>(GlobalLock(block)) : nullptr;
    if (!drop) {
        if (block)
            GlobalFree(block);
        return 8;
    }
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = client;
    drop->fNC = outside;
    drop->fWide = FALSE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path.data(), path.size());
    GlobalUnlock(block);
    // Once posted, the block belongs to the receiver; after a failed post it is still ours to
    // free.
    if (!PostMessageA(window, WM_DROPFILES, reinterpret_cast<WPARAM>(block), 0)) {
        int32_t r = int32_t(GetLastError());
        GlobalFree(block);
        return r ? r : 1400;
    }
    return 0;
}

void ForgetWritten(const std::string& path) {
    auto& written = State().files.written;
    for (size_t i = 0; i < written.size(); ++i)
        if (written[i] == path) {
            written.erase(written.begin() + long(i));
            return;
        }
}

} // namespace

const std::string& DropDirectory() {
    FileDropState& f = State().files;
    if (!f.directory.empty())
        return f.directory;
    char temp[MAX_PATH + 1] = {};
    DWORD length = GetTempPathA(MAX_PATH, temp);
    // GetTempPathA answers 0 on failure and the needed length when the buffer is too small; both
    // cases fall back to the root of drive C.
    std::string base = (length == 0 || length > MAX_PATH) ? std::string("C:\\") : temp;
    if (base.back() != '\\')
        base += '\\';
    // A directory of our own, so that other programs' files and other processes' drops are
    // never overwritten or deleted.
    DWORD seed = GetCurrentProcessId() ^ GetTickCount();
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[64];
        std::snprintf(name, sizeof name, "dndkit-%08lx",
                      static_cast<unsigned long>(seed + attempt));
        std::string candidate = base + name;
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            f.directory = candidate + "\\";
            break;
        }
        // Only a name already taken is worth another try with the next number; any other error
        // ends the search with the directory still empty.
        if (GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    return f.directory;
}

void DeleteDropFiles() {
    FileDropState& f = State().files;
    for (const std::string& path : f.written)
        DeleteFileA(path.c_str());
    f.written.clear();
}

void RemoveDropDirectory() {
    DeleteDropFiles();
    FileDropState& f = State().files;
    if (!f.directory.empty()) {
        RemoveDirectoryA(f.directory.c_str());
        f.directory.clear();
    }
}

int32_t DropToFiles(HWND window, POINT screenPoint) {
    DeleteDropFiles();
    DndState& st = State();
    FileDropState& f = st.files;
    size_t count = st.store ? st.store->ItemCount() : 0;
    // Counts from 1 to 9999 and then starts again at 1. The batch letter does the same from 1 to
    // 26, but moves only for drops of several items.
    f.singleCounter = int16_t(f.singleCounter >= 9999 ? 1 : f.singleCounter + 1);
    if (count > 1)
        f.batchLetter = int16_t(f.batchLetter >= 26 ? 1 : f.batchLetter + 1);
    POINT client = screenPoint;
    ScreenToClient(window, &client);
    RECT area{};
    GetClientRect(window, &area);
    bool outside = !PtInRect(&area, client);
    int32_t result = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!st.store)
            break;
        const DragItemRecord* item = st.store->ItemAt(i);
        const DragFlavorRecord* flavor = item ? ChosenFlavor(*item) : nullptr;
        if (!flavor || flavor->type == kTypeXrtd)
            continue;
        // Copied out before the send procedure runs, so that the flavor can be looked up afresh
        // afterwards instead of relying on the old pointers.
        uint32_t reference = item->reference;
        uint32_t type = flavor->type;
        if (flavor->size == 0) {
            SenderState& s = st.sender;
            result = s.sendProc ? s.sendProc(type, s.sendRefcon, reference, st.counter) : 1;
            if (result != 0)
                continue;
            flavor = st.store ? st.store->FindFlavor(reference, type) : nullptr;
        }
        // Catches a flavor recorded with a size but no data, and a send procedure that answered 0
        // without supplying any.
        if (!flavor || !flavor->data) {
            result = 1;
            continue;
        }
        if (i >= 1000) {
            result = 8;
            continue;
        }
        std::string extension = ExtensionForType(type, AlphaNumeric);
        if (extension.empty()) {
            result = 6;
            continue;
        }
        const std::string& directory = DropDirectory();
        if (directory.empty()) {
            result = int32_t(GetLastError() ? GetLastError() : ERROR_PATH_NOT_FOUND);
            continue;
        }
        std::string path = directory + "drag";
        // With batchLetter 3 the second of several items becomes dragC2; a lone item with
        // singleCounter 42 becomes drag42. The extension follows.
        if (count > 1)
            path += char('A' + f.batchLetter - 1) + std::to_string(i + 1);
        else
            path += std::to_string(f.singleCounter);
        path += extension;
        result = WriteFileWhole(path, flavor->data, flavor->size);
        if (result != 0)
            continue;
        result = PostDropFiles(window, path, client, outside);
        if (result != 0) {
            DeleteFileA(path.c_str());
            ForgetWritten(path);
        }
    }
    return result;
}

} // namespace dnd

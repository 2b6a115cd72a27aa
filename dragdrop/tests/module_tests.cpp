// The dndkit module itself: its export directory, its cursors, and its unload.
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace dndtest;

namespace {

// Returns the folder of the running executable with its trailing backslash: in C:\t\a.exe the last
// one is at index 4, so five characters stay. With no backslash, npos + 1 wraps to 0 and the
// result is empty.
std::string ModuleDirectory() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text = path;
    return text.substr(0, text.rfind('\\') + 1);
}

// Holds one reference to the library for its own lifetime. A failed load leaves handle null, so
// tests check it before use. The unload test relies on the destructor's FreeLibrary to trigger the
// cleanup it looks for.
struct Module {
    HMODULE handle = LoadLibraryA((ModuleDirectory() + "dndkit.dll").c_str());
    ~Module() {
        if (handle)
            FreeLibrary(handle);
    }
    // Nothing compares F with the real export, so the signature and calling convention named by
    // the caller must match it. A missing name yields a null pointer.
    template <class F> F* Get(const char* name) {
        return reinterpret_cast<F*>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
    }
};

TEST(Module, ExportsExactlyTheTwentyFiveNames) {
    Module module;
    ASSERT_NE(module.handle, nullptr);
    // A module handle is the address at which the image is mapped, so the relative addresses in
    // its headers become pointers by adding base.
    auto* base = reinterpret_cast<const uint8_t*>(module.handle);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    std::set<std::string> found;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        found.insert(reinterpret_cast<const char*>(base + names[i]));
    const std::set<std::string> expected = {"NewDrag",
                                            "DisposeDrag",
                                            "TrackDrag",
                                            "AddDragItemFlavor",
                                            "SetDragItemFlavorData",
                                            "SetDragItemBounds",
                                            "SetDragSendProc",
                                            "SetDragInputProc",
                                            "InstallTrackingHandler",
                                            "InstallReceiveHandler",
                                            "RemoveTrackingHandler",
                                            "RemoveReceiveHandler",
                                            "CountDragItems",
                                            "GetDragItemReferenceNumber",
                                            "CountDragItemFlavors",
                                            "GetFlavorType",
                                            "GetFlavorFlags",
                                            "GetFlavorDataSize",
                                            "GetFlavorData",
                                            "GetDragAttributes",
                                            "GetDragMouse",
                                            "SetDragMouse",
                                            "GetDragOrigin",
                                            "GetDragModifiers",
                                            "GetDragItemBounds"};
    EXPECT_EQ(found, expected);
    // This count includes exports that have an ordinal but no name, which the set of names would
    // miss.
    EXPECT_EQ(exports->NumberOfFunctions, 25u);
}

std::vector<uint8_t> MaskBits(HBITMAP mask) {
    BITMAP info{};
    GetObjectA(mask, sizeof info, &info);
    // Rows are padded, so the size comes from the row width in bytes: a one-bit mask of 32 by 64
    // takes 4 * 64 = 256 bytes.
    std::vector<uint8_t> bits(size_t(info.bmWidthBytes) * size_t(info.bmHeight));
    GetBitmapBits(mask, LONG(bits.size()), bits.data());
    return bits;
}

TEST(Module, CarriesThreeMonochromeCursorsWithTheirHotSpotAtTheCorner) {
    Module module;
    ASSERT_NE(module.handle, nullptr);
    std::vector<std::vector<uint8_t>> masks;
    for (int id : {101, 102, 103}) {
        auto cursor = static_cast<HCURSOR>(
            LoadImageA(module.handle, MAKEINTRESOURCEA(id), IMAGE_CURSOR, 0, 0, 0));
        ASSERT_NE(cursor, nullptr) << id;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(cursor, &info)) << id;
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(info.xHotspot, 0u) << id;
        EXPECT_EQ(info.yHotspot, 0u) << id;
        EXPECT_EQ(info.hbmColor, nullptr) << id; // monochrome: the mask holds both halves
        BITMAP mask{};
        GetObjectA(info.hbmMask, sizeof mask, &mask);
        EXPECT_EQ(mask.bmWidth, 32) << id;
        // A monochrome cursor stacks its AND mask on its XOR mask, so a picture 32 high has a mask
        // 64 high.
        EXPECT_EQ(mask.bmHeight, 64) << id;
        masks.push_back(MaskBits(info.hbmMask));
        // GetIconInfo creates this bitmap for the caller, who must delete it apart from the
        // cursor.
        DeleteObject(info.hbmMask);
        DestroyCursor(cursor);
    }
    EXPECT_NE(masks[0], masks[1]);
    EXPECT_NE(masks[1], masks[2]);
    EXPECT_NE(masks[0], masks[2]);
}

// Absolute mouse input divides a screen axis into 65536 steps. On a screen 1920 wide, x 350
// truncates to 11946, which maps back to 349.98 and so to pixel 349; the added 1 gives 11947, or
// 350.01, the intended pixel.
INPUT At(LONG x, LONG y) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = x * 65536 / GetSystemMetrics(SM_CXSCREEN) + 1;
    input.mi.dy = y * 65536 / GetSystemMetrics(SM_CYSCREEN) + 1;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    return input;
}

TEST(Module, UnloadingDeletesTheFilesOfTheLastDrop) {
    // Kept outside the block because the path is needed after module has gone.
    std::string written;
    {
        Module module;
        ASSERT_NE(module.handle, nullptr);
        // Declared after module, so the windows are destroyed while the library is still loaded.
        TestWindow source, accepting;
        TestWindow child(accepting.hwnd());
        SetWindowPos(source.hwnd(), HWND_TOP, 0, 0, 200, 200, SWP_SHOWWINDOW);
        SetWindowPos(accepting.hwnd(), HWND_TOP, 300, 0, 200, 200, SWP_SHOWWINDOW);
        SetWindowPos(child.hwnd(), nullptr, 0, 0, 200, 200, SWP_NOZORDER | SWP_SHOWWINDOW);
        DragAcceptFiles(accepting.hwnd(), TRUE);
        SetForegroundWindow(source.hwnd());
        SetCursorPos(100, 100);
        Pump();
        auto newDrag = module.Get<int32_t __cdecl(uint32_t*)>("NewDrag");
        auto add = module.Get<int32_t __cdecl(uint32_t, uint32_t, uint32_t, const void*, uint32_t,
                                              uint32_t)>("AddDragItemFlavor");
        auto track = module.Get<int32_t __cdecl(uint32_t, ...)>("TrackDrag");
        auto dispose = module.Get<int32_t __cdecl(uint32_t)>("DisposeDrag");
        uint32_t drag = 0;
        ASSERT_EQ(newDrag(&drag), 0);
        ASSERT_EQ(add(drag, 1, FourCC("TEXT"), "unloaded", 8, 0), 0);
        // Input can be lost on a busy system: the button-up is repeated until the drag ends.
        std::atomic<bool> ended{false};
        // track blocks until the button goes up, so the input has to come from a second thread.
        // Both moves land in accepting, which spans x 300 to 500.
        std::thread feeder([&ended] {
            INPUT inputs[3] = {At(350, 50), At(360, 60), {}};
            inputs[2].type = INPUT_MOUSE;
            inputs[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
            for (INPUT& input : inputs) {
                Sleep(50);
                SendInput(1, &input, sizeof input);
            }
            // Stops after 100 rounds of 100 ms, about ten seconds, or as soon as ended is set.
            for (int i = 0; i < 100 && !ended; ++i) {
                Sleep(100);
                SendInput(1, &inputs[2], sizeof inputs[2]);
            }
        });
        OwnMessages().clear();
        int32_t tracked = track(drag);
        // Ends the repeats so that join returns soon. The join comes before the assertion because
        // leaving the scope with a joinable std::thread would terminate the process.
        ended = true;
        feeder.join();
        ASSERT_EQ(tracked, 0);
        Pump();
        dispose(drag);
        std::vector<std::string> files;
        for (const OwnMessage& own : OwnMessages())
            if (own.message == WM_DROPFILES && own.window == accepting.hwnd())
                files.insert(files.end(), own.files.begin(), own.files.end());
        ASSERT_EQ(files.size(), 1u);
        written = files[0];
        EXPECT_EQ(ReadFileText(written), "unloaded");
    }
    // module's destructor has run by now, so the dropped file must be gone, and so must the
    // directory that held it.
    EXPECT_EQ(GetFileAttributesA(written.c_str()), INVALID_FILE_ATTRIBUTES);
    std::string directory = written.substr(0, written.rfind('\\'));
    EXPECT_EQ(GetFileAttributesA(directory.c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace

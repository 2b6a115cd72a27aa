// The optional companion library: loading by full path, the version check and the operations.
#include "fake_engine_services.h"
#include "recording_item.h"
#include "vq_ole_companion.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <new>
#include <string>
#include <vector>

namespace {

// A null module handle asks for the path of the running executable. The result has no trailing
// separator, so callers add their own.
std::string ExeDirectory() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string s(path, n);
    return s.substr(0, s.find_last_of("\\/"));
}

// A fresh directory under the temporary directory; optionally holding the test companion under
// the companion library's name.
std::string MakeDirectory(const char* tag, bool withCompanion) {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    static int counter = 0;
    // GetTempPathA returns a path that ends in a backslash. The process id keeps parallel runs
    // apart, and the counter keeps apart the directories of one run.
    std::string dir = std::string(temp) + "items_" + tag + "_" +
                      std::to_string(GetCurrentProcessId()) + "_" + std::to_string(++counter);
    CreateDirectoryA(dir.c_str(), nullptr);
    if (withCompanion) {
        const std::string source = ExeDirectory() + "\\testcompanion.dll";
        EXPECT_TRUE(CopyFileA(source.c_str(), (dir + "\\VQOLE32.DLL").c_str(), FALSE)) << source;
    }
    return dir;
}

// The file goes first, because Windows removes only empty directories. It must no longer be loaded
// by then, since a loaded library's file cannot be deleted. Where there was no file, the failed
// delete does no harm.
void RemoveTestDirectory(const std::string& dir) {
    DeleteFileA((dir + "\\VQOLE32.DLL").c_str());
    ::RemoveDirectoryA(dir.c_str());
}

// One logged call: the operation number and its three arguments. The defaulted comparison lets
// whole logs be compared at once.
struct Call {
    uintptr_t op, a, b, c;
    bool operator==(const Call&) const = default;
};

// Reads the log through two functions the test library exports, so the module must still be
// loaded. If either is missing, the result is empty and the comparison in the test fails.
std::vector<Call> CompanionLog(HMODULE module) {
    using CountProc = int(__stdcall*)();
    using EntryProc = int(__stdcall*)(int, uintptr_t*);
    auto count = reinterpret_cast<CountProc>(
        reinterpret_cast<void*>(GetProcAddress(module, "TestCompanionLogCount")));
    auto entry = reinterpret_cast<EntryProc>(
        reinterpret_cast<void*>(GetProcAddress(module, "TestCompanionLogEntry")));
    std::vector<Call> calls;
    if (!count || !entry)
        return calls;
    for (int i = 0; i < count(); ++i) {
        uintptr_t v[4];
        entry(i, v);
        calls.push_back({v[0], v[1], v[2], v[3]});
    }
    return calls;
}

// Installs a loader for the test's duration.
class Installed {
public:
    // Install returns the loader that was there before, and the destructor puts it back. Declare
    // this after the loader itself: it is then destroyed first, and the loader is no longer
    // installed when it goes.
    explicit Installed(VqOleCompanion* loader) : previous_(VqOleCompanion::Install(loader)) {}
    ~Installed() { VqOleCompanion::Install(previous_); }

private:
    VqOleCompanion* previous_;
};

class CompanionTest : public ::testing::Test {
protected:
    // A null value removes the variable, so a version left by a test that stopped early cannot
    // reach the next one.
    void SetUp() override { SetEnvironmentVariableA("TESTCOMPANION_VERSION", nullptr); }
    FakeEngineServices services;
};

TEST_F(CompanionTest, AbsentLibraryIsNeverRetried) {
    const std::string dir = MakeDirectory("absent", false);
    VqOleCompanion loader(dir.c_str());
    Installed installed(&loader);
    {
        RecordingItem first;
        EXPECT_EQ(first.GetCompanion(), 0u);
    }
    // The marker records that loading was tried and failed, which is what keeps the second item
    // below from trying again.
    EXPECT_EQ(loader.GetLibraryHandle(), VqOleCompanion::kLoadFailedMarker);
    // The library appearing later changes nothing: no second try.
    const std::string source = ExeDirectory() + "\\testcompanion.dll";
    ASSERT_TRUE(CopyFileA(source.c_str(), (dir + "\\VQOLE32.DLL").c_str(), FALSE));
    {
        RecordingItem second;
        EXPECT_EQ(second.GetCompanion(), 0u);
    }
    EXPECT_EQ(loader.GetLibraryHandle(), VqOleCompanion::kLoadFailedMarker);
    EXPECT_EQ(GetModuleHandleA((dir + "\\VQOLE32.DLL").c_str()), nullptr);
    RemoveTestDirectory(dir);
}

TEST_F(CompanionTest, AcceptedLibraryGetsEveryOperationWithFullPointers) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ItemsCompanionWindow";
    RegisterClassA(&wc);
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);

    const std::string dir = MakeDirectory("accepted", true);
    {
        VqOleCompanion loader(dir.c_str());
        Installed installed(&loader);
        // An item placed high in the address space: its pointer needs all 64 bits.
        void* block = VirtualAlloc(nullptr, sizeof(RecordingItem),
                                   MEM_RESERVE | MEM_COMMIT | MEM_TOP_DOWN, PAGE_READWRITE);
        ASSERT_NE(block, nullptr);
        // The item is built in memory that did not come from new, so it ends with an explicit
        // destructor call and VirtualFree, never with delete.
        auto* item = new (block) RecordingItem();
        const auto address = reinterpret_cast<uintptr_t>(item);
        // Only a 64-bit build has addresses above 32 bits. There, a pointer cut to 32 bits on its
        // way would differ from the address expected in the log.
        if (sizeof(void*) == 8) {
            EXPECT_GT(address, uintptr_t{0xFFFFFFFF});
        }
        ASSERT_TRUE(loader.HasEntry());
        const uintptr_t companion = item->GetCompanion();
        EXPECT_NE(companion, 0u);

        VqWindow window(hwnd);
        item->AttachToWindow(window);
        item->DetachFromWindow();
        item->~RecordingItem();
        VirtualFree(block, 0, MEM_RELEASE);

        // The log lives in the library, which the loader frees at the end of this block, so it has
        // to be read here. The item is already destroyed, so its last call is in the log too.
        HMODULE module = reinterpret_cast<HMODULE>(loader.GetLibraryHandle());
        const auto h = reinterpret_cast<uintptr_t>(hwnd);
        // Operation 1 passes the item's address, and the value GetCompanion returned is handed
        // back in each call after it. Operations 3 and 4 come from attaching and detaching and
        // carry the window handle; operation 2 comes from the destructor.
        EXPECT_EQ(CompanionLog(module), (std::vector<Call>{{0, 0, 0, 0},
                                                           {1, 0, address, 0},
                                                           {3, companion, companion, h},
                                                           {4, companion, companion, h},
                                                           {2, companion, companion, 0}}));
    }
    // The loader freed the library when it went.
    EXPECT_EQ(GetModuleHandleA((dir + "\\VQOLE32.DLL").c_str()), nullptr);
    DestroyWindow(hwnd);
    RemoveTestDirectory(dir);
}

TEST_F(CompanionTest, AVersionAboveOneRefusesTheLibrary) {
    // Read by the test library, which then reports version 2.
    SetEnvironmentVariableA("TESTCOMPANION_VERSION", "2");
    const std::string dir = MakeDirectory("refused", true);
    VqOleCompanion loader(dir.c_str());
    Installed installed(&loader);
    {
        RecordingItem item;
        EXPECT_EQ(item.GetCompanion(), 0u);
        EXPECT_FALSE(loader.HasEntry());
    }
    // The handle stays stored (nothing is tried again) but the library is gone.
    EXPECT_NE(loader.GetLibraryHandle(), 0u);
    EXPECT_NE(loader.GetLibraryHandle(), VqOleCompanion::kLoadFailedMarker);
    EXPECT_EQ(GetModuleHandleA((dir + "\\VQOLE32.DLL").c_str()), nullptr);
    // A second item also gets no companion: the stored handle stops another attempt, though the
    // file is still in the directory.
    RecordingItem again;
    EXPECT_EQ(again.GetCompanion(), 0u);
    SetEnvironmentVariableA("TESTCOMPANION_VERSION", nullptr);
    RemoveTestDirectory(dir);
}

TEST_F(CompanionTest, ALibraryInTheCurrentDirectoryIsNotLoaded) {
    const std::string planted = MakeDirectory("planted", true);
    const std::string empty = MakeDirectory("empty", false);
    char oldDirectory[MAX_PATH];
    GetCurrentDirectoryA(sizeof oldDirectory, oldDirectory);
    // The current directory now holds a library of the right name, while the loader below is given
    // an empty one. A load by bare name could find the copy here.
    ASSERT_TRUE(SetCurrentDirectoryA(planted.c_str()));
    {
        VqOleCompanion loader(empty.c_str());
        Installed installed(&loader);
        RecordingItem item;
        EXPECT_EQ(item.GetCompanion(), 0u);
        EXPECT_EQ(loader.GetLibraryHandle(), VqOleCompanion::kLoadFailedMarker);
        // The bare name matches a loaded module of that name from any directory, so this also
        // rules out a copy loaded from elsewhere.
        EXPECT_EQ(GetModuleHandleA("VQOLE32.DLL"), nullptr);
    }
    {
        // A relative directory is refused too.
        VqOleCompanion loader(".");
        // Loads directly, without an item. The dot stands for the current directory, which does
        // hold the library, so only the refusal of relative paths can make this fail.
        loader.EnsureLoaded();
        EXPECT_EQ(loader.GetLibraryHandle(), VqOleCompanion::kLoadFailedMarker);
        EXPECT_EQ(GetModuleHandleA("VQOLE32.DLL"), nullptr);
    }
    // Must come before the removal, because Windows does not remove a directory that is some
    // process's current one.
    SetCurrentDirectoryA(oldDirectory);
    RemoveTestDirectory(planted);
    RemoveTestDirectory(empty);
}

TEST_F(CompanionTest, TheProcessWideLoaderLooksBesideTheEngineModule) {
    // The engine is linked into the test program, so its module is the executable itself.
    EXPECT_EQ(VqOleCompanion::EngineModuleDirectory(), ExeDirectory());
}

} // namespace

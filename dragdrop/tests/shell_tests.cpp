/*
 * Checks how a WM_DROPFILES message turns into a drag with typed items, using drop blocks laid out
 * the way the shell lays them out. A test builds a block with MakeDrop and sends it to a test
 * window. SendMessageA returns only after the window has handled it, so results can be compared
 * straight away. Callbacks hooked into a Recorder read the drag through the exported getters
 * during the call. OwnMessages shows what reached the window's own procedure; it is shared by the
 * whole process, so each test clears it before sending.
 */
#include "dnd_state.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstring>
#include <string>
#include <vector>

using namespace dnd;
using namespace dndtest;

namespace {

// Lays out a DROPFILES header followed by the path list. The single path "ab" becomes 4 bytes when
// narrow (a, b, 0, 0) and 8 when wide, where each character is followed by a zero byte. That
// widening is correct UTF-16 only for plain ASCII paths. The block is not freed here: whoever
// handles the drop has to release it.
HGLOBAL MakeDrop(const std::vector<std::string>& paths, bool wide) {
    std::string names;
    for (const std::string& path : paths) {
        if (wide) {
            for (char c : path) {
                names += c;
                names += '\0';
            }
            names += std::string(2, '\0');
        } else {
            names += path;
            names += '\0';
        }
    }
    // An empty string after the last path ends the list, so the data closes with two terminators
    // in a row.
    names += std::string(wide ? 2 : 1, '\0');
    // Zero-filling leaves the header's drop point and non-client flag at 0, since only pFiles and
    // fWide are set below.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(DROPFILES) + names.size());
    auto* drop = static_cast<DROPFILES*>(GlobalLock(block));
    // pFiles is an offset in bytes from the start of the header, not a pointer.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = wide;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), names.data(), names.size());
    GlobalUnlock(block);
    return block;
}

// Saves a shell shortcut at link that points to target. The chain of calls stops at the first
// failure, so the result is true only if the shortcut was really written.
bool MakeLink(const std::string& link, const std::string& target) {
    CoInitialize(nullptr);
    IShellLinkA* shell = nullptr;
    IPersistFile* file = nullptr;
    bool made = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                   reinterpret_cast<void**>(&shell))) &&
        SUCCEEDED(shell->SetPath(target.c_str())) &&
        SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        // IPersistFile::Save takes a wide path. The length -1 makes the conversion include the
        // terminating zero.
        WCHAR wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
        made = SUCCEEDED(file->Save(wide, TRUE));
    }
    // Both pointers start as null, so only interfaces that were obtained are released, and this
    // happens before COM is shut down.
    if (file)
        file->Release();
    if (shell)
        shell->Release();
    CoUninitialize();
    return made;
}

// What one drag item answered. The fields type, size, content and atOffset stay zero or empty
// unless the item has exactly two flavors; otherType holds a result code, not a type.
struct Entry {
    uint16_t flavors = 0;
    std::string path;
    uint32_t type = 0;
    uint32_t size = 0;
    std::string content;
    std::string atOffset;
    int32_t otherType = 0;
};

// Reads the whole drag through the exported getters. It is called from inside a handler, while the
// drag number is valid.
std::vector<Entry> ReadShellDrop(uint32_t drag) {
    std::vector<Entry> entries;
    uint16_t count = 0;
    CountDragItems(drag, &count);
    // Item indexes start at 1, and each index is first turned into a reference number that the
    // other getters take.
    for (uint16_t i = 1; i <= count; ++i) {
        Entry e;
        uint32_t item = 0;
        GetDragItemReferenceNumber(drag, i, &item);
        CountDragItemFlavors(drag, item, &e.flavors);
        uint32_t size = 0;
        GetFlavorDataSize(drag, item, FourCC("FILE"), &size);
        e.path.resize(size);
        // The last size argument works both ways: it goes in as the room in the buffer and comes
        // back as the number of bytes copied.
        uint32_t got = size;
        GetFlavorData(drag, item, FourCC("FILE"), e.path.data(), &got, 0);
        if (e.flavors == 2) {
            GetFlavorType(drag, item, 2, &e.type);
            GetFlavorDataSize(drag, item, e.type, &e.size);
            e.content.resize(e.size);
            got = e.size;
            GetFlavorData(drag, item, e.type, e.content.data(), &got, 0);
            e.content.resize(got);
            // Asks for three bytes from offset 2, to test partial reads. For "{\rtf1 letter}" this
            // gives "rtf".
            e.atOffset.resize(3);
            got = 3;
            GetFlavorData(drag, item, e.type, e.atOffset.data(), &got, 2);
            e.atOffset.resize(got);
        }
        uint32_t unused = 0;
        e.otherType = GetFlavorDataSize(drag, item, FourCC("ZZZZ"), &unused);
        entries.push_back(e);
    }
    return entries;
}

TEST(ShellBridge, DroppedFilesBecomeTypedItems) {
    TempDir dir;
    struct Case {
        std::string name;
        std::string content;
        uint16_t flavors;
        uint32_t type;
    };
    // The type comes from the extension in upper case, padded with a space to four characters, so
    // "photo.Jpg" gives "JPG ". A name without a dot gives UNKN, and rtf counts as TEXT.
    // Extensions of one or two letters leave the item with the FILE flavor alone, hence type 0.
    const Case cases[] = {
        {"letter.rtf", "{\\rtf1 letter}", 2, FourCC("TEXT")},
        {"notes", "no dot anywhere", 2, FourCC("UNKN")},
        {"x.c", "int x;", 1, 0},
        {"photo.Jpg", "mixed case jpeg", 2, FourCC("JPG ")},
        {"photo.jpeg", "lower case jpeg", 2, FourCC("JPEG")},
        {"page.html", "<html></html>", 2, FourCC("HTML")},
        {"short.ab", "two letters", 1, 0},
    };
    std::vector<std::string> paths;
    for (const Case& c : cases)
        paths.push_back(dir.File(c.name, c.content));
    std::string missing = dir.path() + "missing.txt";
    paths.push_back(missing);
    // The target itself is not added to paths, so its text can reach the test only through the
    // shortcut.
    std::string linked = dir.File("linked.txt", "reached through a link");
    std::string link = dir.path() + "shortcut.lnk";
    ASSERT_TRUE(MakeLink(link, linked));
    paths.push_back(link);

    // Both encodings must give identical items. Window and recorder are created anew in each pass,
    // so no calls carry over.
    for (bool wide : {false, true}) {
        TestWindow window;
        Recorder recorder;
        InstallTrackingHandler(RecordTracking, window.hwnd(), recorder.refcon());
        InstallReceiveHandler(RecordReceive, window.hwnd(), recorder.refcon());
        std::vector<Entry> seen;
        uint32_t attributes = 0;
        // RecordReceive logs itself as message 0, so the drag is read in the receive step and not
        // in the tracking calls.
        recorder.onCall = [&](int32_t message, uint32_t drag) {
            if (message == 0) {
                seen = ReadShellDrop(drag);
                GetDragAttributes(drag, &attributes);
            }
        };
        OwnMessages().clear();
        HGLOBAL drop = MakeDrop(paths, wide);
        EXPECT_EQ(SendMessageA(window.hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0), 0);
        EXPECT_TRUE(OwnMessages().empty()); // consumed
        EXPECT_EQ(GlobalSize(drop), 0u);    // and released
        EXPECT_EQ(recorder.Messages(window.hwnd()), (std::vector<int32_t>{3, 0, 4, 5}));
        EXPECT_EQ(attributes, 1u);
        // Stops the test on a wrong count, because the indexing below relies on one item per path
        // in the same order.
        ASSERT_EQ(seen.size(), paths.size()) << wide;
        for (size_t i = 0; i < std::size(cases); ++i) {
            const Case& c = cases[i];
            EXPECT_EQ(seen[i].path, paths[i]) << c.name;
            EXPECT_EQ(seen[i].flavors, c.flavors) << c.name;
            EXPECT_EQ(seen[i].type, c.type) << c.name;
            EXPECT_EQ(seen[i].otherType, 6) << c.name;
            if (c.flavors == 2) {
                EXPECT_EQ(seen[i].size, c.content.size()) << c.name;
                EXPECT_EQ(seen[i].content, c.content) << c.name;
                EXPECT_EQ(seen[i].atOffset, c.content.substr(2, 3)) << c.name;
            }
        }
        // The missing file was pushed right after the table's cases, so it sits at index 7. It
        // still becomes an item, but with its path only.
        const Entry& gone = seen[std::size(cases)];
        EXPECT_EQ(gone.flavors, 1);
        EXPECT_EQ(gone.path, missing);
        const Entry& viaLink = seen.back();
        EXPECT_EQ(viaLink.type, FourCC("TEXT"));
        EXPECT_EQ(viaLink.content, "reached through a link");
        RemoveTrackingHandler(RecordTracking, window.hwnd());
        RemoveReceiveHandler(RecordReceive, window.hwnd());
    }
    EXPECT_FALSE(State().shell.active);
}

// Pins the limit of 1000 items per drop and the way a refused drop falls back to the window. The
// paths need not exist, as only counts and reference numbers are checked.
TEST(ShellBridge, AThousandAndOneFilesGiveAThousandItemsAndRefusalsPassOn) {
    TestWindow window;
    Recorder recorder;
    InstallReceiveHandler(RecordReceive, window.hwnd(), recorder.refcon());
    std::vector<std::string> paths;
    for (int i = 0; i < 1001; ++i)
        paths.push_back("C:\\nowhere\\file" + std::to_string(i) + ".txt");
    uint16_t count = 0;
    uint32_t last = 0, beyond = 0;
    int32_t beyondResult = 0, indexZero = 0;
    recorder.onCall = [&](int32_t, uint32_t drag) {
        CountDragItems(drag, &count);
        GetDragItemReferenceNumber(drag, 1000, &last);
        // With 1000 items, index 1001 is just past the end and index 0 is just before the start;
        // both must answer 6.
        beyondResult = GetDragItemReferenceNumber(drag, 1001, &beyond);
        indexZero = GetDragItemReferenceNumber(drag, 0, &beyond);
    };
    recorder.receiveAnswer = -1857; // refused: the window's own procedure gets the drop
    OwnMessages().clear();
    HGLOBAL drop = MakeDrop(paths, false);
    EXPECT_EQ(SendMessageA(window.hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0), 0);
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(last, 1000u);
    EXPECT_EQ(beyondResult, 6);
    EXPECT_EQ(indexZero, 6);
    ASSERT_EQ(OwnMessages().size(), 1u);
    EXPECT_EQ(OwnMessages()[0].message, UINT(WM_DROPFILES));
    RemoveReceiveHandler(RecordReceive, window.hwnd());
}

// Tracking alone does not claim a drop: the tracking handler is not called at all, and the
// window's own procedure receives the block with its path intact.
TEST(ShellBridge, AWindowWithOnlyATrackingHandlerKeepsItsOwnDrops) {
    TestWindow window;
    Recorder recorder;
    InstallTrackingHandler(RecordTracking, window.hwnd(), recorder.refcon());
    DragAcceptFiles(window.hwnd(), TRUE);
    OwnMessages().clear();
    HGLOBAL drop = MakeDrop({"C:\\nowhere\\a.txt"}, false);
    SendMessageA(window.hwnd(), WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
    ASSERT_EQ(OwnMessages().size(), 1u);
    EXPECT_EQ(OwnMessages()[0].files, std::vector<std::string>{"C:\\nowhere\\a.txt"});
    EXPECT_TRUE(recorder.calls.empty());
    RemoveTrackingHandler(RecordTracking, window.hwnd());
}

} // namespace

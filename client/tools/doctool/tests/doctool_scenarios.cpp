// The document tool in a real client: wkez.exe in a fresh folder with foliotool, the document
// engine with the modules it loads, and the probe, driven through the service console, the
// command line, the probe's drops and messages to the tool's windows.
#include "client_scenario.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace scenario;

using Bytes = std::string;

std::vector<std::string> Modules() {
    std::vector<std::string> modules = {WKEZ_EXE, KEZCORE_DLL, PROBETOOL_DLL, FOLIOTOOL_DLL};
    std::istringstream engine(ENGINE_MODULES);
    for (std::string module; std::getline(engine, module, '|');)
        modules.push_back(module);
    return modules;
}

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether a document holds the text: its texts are kept deflated, so every deflated stream in
// the bytes is inflated and searched.
bool Holds(const Bytes& bytes, const std::string& text) {
    std::string inflated;
    for (size_t at = 0; at + 1 < bytes.size(); ++at) {
        const auto first = static_cast<uint8_t>(bytes[at]);
        const auto second = static_cast<uint8_t>(bytes[at + 1]);
        if (first != 0x78 || (first * 256 + second) % 31 != 0)
            continue;
        z_stream stream = {};
        if (inflateInit(&stream) != Z_OK)
            continue;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
        stream.avail_in = static_cast<uInt>(bytes.size() - at);
        char out[4096];
        int result = Z_OK;
        while (result == Z_OK) {
            stream.next_out = reinterpret_cast<Bytef*>(out);
            stream.avail_out = sizeof out;
            result = inflate(&stream, Z_NO_FLUSH);
            if (result == Z_OK || result == Z_STREAM_END)
                inflated.append(out, sizeof out - stream.avail_out);
        }
        inflateEnd(&stream);
    }
    return inflated.find(text) != std::string::npos;
}

constexpr int32_t kDocumentSize[2] = {560, 360};

template <typename F> F Export(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A sample in the engine's own format, made the way a user of the engine makes one: the engine
// imports an RTF file into a document and saves it. The engine is the copy in the client folder,
// loaded for this and let go again.
bool MakeDocument(const std::string& folder, const std::string& rtf, const std::string& path) {
    struct InitParams {
        HWND window;
        const void* creationInfo;
        int32_t pixelsPerInchX;
        int32_t pixelsPerInchY;
    };
    using StartUp = uint16_t (*)(HWND);
    using ShutDown = uint16_t (*)();
    using InitDocument = uint16_t (*)(void**, const InitParams*);
    using DisposeDocument = uint16_t (*)(void**);
    using ImportFile = uint16_t (*)(void*, const char*, const int32_t*);
    using SaveDocument = uint16_t (*)(void*, const char*);
    using SetEditState = uint16_t (*)(void*, uint16_t);
    using SelectMainText = uint16_t (*)(void*);
    using SetDocumentSize = uint16_t (*)(void*, const int32_t*);
    using Callback = int32_t (*)(void*, uint32_t, void*);
    using SetCallback = uint16_t (*)(Callback);
    HMODULE engine =
        LoadLibraryExA((folder + "\\folioeng.dll").c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (engine == nullptr)
        return false;
    auto startUp = Export<StartUp>(engine, "foStartUp");
    auto shutDown = Export<ShutDown>(engine, "foShutDown");
    auto init = Export<InitDocument>(engine, "foInitDocument");
    auto dispose = Export<DisposeDocument>(engine, "foDisposeDocument");
    auto import = Export<ImportFile>(engine, "foImportFile");
    auto save = Export<SaveDocument>(engine, "foSaveDocument");
    auto edit = Export<SetEditState>(engine, "foSetEditState");
    auto selectText = Export<SelectMainText>(engine, "foSelectMainText");
    auto setCallback = Export<SetCallback>(engine, "foSetCallbackFunction");
    auto setSize = Export<SetDocumentSize>(engine, "foSetDocumentSize");
    bool made = false;
    if (startUp && shutDown && init && dispose && import && save && edit && selectText &&
        setCallback && setSize) {
        HWND window = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr,
                                      nullptr, nullptr);
        const std::string source = folder + "\\source.rtf";
        std::ofstream(source, std::ios::binary) << rtf;
        // The engine asks its host before it reads RTF.
        const Callback acceptRtf = [](void*, uint32_t event, void*) -> int32_t {
            return event == 202 ? 1 : 0;
        };
        if (startUp(window) == 0 && setCallback(acceptRtf) == 0) {
            void* document = nullptr;
            const InitParams params = {window, nullptr, 72, 72};
            if (init(&document, &params) == 0) {
                // The import goes into the selected text of an editable document.
                edit(document, 1);
                selectText(document);
                // A document shows itself once its host learns its size: it carries one.
                made = import(document, source.c_str(), nullptr) == 0 &&
                       setSize(document, kDocumentSize) == 0 && save(document, path.c_str()) == 0;
                dispose(&document);
            }
            shutDown();
        }
        DeleteFileA(source.c_str());
        DestroyWindow(window);
    }
    FreeLibrary(engine);
    return made;
}

constexpr char kWelcome[] = "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0"
                            "{\\b\\fs36 Welcome\\par}"
                            "{\\fs20 The first paragraph, in plain words.\\par}"
                            "{\\i\\fs20 The second paragraph, in italics.\\par}}";

// The windows of one document form of the client.
struct DocumentForm {
    uint32_t value = 0; // its form value, the SID of its atoms and console lines
    HWND form = nullptr;
    HWND matte = nullptr;
    HWND view = nullptr;
};

// The form values of the document forms opened from line start on, in order.
std::vector<uint32_t> OpenedDocumentForms(const Lines& log, size_t start) {
    std::vector<uint32_t> values;
    for (size_t i = start; i < log.size(); ++i) {
        const size_t at = log[i].find("FORM open ");
        if (at != npos && log[i].find(" 0028cb8a") != npos)
            values.push_back(static_cast<uint32_t>(std::stoul(log[i].substr(at + 10))));
    }
    return values;
}

// The document form of that value, found through the frame's MDI client by its title, other
// than the forms already known, once the tool has made its windows.
DocumentForm FindForm(HWND frame, uint32_t value, const std::string& title,
                      const std::vector<HWND>& known = {}) {
    DocumentForm found;
    found.value = value;
    HWND mdi = FindWindowExA(frame, nullptr, "MDIClient", nullptr);
    WaitFor([&] {
        found.form = nullptr;
        for (HWND form = FindWindowExA(mdi, nullptr, "Kez Child", title.c_str()); form != nullptr;
             form = FindWindowExA(mdi, form, "Kez Child", title.c_str()))
            if (std::find(known.begin(), known.end(), form) == known.end())
                found.form = form;
        found.matte = FindWindowExA(found.form, nullptr, "MatteWndClass", nullptr);
        found.view = FindWindowExA(found.matte, nullptr, "FolioWndClass", nullptr);
        return found.form != nullptr && found.view != nullptr;
    });
    return found;
}

SIZE ClientSize(HWND window) {
    RECT r = {};
    GetClientRect(window, &r);
    return {r.right - r.left, r.bottom - r.top};
}

SIZE WindowSize(HWND window) {
    RECT r = {};
    GetWindowRect(window, &r);
    return {r.right - r.left, r.bottom - r.top};
}

class DocumentClient : public ServiceConsole {
public:
    DocumentClient(const ClientFolder& folder, DWORD clientId)
        : ServiceConsole(folder, CLIENTCTL_EXE, clientId), folder_(folder) {}

    // The document as the tool gives it on object message 11; "(none)" without an answer.
    Bytes Document(uint32_t value) {
        const std::string out =
            folder_.Path() + "\\service\\out\\" + std::to_string(value) + "-document.bin";
        DeleteFileA(out.c_str());
        const size_t mark = folder_.Log().size();
        Script("object " + std::to_string(value) + " document 11\n");
        const size_t answer = Find(folder_.Log(), "OBJECT 11 ", mark);
        if (answer == npos || folder_.Log()[answer].find(" code 521 ") == npos)
            return "(none)";
        return ReadFileBytes(out);
    }
    // Saves the document under path with object message 20; true when the tool said so.
    bool SaveAs(uint32_t value, const std::string& path) {
        const size_t mark = folder_.Log().size();
        Script("object " + std::to_string(value) + " document 20 \"" + path + "\"\n");
        const Lines log = folder_.Log();
        const size_t answer = Find(log, "OBJECT 20 ", mark);
        return answer != npos && log[answer].find(" code 1 ") != npos;
    }

private:
    const ClientFolder& folder_;
};

class DocumentScenario : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(MakeDocument(folder_.Path(), kWelcome, folder_.Path() + "\\welcome.flx"));
    }
    std::string In(const std::string& name) const { return folder_.Path() + "\\" + name; }

    ClientFolder folder_{Modules(), WkezIni("[wkez]\r\nServiceConsole=1\r\n")};
};

TEST_F(DocumentScenario, DocumentsOpenSaveLinkAndTheToolEndsClean) {
    Client client;
    ASSERT_TRUE(client.Start(folder_, "welcome.flx"));
    HWND frame = client.WaitForFrame();
    ASSERT_NE(frame, nullptr);
    const DWORD pid = client.process.dwProcessId;
    DocumentClient documents(folder_, pid);
    Probe probe(folder_);

    // The document named on the command line opens in one form titled with its file name.
    ASSERT_TRUE(folder_.WaitForLine("FORM open ", client.logStart));
    std::vector<uint32_t> opened = OpenedDocumentForms(folder_.Log(), client.logStart);
    ASSERT_EQ(opened.size(), 1u);
    DocumentForm welcome = FindForm(frame, opened[0], "welcome.flx");
    ASSERT_NE(welcome.view, nullptr) << "no form titled welcome.flx";

    // The form is fitted to the document once the engine reports its size, and the view then
    // holds the document: its size less the view's border is the form's client size less the
    // scroll bars' room.
    ASSERT_TRUE(
        WaitFor([&] { return Count(folder_.Log(), "FORM client ", client.logStart) == 2; }));
    const SIZE border = {2 * GetSystemMetrics(SM_CXBORDER) + 1,
                         2 * GetSystemMetrics(SM_CYBORDER) + 1};
    const SIZE room = {GetSystemMetrics(SM_CYVTHUMB), GetSystemMetrics(SM_CXHTHUMB)};
    WaitFor([&] {
        const SIZE form = ClientSize(welcome.form);
        const SIZE view = WindowSize(welcome.view);
        return view.cx - border.cx == form.cx - room.cx && view.cy - border.cy == form.cy - room.cy;
    });
    const SIZE form = ClientSize(welcome.form);
    const SIZE view = WindowSize(welcome.view);
    EXPECT_EQ(view.cx - border.cx, form.cx - room.cx);
    EXPECT_EQ(view.cy - border.cy, form.cy - room.cy);
    EXPECT_EQ(form.cx - room.cx, kDocumentSize[0]);
    EXPECT_EQ(form.cy - room.cy, kDocumentSize[1]);

    // Save as writes the file; message 11 gives the same bytes.
    ASSERT_TRUE(documents.SaveAs(welcome.value, In("saved.flx")));
    const Bytes saved = ReadFileBytes(In("saved.flx"));
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(documents.Document(welcome.value), saved);

    // A second start with a document path hands it over: a second form, whose document saved
    // again gives the same bytes.
    size_t mark = folder_.Log().size();
    Client second;
    ASSERT_TRUE(second.Start(folder_, "saved.flx"));
    EXPECT_EQ(second.WaitForExit(), 0u);
    ASSERT_TRUE(WaitFor([&] { return OpenedDocumentForms(folder_.Log(), mark).size() == 1; }));
    DocumentForm reopened =
        FindForm(frame, OpenedDocumentForms(folder_.Log(), mark)[0], "saved.flx");
    ASSERT_NE(reopened.view, nullptr) << "no form titled saved.flx";
    ASSERT_TRUE(documents.SaveAs(reopened.value, In("again.flx")));
    EXPECT_EQ(ReadFileBytes(In("again.flx")), saved);

    // A file dropped on the frame opens a third.
    mark = folder_.Log().size();
    ASSERT_TRUE(probe.Run({"dropfile " + In("welcome.flx")}));
    ASSERT_TRUE(WaitFor([&] { return OpenedDocumentForms(folder_.Log(), mark).size() == 1; }));
    EXPECT_EQ(OpenedDocumentForms(folder_.Log(), client.logStart).size(), 3u);
    const DocumentForm dropped =
        FindForm(frame, OpenedDocumentForms(folder_.Log(), mark)[0], "welcome.flx", {welcome.form});
    ASSERT_NE(dropped.view, nullptr);

    // A record asked for on demand and not there is requested and waits; once another request
    // delivered it, both forms get the document on a later tick.
    constexpr char kRecord[] = "00a10001";
    mark = folder_.Log().size();
    documents.Script("form 0028CB8A 7001\natom 31 19 7001 0 hex:0100a100\n");
    EXPECT_NE(Find(folder_.Log(), std::string("DOD ") + kRecord, mark), npos);
    const Bytes empty = documents.Document(7001);
    EXPECT_NE(empty, saved);
    CreateDirectoryA(In("service").c_str(), nullptr);
    CreateDirectoryA(In("service\\records").c_str(), nullptr);
    folder_.Write(std::string("service\\records\\") + kRecord + ".rec", saved);
    documents.Script("form 0028CB8A 7002\natom 31 19 7002 0 hex:0100a100\n");
    EXPECT_TRUE(folder_.WaitForLine(std::string("DOD ") + kRecord + " delivered", mark));
    EXPECT_TRUE(WaitFor([&] { return documents.Document(7002) == saved; }));
    EXPECT_TRUE(WaitFor([&] { return documents.Document(7001) == saved; }));

    // In edit mode a window drop inserts its description as a link, and so does a dropped
    // address where nothing is selected; the add-hyperlink dialog links the selection. The
    // probe's marker comes through the client's queue after a posted command.
    mark = folder_.Log().size();
    for (HWND view : {welcome.view, reopened.view, dropped.view})
        PostMessageA(view, WM_COMMAND, 101, 0);
    ASSERT_TRUE(probe.Sync());
    documents.Script("mandrop " + std::to_string(dropped.value) +
                     " document 2 \"Manual\" \"manual.htm\"\n");
    EXPECT_NE(Find(folder_.Log(), "MANDROP document phase 2 result 0", mark), npos);
    EXPECT_TRUE(Holds(documents.Document(dropped.value), "manual.htm"));
    documents.Script("drop " + std::to_string(reopened.value) +
                     " document 2 \"dropped.htm\" \"Dropped\"\n");
    EXPECT_NE(Find(folder_.Log(), "DROP document accepted 1", mark), npos);
    EXPECT_TRUE(Holds(documents.Document(reopened.value), "dropped.htm"));
    // The heading's word selected with the mouse, then linked through the dialog.
    PostMessageA(welcome.view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 12));
    PostMessageA(welcome.view, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 12));
    PostMessageA(welcome.view, WM_LBUTTONUP, 0, MAKELPARAM(60, 12));
    ASSERT_TRUE(probe.Sync());
    PostMessageA(welcome.view, WM_COMMAND, 102, 0);
    HWND dialog = nullptr;
    ASSERT_TRUE(WaitFor([&] { return (dialog = FindDialog(pid, "Add Hyperlink...")) != nullptr; }));
    SetDlgItemTextA(dialog, 100, "x.htm");
    SetDlgItemTextA(dialog, 101, "X");
    PostMessageA(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsWindow(dialog); }));
    ASSERT_TRUE(documents.SaveAs(welcome.value, In("linked.flx")));
    EXPECT_TRUE(Holds(ReadFileBytes(In("linked.flx")), "x.htm"));

    // The end: the tool is told, removes its file type and leaves nothing behind, so the
    // module goes and the client exits cleanly.
    mark = folder_.Log().size();
    EXPECT_EQ(client.CloseFrame(frame), 0u);
    const Lines log = folder_.Log();
    ExpectOnceInOrder(log, {"LOADER ToolEnd foliotool.dll", "LOADER unloaded foliotool.dll"}, mark);
    EXPECT_NE(Find(log, "FILETYPE remove ", mark), npos);
    EXPECT_EQ(Find(log, "LOADER leftover handler"), npos);
    EXPECT_EQ(Find(log, "LOADER keep foliotool.dll"), npos);
    EXPECT_EQ(Find(log, "CONSOLE failed"), npos);
}

} // namespace

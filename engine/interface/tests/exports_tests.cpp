// folioeng.dll as a host sees it: loaded with LoadLibraryA and called through GetProcAddress
// alone.
#include "pe_exports.h"
#include "test_host.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Every name the engine exports.
const std::set<std::string> kExports = {
    // Start, stop, callback, sound, browser settings and constants
    "foStartUp",
    "foShutDown",
    "foSetCallbackFunction",
    "foGetCallbackFunction",
    "foEnableSound",
    "foSetBrowserInfo",
    "foGetBrowserInfo",
    "foGetCannedBrowserInfo",
    "foGetSupportedImportFormats",
    "foCanCompress",
    // Document handles and creation information
    "foInitDocument",
    "foDisposeDocument",
    "foGetWindow",
    "foGetDocumentPixelsPerInch",
    "foGetCannedCreationInfo",
    "foSetCreationInfo",
    "foGetCreationInfo",
    "foSetUserLong",
    "foGetUserLong",
    // Input, idle, display and view
    "foIdle",
    "foKeyDown",
    "foChar",
    "foMouseDown",
    "foMouseMove",
    "foMouseUp",
    "foRightMouseDown",
    "foRightMouseUp",
    "foDisplay",
    "foActivateWindow",
    "foDeactivateWindow",
    "foSetViewSize",
    "foGetViewSize",
    "foScrollBy",
    "foScrollTo",
    "foSetPalette",
    "foGetPalette",
    // Streaming, loading, saving and file checks
    "foStreamBegin",
    "foStreamAdd",
    "foStreamCancel",
    "foLoadDocument",
    "foSaveDocument",
    "foDocumentLength",
    "foGetDocument",
    "foGetFileInfo",
    "foIsLoadable",
    "foIsImportable",
    // Cursors and status
    "foSetCursor",
    "foGetCursor",
    "foQueryType",
    "foGetStatusInfo",
    // Undo and printing
    "foSetUndoCapacity",
    "foEmptyUndoBuffer",
    "foGetUndoCommand",
    "foGetRedoCommand",
    "foUndo",
    "foRedo",
    "foBeginUndoBlock",
    "foEndUndoBlock",
    "foPrint",
    "foGetDefaultPage",
    "foCancelPrinting",
    // Document settings, states and import
    "foSetMargins",
    "foGetMargins",
    "foSetDocumentBGColor",
    "foGetDocumentBGColor",
    "foSetScalingFactor",
    "foGetScalingFactor",
    "foSetBackgroundImage",
    "foHasBackgroundImage",
    "foFindBackgroundFormats",
    "foSaveBackgroundImage",
    "foClearModified",
    "foIsModified",
    "foSetReadOnlyState",
    "foIsReadOnly",
    "foSetEditState",
    "foGetEditState",
    "foSetDocumentFormSize",
    "foGetDocumentFormSize",
    "foSetDocumentSize",
    "foGetSetDocumentSize",
    "foSetMaxDocumentSize",
    "foGetMaxDocumentSize",
    "foSetMinDocumentSize",
    "foGetMinDocumentSize",
    "foSetDocumentAutoGrow",
    "foGetDocumentAutoGrow",
    "foGetActualDocumentSize",
    "foGetMinCalcedDocumentSize",
    "foImportFile",
    // Geometry, bounds, framing and separators
    "foSetGeometry",
    "foGetGeometry",
    "foCalculateGeometryValues",
    "foSetBounds",
    "foGetBounds",
    "foCanCreateSeparator",
    "foCreateSeparator",
    "foCanFrame",
    "foMakeFramed",
    "foClearContent",
    "foGeometryValueToPercent",
    "foGeometryPercentToValue",
    // Main text
    "foSetMainText",
    "foGetMainText",
    "foInsertMainText",
    "foSetMainTextSelectionRange",
    "foGetMainTextSelectionRange",
    "foGetMainTextLength",
    "foCanAnchorToMainText",
    "foGetMainTextLineCount",
    "foGetLineFromChar",
    "foGetLineIndex",
    "foGetLineLength",
    "foGetLine",
    // Selection
    "foSelectMainText",
    "foSelectAllCharsInCurrentText",
    "foSelectByType",
    "foSelectByPoint",
    "foCountComponentsByType",
    "foCountSelections",
    "foCountSelectionsByType",
    "foHasSelection",
    "foSelectionHasType",
    "foQuerySelectionType",
    "foSetSelectionRange",
    "foGetSelectionRange",
    "foGetXrtComponents",
    // Text and data of the selection, clipboard
    "foInsertText",
    "foGetSelectedText",
    "foFindExportFormats",
    "foExportSelection",
    "foPickupSettings",
    "foApplySettings",
    "foSetImageFullSize",
    "foGetImageFullSize",
    "foGetStoredFormat",
    "foGetSelectionSize",
    "foHideSelection",
    "foShowSelectionChildren",
    "foShowSelectionDescendants",
    "foShowDocumentChildren",
    "foShowDocumentDescendants",
    "foAnyHiddenObjects",
    "foCopy",
    "foCut",
    "foPaste",
    "foClear",
    "foCanCopy",
    "foCanCut",
    "foCanPaste",
    "foWriteTypeToPublicClipboard",
    "foWriteAllToPublicClipboard",
    "foPrivateClipboardIsEmpty",
    "foClearPrivateClipboard",
    // Media playback
    "foCanPlaySelection",
    "foPlaySelection",
    "foCanPauseSelection",
    "foPauseSelection",
    "foCanResumeSelection",
    "foResumeSelection",
    "foCanStopSelection",
    "foStopPlayingSelection",
    "foStopAllSound",
    "foGetMediaInUse",
    // Choreography settings, play on download and strata
    "foSetChoreography",
    "foGetChoreography",
    "foCanPlayOnDownload",
    "foSetPlayOnDownload",
    "foGetPlayOnDownload",
    "foSetStratum",
    "foGetStratum",
    "foSetBkImageStratum",
    "foGetBkImageStratum",
    // Hyperlinks
    "foSetDefaultHyperlinkColors",
    "foGetDefaultHyperlinkColors",
    "foSetHyperlinkColors",
    "foGetHyperlinkColors",
    "foSetDefaultHyperlinkStyle",
    "foGetDefaultHyperlinkStyle",
    "foCanCreateHyperlink",
    "foCreateHyperlink",
    "foRemoveHyperlink",
    "foSetHyperlinkInfo",
    "foGetHyperlinkInfo",
    "foSetHyperlinkVisibility",
    "foGetHyperlinkVisibility",
    "foSetAnchorVisibility",
    "foGetAnchorVisibility",
    // Paragraphs, columns and tabs
    "foSetColumns",
    "foGetColumns",
    "foSetColumnStyle",
    "foGetColumnStyle",
    "foGuessAndSetColumnColors",
    "foSetIndent",
    "foGetIndent",
    "foSetJustification",
    "foGetJustification",
    "foSetLineSpacing",
    "foGetLineSpacing",
    "foSetLeading",
    "foGetLeading",
    "foTabCount",
    "foSetTab",
    "foInsertColumnBreak",
    "foSetTabList",
    "foGetTabList",
    // Character formatting
    "foSetTextFace",
    "foGetTextFace",
    "foSetTextStyles",
    "foGetTextStyles",
    "foSetTypeSize",
    "foGetTypeSize",
    "foSetTextColor",
    "foGetTextColor",
    "foSetTextBGColor",
    "foGetTextBGColor",
    "foSetFont",
    "foGetFont",
    "foSetHFONT",
    "foGetHFONT",
    "foSetInvisiblesVisibility",
    "foGetInvisiblesVisibility",
    // Frame, border and separator styles and colours
    "foSetBorderStyle",
    "foGetBorderStyle",
    "foSetFrameStyle",
    "foGetFrameStyle",
    "foSetSeparatorStyle",
    "foGetSeparatorStyle",
    "foSetFrameColor",
    "foSetSeparatorColor",
    "foGetFrameColor",
    "foGetSeparatorColor",
    "foGuessAndSetFrameColors",
    "foGuessAndSetSeparatorColors",
    // Arrange, align, same size and locks
    "foArrange",
    "foCanArrange",
    "foAlign",
    "foCanAlign",
    "foMakeSameSize",
    "foLockPosition",
    "foLockSize",
    "foCanLockPosition",
    "foCanUnlockPosition",
    "foCanLockSize",
    "foCanUnlockSize",
};

// The engine loaded for one test, freed at its end.
class Engine {
public:
    // A constructor cannot return the failure, so a library that does not load leaves a null
    // module. Each test therefore asserts Module() before it calls Get.
    Engine() : module_(LoadLibraryA("folioeng.dll")) {}
    // Copying is forbidden because two objects with the same module would each call FreeLibrary
    // for a single load.
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    // Pointers obtained through Get lead into the library and must not be called once this has
    // run, so the object has to outlive every use of them.
    ~Engine() {
        if (module_)
            FreeLibrary(module_);
    }
    HMODULE Module() const { return module_; }

    // The export as a function of the given type; null when absent.
    template <class F> F Get(const char* name) const {
        // The step through void* lets the pointer from GetProcAddress become any function type.
        // Nothing compares F with the real signature: a wrong parameter list compiles and only
        // goes wrong when the function is called.
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

private:
    HMODULE module_;
};

using CodeOf = uint16_t (*)();
using StartUp = uint16_t (*)(HWND);
using HandleCode = uint16_t (*)(void*);

// Comparing whole sets works in both directions: a name missing from the library fails, and so
// does an export that was added without being listed above.
TEST(Exports, TheTableHoldsExactlyTheEnginesNames) {
    Engine engine;
    ASSERT_NE(engine.Module(), nullptr);
    EXPECT_EQ(ModuleExportNames(engine.Module()), kExports);
}

// The undo and print exports on a fresh document.
void CheckUndoAndPrint(const Engine& engine, void* handle) {
    // This holds only while nothing has been done to the document, so the function has to run
    // before the document is changed or loaded.
    EXPECT_EQ(engine.Get<HandleCode>("foUndo")(handle), 0x8480); // an empty history
    // Here 0 is the answer itself, no command to undo, and not a sign of success as it is for most
    // of the calls around it.
    EXPECT_EQ(engine.Get<HandleCode>("foGetUndoCommand")(handle), 0);
    using Print = uint16_t (*)(void*, HDC, const void*, const char*, uint32_t, uint32_t);
    int32_t page[10] = {0, 0, 600, 800};
    // The refusal with 0x3482 is wanted. The status is fetched directly afterwards, before any
    // other export is called.
    EXPECT_EQ(engine.Get<Print>("foPrint")(handle, nullptr, page, "doc", 3, 2), 0x3482);
    // The status record is handled as 272 raw bytes, so the test depends on the binary layout
    // alone and not on a header of the engine.
    uint8_t status[272] = {};
    const uint32_t size = sizeof status;
    // The record starts with its own size, which the caller fills in before the call.
    std::memcpy(status, &size, 4);
    ASSERT_EQ(engine.Get<uint16_t (*)(void*)>("foGetStatusInfo")(status), 0);
    uint16_t kind = 0;
    int32_t code = 0;
    // The kind is the two bytes at offset 4 and the code the four bytes at 268, which end the
    // record exactly: 268 + 4 = 272. Copying them out avoids reading through a misaligned or
    // wrongly typed pointer.
    std::memcpy(&kind, status + 4, 2);
    std::memcpy(&code, status + 268, 4);
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(code, -10);
    // The profile of the test prefix names no printer.
    EXPECT_EQ(engine.Get<uint16_t (*)(void*, void*)>("foGetDefaultPage")(handle, page), 0x8480);
}

// Saves the document, loads the file back, checks its bytes and displays it.
void LoadAndDisplay(const Engine& engine, void* handle, HWND window) {
    // GetTempPathA returns a path that ends in a backslash, so the file name can be appended
    // directly. The process id in the name keeps two test runs at the same time from sharing one
    // file.
    char folder[MAX_PATH] = {};
    GetTempPathA(sizeof folder, folder);
    const std::string path =
        std::string(folder) + "fo_exports_" + std::to_string(GetCurrentProcessId()) + ".fo";
    using PathCode = uint16_t (*)(void*, const char*);
    // The file is written from the document and loaded back through the same handle, so the later
    // comparison is between what was saved and what the document holds after its own file was
    // read.
    ASSERT_EQ(engine.Get<PathCode>("foSaveDocument")(handle, path.c_str()), 0);
    ASSERT_EQ(engine.Get<PathCode>("foLoadDocument")(handle, path.c_str()), 0);
    std::vector<uint8_t> file;
    // If the file cannot be opened the vector stays empty, and the length comparison below reports
    // it for any document whose length is not 0.
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        // The variable is an int because fgetc returns EOF outside the range of a byte; in a char,
        // a byte of 0xFF could be taken for the end of the file.
        for (int c; (c = std::fgetc(in)) != EOF;)
            file.push_back(static_cast<uint8_t>(c));
        std::fclose(in);
    }
    // The bytes are in memory by now, so the file goes before the checks that could leave the
    // function early.
    DeleteFileA(path.c_str());
    using Length = uint32_t (*)(void*);
    // This has to stop the function on a mismatch, because the buffer for foGetDocument is sized
    // from the file.
    ASSERT_EQ(engine.Get<Length>("foDocumentLength")(handle), file.size());
    std::vector<uint8_t> bytes(file.size());
    // The size of the buffer goes in by address. The document is asked for in a single call, so
    // the buffer must hold all of it.
    uint32_t length = static_cast<uint32_t>(bytes.size());
    uint16_t last = 0;
    using GetDocument = uint16_t (*)(void*, uint32_t, void*, uint32_t*, uint16_t*);
    ASSERT_EQ(engine.Get<GetDocument>("foGetDocument")(handle, 0, bytes.data(), &length, &last), 0);
    EXPECT_EQ(bytes, file);
    // Creates an update region on purpose. No messages are dispatched between here and the check,
    // so foDisplay itself has to leave the region empty.
    InvalidateRect(window, nullptr, FALSE);
    EXPECT_EQ(engine.Get<HandleCode>("foDisplay")(handle), 0);
    EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
}

// Each round goes through the full order: load, start, create, use, dispose, shut down, free. The
// second round shows that a start works again after a shutdown and a release of the library.
TEST(Exports, AHostRunTwiceThenUnload) {
    using Params = struct {
        // Passed to foInitDocument by address, so the order and types of these members are a
        // binary contract and must not be rearranged.
        HWND window;
        const void* creationInfo;
        int32_t x, y;
    };
    using SetCallback = TestHost::SetCallback;
    for (int round = 0; round < 2; ++round) {
        Engine engine;
        ASSERT_NE(engine.Module(), nullptr);
        auto startUp = engine.Get<StartUp>("foStartUp");
        auto shutDown = engine.Get<CodeOf>("foShutDown");
        auto init = engine.Get<uint16_t (*)(void**, const Params*)>("foInitDocument");
        auto dispose = engine.Get<uint16_t (*)(void**)>("foDisposeDocument");
        auto getWindow = engine.Get<HWND (*)(void*)>("foGetWindow");
        // Get gives null for a name that is not exported; checking all five here keeps the calls
        // below from jumping through a null pointer.
        ASSERT_TRUE(startUp && shutDown && init && dispose && getWindow);
        ASSERT_EQ(startUp(nullptr), 0);
        {
            // The inner scope ends the host before foShutDown is called and well before the
            // library is freed. The host was given a function of the library, so it must not
            // outlive it.
            TestHost host(320, 240, engine.Get<SetCallback>("foSetCallbackFunction"));
            const Params params{host.Window(), nullptr, 72, 72};
            void* handle = nullptr;
            ASSERT_EQ(init(&handle, &params), 0);
            EXPECT_EQ(getWindow(handle), host.Window());
            // Once is enough, and it has to come before LoadAndDisplay because it expects an empty
            // undo history.
            if (round == 0)
                CheckUndoAndPrint(engine, handle);
            // A failed assertion in this helper leaves only the helper, so the document is still
            // disposed of and the engine still shut down.
            LoadAndDisplay(engine, handle, host.Window());
            // Dispose takes the address of the handle, not its value, and sets the variable to
            // null so that the caller keeps no stale handle.
            EXPECT_EQ(dispose(&handle), 0);
            EXPECT_EQ(handle, nullptr);
        }
        EXPECT_EQ(shutDown(), 0);
    }
}

// The engine is started but no document is created. What a null handle gives depends on the group:
// 0x8480 for the undo calls, 0 for the two that return a command, and 0x747E for the print
// exports.
TEST(Exports, UndoAndPrintWithoutAHandleGiveTheirFamilysAnswer) {
    Engine engine;
    ASSERT_NE(engine.Module(), nullptr);
    ASSERT_EQ(engine.Get<StartUp>("foStartUp")(nullptr), 0);
    for (const char* name : {"foEmptyUndoBuffer", "foUndo", "foRedo"})
        EXPECT_EQ(engine.Get<HandleCode>(name)(nullptr), 0x8480) << name;
    // These return a command and not a result code, so the answer for no document is 0, the same
    // as for an empty history.
    for (const char* name : {"foGetUndoCommand", "foGetRedoCommand"})
        EXPECT_EQ(engine.Get<HandleCode>(name)(nullptr), 0) << name;
    EXPECT_EQ(engine.Get<uint16_t (*)(void*, int32_t)>("foBeginUndoBlock")(nullptr, 16), 0x8480);
    EXPECT_EQ(engine.Get<uint16_t (*)(void*, int32_t)>("foEndUndoBlock")(nullptr, 0), 0x8480);
    // Takes no handle, so it is the one undo export here that succeeds.
    EXPECT_EQ(engine.Get<uint16_t (*)(uint32_t, uint32_t)>("foSetUndoCapacity")(100, 10), 0);
    // The print exports reach no document: their exception answer.
    EXPECT_EQ(engine.Get<HandleCode>("foCancelPrinting")(nullptr), 0x747E);
    using Print = uint16_t (*)(void*, HDC, const void*, const char*, uint32_t, uint32_t);
    // With a live document the same export gave 0x3482 for its arguments; without one it gives
    // 0x747E before any argument matters to the result.
    EXPECT_EQ(engine.Get<Print>("foPrint")(nullptr, nullptr, nullptr, nullptr, 0, 0), 0x747E);
    int32_t page[10] = {};
    // Again the handle decides: on an open document this call was answered with 0x8480.
    EXPECT_EQ(engine.Get<uint16_t (*)(void*, void*)>("foGetDefaultPage")(nullptr, page), 0x747E);
    // The shutdown has to succeed after all these refusals, which shows that none of them left the
    // engine unusable.
    EXPECT_EQ(engine.Get<CodeOf>("foShutDown")(), 0);
}

} // namespace

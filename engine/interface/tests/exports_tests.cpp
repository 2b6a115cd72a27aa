// folioeng.dll as a host sees it: loaded with LoadLibraryA and called through GetProcAddress
// alone.
#include "pe_exports.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <set>
#include <string>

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
};

// The engine loaded for one test, freed at its end.
class Engine {
public:
    Engine() : module_(LoadLibraryA("folioeng.dll")) {}
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine() {
        if (module_)
            FreeLibrary(module_);
    }
    HMODULE Module() const { return module_; }

    // The export as a function of the given type; null when absent.
    template <class F> F Get(const char* name) const {
        return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }

private:
    HMODULE module_;
};

using CodeOf = uint16_t (*)();
using StartUp = uint16_t (*)(HWND);
using HandleCode = uint16_t (*)(void*);

TEST(Exports, TheTableHoldsExactlyTheEnginesNames) {
    Engine engine;
    ASSERT_NE(engine.Module(), nullptr);
    EXPECT_EQ(ModuleExportNames(engine.Module()), kExports);
}

TEST(Exports, StartAndShutDownTwiceThenUnload) {
    for (int round = 0; round < 2; ++round) {
        Engine engine;
        ASSERT_NE(engine.Module(), nullptr);
        auto startUp = engine.Get<StartUp>("foStartUp");
        auto shutDown = engine.Get<CodeOf>("foShutDown");
        ASSERT_TRUE(startUp && shutDown);
        EXPECT_EQ(startUp(nullptr), 0);
        EXPECT_EQ(shutDown(), 0);
        EXPECT_EQ(startUp(nullptr), 0);
        EXPECT_EQ(shutDown(), 0);
    }
}

TEST(Exports, UndoAndPrintWithoutAHandleGiveTheirFamilysAnswer) {
    Engine engine;
    ASSERT_NE(engine.Module(), nullptr);
    ASSERT_EQ(engine.Get<StartUp>("foStartUp")(nullptr), 0);
    for (const char* name : {"foEmptyUndoBuffer", "foUndo", "foRedo"})
        EXPECT_EQ(engine.Get<HandleCode>(name)(nullptr), 0x8480) << name;
    for (const char* name : {"foGetUndoCommand", "foGetRedoCommand"})
        EXPECT_EQ(engine.Get<HandleCode>(name)(nullptr), 0) << name;
    EXPECT_EQ(engine.Get<uint16_t (*)(void*, int32_t)>("foBeginUndoBlock")(nullptr, 16), 0x8480);
    EXPECT_EQ(engine.Get<uint16_t (*)(void*, int32_t)>("foEndUndoBlock")(nullptr, 0), 0x8480);
    EXPECT_EQ(engine.Get<uint16_t (*)(uint32_t, uint32_t)>("foSetUndoCapacity")(100, 10), 0);
    // The print exports reach no document: their exception answer.
    EXPECT_EQ(engine.Get<HandleCode>("foCancelPrinting")(nullptr), 0x747E);
    using Print = uint16_t (*)(void*, HDC, const void*, const char*, uint32_t, uint32_t);
    EXPECT_EQ(engine.Get<Print>("foPrint")(nullptr, nullptr, nullptr, nullptr, 0, 0), 0x747E);
    int32_t page[10] = {};
    EXPECT_EQ(engine.Get<uint16_t (*)(void*, void*)>("foGetDefaultPage")(nullptr, page), 0x747E);
    EXPECT_EQ(engine.Get<CodeOf>("foShutDown")(), 0);
}

} // namespace

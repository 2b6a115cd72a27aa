// A host's whole run through folioeng.dll, by GetProcAddress alone: every export is called and
// its answer checked by a step of the script, and every export the module has must be named by
// a step.
#include "exports_script.h"
#include "pe_exports.h"

#include <exception>

namespace {

// Exports that are joining the module beside this run: their steps are skipped only while the
// module does not have them yet.
const std::set<std::string> kJoining = {
    "foWriteTypeToPublicClipboard",
    "foWriteAllToPublicClipboard",
    "foPrivateClipboardIsEmpty",
    "foClearPrivateClipboard",
    "foCanCut",
    "foCanCopy",
    "foCanPaste",
    "foCut",
    "foCopy",
    "foPaste",
    "foClear",
    "foInsertText",
    "foGetSelectedText",
    "foFindExportFormats",
    "foGetStoredFormat",
    "foExportSelection",
    "foPickupSettings",
    "foApplySettings",
    "foSetImageFullSize",
    "foGetImageFullSize",
    "foQuerySelectionType",
    "foGetSelectionSize",
    "foHideSelection",
    "foShowSelectionChildren",
    "foShowSelectionDescendants",
    "foShowDocumentChildren",
    "foShowDocumentDescendants",
    "foAnyHiddenObjects",
    "foCountSelections",
    "foCountSelectionsByType",
    "foHasSelection",
    "foSelectionHasType",
};

std::vector<ExportStep> Script() {
    std::vector<ExportStep> steps;
    for (auto part :
         {EngineSteps, ContentSteps, PropertySteps, TextSteps, SelectionSteps, ClosingSteps}) {
        std::vector<ExportStep> more = part();
        steps.insert(steps.end(), more.begin(), more.end());
    }
    return steps;
}

TEST(ExportsRun, EveryExportIsNamedByAStep) {
    HMODULE module = LoadLibraryA("folioeng.dll");
    ASSERT_NE(module, nullptr);
    std::set<std::string> named;
    for (const ExportStep& step : Script())
        named.insert(step.names.begin(), step.names.end());
    const std::set<std::string> exported = ModuleExportNames(module);
    for (const std::string& name : exported)
        EXPECT_TRUE(named.count(name)) << name << " has no step";
    for (const std::string& name : named)
        EXPECT_TRUE(exported.count(name) || kJoining.count(name)) << name << " is not exported";
    EXPECT_EQ(named.size(), 245u);
    FreeLibrary(module);
}

TEST(ExportsRun, AHostCallsEveryExportAndChecksItsAnswer) {
    HMODULE module = LoadLibraryA("folioeng.dll");
    ASSERT_NE(module, nullptr);
    std::set<std::string> called;
    std::set<std::string> waited;
    {
        ExportsScript script(module);
        for (const ExportStep& step : Script()) {
            SCOPED_TRACE(step.title);
            bool waiting = false;
            for (const char* name : step.names)
                waiting = waiting || (!script.Has(name) && kJoining.count(name));
            if (waiting) {
                // What only this step calls is excused until the module is complete.
                waited.insert(step.names.begin(), step.names.end());
                continue;
            }
            try {
                step.run(script);
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
            }
            for (const char* name : step.names)
                EXPECT_TRUE(script.Called().count(name)) << name << " is named but not called";
        }
        called = script.Called();
    }
    for (const std::string& name : ModuleExportNames(module))
        EXPECT_TRUE(called.count(name) || waited.count(name)) << name << " was never called";
    FreeLibrary(module);
}

} // namespace

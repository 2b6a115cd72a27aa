// The document tool's logic with everything around it faked: a recording engine in place of
// folioeng, a fake frame that answers the services the tool sends and opens forms as the frame
// does, a clock, keys and menus the caller sets, boxes recorded, and the support library's core
// routing everything. Shared by the tool's tests and its benchmark; single-threaded, on the
// thread that made the harness.
#pragma once

#include "engine_api.h"
#include "kezcore_contract.h"
#include "prompt_recorder.h"

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace doctool_test {

// ---- The recording engine ----
struct FakeDocument {
    HWND window = nullptr;
    int32_t userLong = 0;
    uint16_t editState = 0;
    bool streaming = false;
    std::vector<uint32_t> adds; // lengths fed
    int32_t setSize[2] = {0, 0};
    int32_t maxSize[2] = {0, 0};
    int32_t viewSize[2] = {0, 0};
    int32_t selection[2] = {0, 0};
    uint16_t selectionAnswer = 0;
};

struct RecordingEngine {
    std::vector<std::string> calls;
    std::map<std::string, uint16_t> answers; // a call's name -> its answer (default 0)
    std::vector<std::unique_ptr<FakeDocument>> documents;
    // Capability answers of the Can exports and the hyperlink test.
    int32_t canPlay = 0, canPause = 0, canResume = 0, canStop = 0, canLink = 0;
    int16_t soundInUse = 0, midiInUse = 0;
    int32_t styles = 0, uniform = 0;
    int16_t justification = 0;
    std::vector<uint8_t> bytes;     // the document foGetDocument copies
    std::vector<std::string> links; // "target|description" of each foCreateHyperlink
    std::vector<std::string> inserted;
    std::function<void(const std::string&)> onCall; // runs inside every call, after recording
    EngineCallback callback = nullptr;

    uint16_t Answer(const std::string& name) const;
    void Record(const std::string& call);
    // The calls whose text starts with prefix.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
    size_t Count(const std::string& prefix) const;
};
RecordingEngine& Recorder();
FakeDocument* DocumentOf(foliotool::Handle handle);
const foliotool::EngineApi& RecordingTable();

// ---- The fake frame ----
struct FakeForm {
    intptr_t object = 0;
    uint32_t formId = 0;
    HWND parent = nullptr;
    ToolObjectRecord record = {};
};

struct FakeFrame {
    std::vector<std::string> calls; // "(1, 1, 274) 2 7 0 0 1" ...
    std::map<std::pair<intptr_t, uint32_t>, intptr_t> properties;
    std::vector<std::unique_ptr<FakeForm>> forms;
    bool makeForms = true; // (1, 1, 247) opens a form
    int16_t formKind = 8;  // kind of the objects the forms hold
    intptr_t fileType = 7; // (1, 8, 66) answer and "FLX"'s id
    bool typeRegistered = false;
    intptr_t busy = 0;                         // (1, 7, 16)
    int32_t offerStatus = 0;                   // status (1, 47, 62) leaves
    std::string screenName;                    // (1, 13, 15)
    std::map<intptr_t, std::string> filePaths; // (1, 8, 4, object, 8)
    HDC printerDc = nullptr;                   // (1, 8, 4, object, 28) makes one like it
    std::vector<HDC> printerDcsMade;
    std::map<intptr_t, int16_t> dropKinds; // (1, 24, 6)
    std::map<intptr_t, std::string> dropTargets, dropDescriptions;
    std::vector<std::pair<int, intptr_t>> sentSecondBroadcasts; // kind 10
    LOGPALETTE* palette = nullptr;
    std::map<uint32_t, intptr_t> bitmapRecords; // picture id -> (1, 1, 309) answer

    FakeForm* FormOfValue(uint32_t formId);
    FakeForm* FormOfObject(intptr_t object);
    std::vector<std::string> CallsOf(const std::string& service) const;
};
FakeFrame& Frame();

// ---- Another tool that answers sound requests and hears releases ----
struct OtherTool {
    bool answers = false; // answers requests at all
    uint32_t requestAnswer = 1;
    uint32_t releaseAnswer = 0;     // 2 asks for the second release
    std::vector<std::string> heard; // "request owner priority" ...
};
OtherTool& Other();

// ---- Desktop ----
struct FakeDesktop {
    uint64_t now = 1000;
    bool controlDown = false;
    std::vector<std::vector<std::string>> menus; // the texts of each tracked menu ("-" a separator,
                                                 // "~" marks a greyed entry)
};
FakeDesktop& Desk();

// Sends atom `atom` of the atom set `id` (31 the form's, 20 playback) with the data, for the form
// of formValue; the atom's answer, 77 where the atom leaves the default result.
intptr_t SendAtom(int id, int atom, const void* data, size_t length, uint32_t formValue);

// The fakes in place for one run of the tool: Install gives a fresh engine, frame and desktop,
// Remove stops the tool if it was started and takes everything away again.
class DocToolHarness {
public:
    DocToolHarness() = default;
    DocToolHarness(const DocToolHarness&) = delete;
    DocToolHarness& operator=(const DocToolHarness&) = delete;

    // Starts the support library's core once for the program; false when the recording engine's
    // table was refused.
    bool Install();
    void Remove();
    // ToolInit; true when the tool started. The multimedia tick is stopped again: the caller
    // plays the timer itself, as a real tick would take the permission at any moment.
    bool StartTool();
    // Writes a file of size bytes in the program's temporary folder; its path.
    static std::string WriteFile(const std::string& name, size_t size);
    // Opens a form through the tool's own local-file path, or through a kind-8 create.
    FakeForm* CreateForm(int16_t kind = 8);
    foliotool::Handle HandleOf(const FakeForm* form);
    // Sends the kind-8 object message for a form.
    intptr_t ObjectMessage(FakeForm* form, int message, int32_t* status = nullptr);
    // Log lines of the support library written since Install that start with lead.
    std::vector<std::string> LogSince(const std::string& lead) const;
    // Closes a form as its user would, by destroying its window.
    static void CloseForm(FakeForm* form);
    // Makes the engine's callbacks close the form inside the first engine call whose text
    // starts with call; *closedAt, when given, gets the number of calls recorded by then.
    static void CloseFormDuring(FakeForm* form, const std::string& call,
                                size_t* closedAt = nullptr);

protected:
    prompt_test::PromptRecorder prompts_;
    SharedInfoBlock block_ = {};
    ToolRecord record_ = {};
    HWND frameWindow_ = nullptr;
    bool started_ = false;
    size_t logStart_ = 0;
};

} // namespace doctool_test

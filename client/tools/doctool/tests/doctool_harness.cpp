/*
 * Replaces the engine, the frame's services, the desktop and a second tool with recording doubles,
 * so the document tool can run inside a test. The functions in kTable log calls as text in the
 * recorder and give back prepared answers; the service handlers do the same on the fake frame.
 * Install resets this shared global state and registers the handlers, StartTool then runs the
 * tool's Init, and Remove takes it all down again. Tests read the results back by matching the
 * start of the logged lines, so the wording of a line is part of the contract.
 */
#include "doctool_harness.h"

#include "desktop_seam.h"
#include "kezcore.h"
#include "sound.h"
#include "test_support.h"
#include "tool_lifecycle.h"
#include "tool_state.h"

#include <mmsystem.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

using namespace foliotool;

namespace doctool_test {
namespace {

// Install deletes the engine and the frame and makes new ones, so a reference taken from
// Recorder() or Frame() must not be kept from one test to the next. The other two are reset by
// assignment and keep their addresses.
RecordingEngine* g_engine = new RecordingEngine;
FakeFrame* g_frame = new FakeFrame;
OtherTool g_other;
FakeDesktop g_desktop;

// Single spaces between the values and none at the ends: {3, 0, -1} becomes "3 0 -1".
std::string Join(std::initializer_list<long long> values) {
    std::ostringstream text;
    bool first = true;
    for (long long value : values) {
        text << (first ? "" : " ") << value;
        first = false;
    }
    return text.str();
}

// Null for a handle that was disposed of or never made, which is why the callers test the result.
FakeDocument* Doc(Handle handle) {
    return DocumentOf(handle);
}

// ---- The recording engine's table ----
uint16_t StartUp(HWND) {
    // Recording comes before the answer is looked up, because a test's hook may run inside Record
    // and change things, such as closing a form, in the middle of the call.
    Recorder().Record("startUp");
    return Recorder().Answer("startUp");
}
uint16_t ShutDown() {
    Recorder().Record("shutDown");
    return 0;
}
uint16_t SetCallback(EngineCallback callback) {
    Recorder().Record("setCallbackFunction");
    const uint16_t answer = Recorder().Answer("setCallbackFunction");
    // A refused callback is not kept, so a test cannot fire events through one the engine turned
    // down.
    if (answer == 0)
        Recorder().callback = callback;
    return answer;
}
uint16_t SetCursor(uint32_t index, HICON cursor) {
    // The cursor is logged as 1 or 0, since a handle's value differs from run to run.
    Recorder().Record("setCursor " + Join({index, cursor != nullptr ? 1 : 0}));
    return 0;
}
uint16_t SetPalette(HPALETTE) {
    Recorder().Record("setPalette");
    return 0;
}
uint16_t Idle() {
    Recorder().Record("idle");
    return 0;
}
uint16_t InitDocument(Handle* out, const DocumentInitParams* params) {
    Recorder().Record("initDocument");
    const uint16_t answer = Recorder().Answer("initDocument");
    // A prepared error returns before a document exists and leaves the caller's handle as it was.
    if (answer != 0)
        return answer;
    // The handle is the address of the heap object. That address stays the same when the vector of
    // owners grows or drops another document.
    auto document = std::make_unique<FakeDocument>();
    document->window = params->window;
    *out = reinterpret_cast<Handle>(document.get());
    Recorder().documents.push_back(std::move(document));
    return 0;
}
uint16_t DisposeDocument(Handle* handle) {
    Recorder().Record("disposeDocument");
    auto& documents = Recorder().documents;
    // Erasing invalidates the iterator, so the loop must end right there. The caller's handle is
    // set to null even when no document matched.
    for (auto it = documents.begin(); it != documents.end(); ++it)
        if (reinterpret_cast<Handle>(it->get()) == *handle) {
            documents.erase(it);
            break;
        }
    *handle = nullptr;
    return 0;
}
uint16_t SetUserLong(Handle handle, int32_t value) {
    if (FakeDocument* document = Doc(handle))
        document->userLong = value;
    return 0;
}
uint16_t GetUserLong(Handle handle, int32_t* out) {
    // An unknown handle answers with a nonzero code and leaves the output alone.
    FakeDocument* document = Doc(handle);
    if (document == nullptr)
        return 0x4481;
    *out = document->userLong;
    return 0;
}
HWND GetWindowOf(Handle handle) {
    FakeDocument* document = Doc(handle);
    return document != nullptr ? document->window : nullptr;
}
uint16_t SetEditState(Handle handle, uint16_t state) {
    Recorder().Record("setEditState " + Join({state}));
    if (FakeDocument* document = Doc(handle))
        document->editState = state;
    return 0;
}
uint16_t GetEditState(Handle handle) {
    FakeDocument* document = Doc(handle);
    return document != nullptr ? document->editState : 0;
}
uint16_t CannedBrowserInfo(BrowserInfo* out) {
    *out = BrowserInfo{};
    return 0;
}
uint16_t SetBrowserInfo(const BrowserInfo*) {
    return 0;
}
uint16_t StreamBegin(Handle handle, const void*, uint32_t length, uint16_t*,
                     const uint16_t* flags) {
    // A missing flags pointer is logged as -1, which no uint16_t value can be mistaken for.
    Recorder().Record("streamBegin " + Join({length, flags != nullptr ? *flags : -1}));
    const uint16_t answer = Recorder().Answer("streamBegin");
    // The document counts as streaming only when the prepared answer accepts the stream.
    if (answer == 0)
        if (FakeDocument* document = Doc(handle))
            document->streaming = true;
    return answer;
}
uint16_t StreamAdd(Handle handle, const void*, uint32_t length, uint16_t*) {
    // The second number is the tool's tickPermitted at the moment of the call, so a test can check
    // whether ticks were let in while data was being added.
    Recorder().Record("streamAdd " + Join({length, foliotool::Tool().tickPermitted.load()}));
    // The length is kept even if the prepared answer then reports an error.
    if (FakeDocument* document = Doc(handle))
        document->adds.push_back(length);
    return Recorder().Answer("streamAdd");
}
uint16_t StreamCancel(Handle) {
    Recorder().Record("streamCancel");
    return 0;
}
// The length and the bytes come from the recorder and are the same for any handle.
uint32_t DocumentLength(Handle) {
    return static_cast<uint32_t>(Recorder().bytes.size());
}
// With 10 bytes prepared, offset 8 and a length of 5, only 2 are available: 2 are copied, the
// length becomes 2 and last becomes 1. At offset 10 or beyond nothing is copied and last is 1 as
// well.
uint16_t GetDocument(Handle, uint32_t offset, void* buffer, uint32_t* length, uint16_t* last) {
    const auto& bytes = Recorder().bytes;
    const uint32_t available =
        offset < bytes.size() ? static_cast<uint32_t>(bytes.size()) - offset : 0;
    const uint32_t count = std::min(*length, available);
    // An empty vector may have a null data pointer, which memcpy must not be given even for 0
    // bytes.
    if (count > 0)
        std::memcpy(buffer, bytes.data() + offset, count);
    *length = count;
    *last = offset + count >= bytes.size() ? 1 : 0;
    return 0;
}
uint16_t SaveDocument(Handle, const char* path) {
    Recorder().Record(std::string("saveDocument ") + path);
    return Recorder().Answer("saveDocument");
}
uint16_t Display(Handle) {
    Recorder().Record("display");
    return 0;
}
uint16_t Activate(Handle) {
    Recorder().Record("activateWindow");
    return 0;
}
uint16_t Deactivate(Handle) {
    Recorder().Record("deactivateWindow");
    return 0;
}
uint16_t MouseDown(Handle, int32_t, int32_t) {
    Recorder().Record("mouseDown");
    return 0;
}
uint16_t MouseMove(Handle, int32_t, int32_t) {
    Recorder().Record("mouseMove");
    return 0;
}
uint16_t MouseUp(Handle, int32_t, int32_t) {
    Recorder().Record("mouseUp");
    return 0;
}
uint16_t KeyDown(Handle, uint32_t key) {
    Recorder().Record("keyDown " + Join({key}));
    return Recorder().Answer("keyDown");
}
uint16_t Character(Handle, uint32_t character) {
    Recorder().Record("char " + Join({character}));
    return Recorder().Answer("char");
}
uint16_t SelectByPoint(Handle, int32_t, int32_t) {
    Recorder().Record("selectByPoint");
    return 0;
}
uint16_t ScrollBy(Handle, int32_t unit, int32_t dx, int32_t dy) {
    Recorder().Record("scrollBy " + Join({unit, dx, dy}));
    return 0;
}
uint16_t ScrollTo(Handle, int32_t x, int32_t y) {
    Recorder().Record("scrollTo " + Join({x, y}));
    return 0;
}
uint16_t GetViewSize(Handle handle, int32_t* size) {
    FakeDocument* document = Doc(handle);
    size[0] = document != nullptr ? document->viewSize[0] : 0;
    size[1] = document != nullptr ? document->viewSize[1] : 0;
    return 0;
}
uint16_t SetViewSize(Handle handle, const int32_t* size) {
    // Logged before the lookup, so a call with a stale handle still shows up in the record.
    Recorder().Record("setViewSize " + Join({size[0], size[1]}));
    if (FakeDocument* document = Doc(handle)) {
        document->viewSize[0] = size[0];
        document->viewSize[1] = size[1];
    }
    return 0;
}
uint16_t GetSetSize(Handle handle, int32_t* size) {
    // This size query is logged, whereas GetViewSize and GetMaxSize leave no line.
    Recorder().Record("getSetDocumentSize");
    FakeDocument* document = Doc(handle);
    size[0] = document != nullptr ? document->setSize[0] : 0;
    size[1] = document != nullptr ? document->setSize[1] : 0;
    return 0;
}
uint16_t GetMaxSize(Handle handle, int32_t* size) {
    FakeDocument* document = Doc(handle);
    size[0] = document != nullptr ? document->maxSize[0] : 0;
    size[1] = document != nullptr ? document->maxSize[1] : 0;
    return 0;
}
int32_t CanPlay(Handle, int16_t*) {
    return Recorder().canPlay;
}
int32_t CanPause(Handle, int16_t*) {
    return Recorder().canPause;
}
int32_t CanResume(Handle, int16_t*) {
    return Recorder().canResume;
}
int32_t CanStop(Handle, int16_t*) {
    return Recorder().canStop;
}
uint16_t Play(Handle) {
    Recorder().Record("playSelection");
    return 0;
}
uint16_t Pause(Handle) {
    Recorder().Record("pauseSelection");
    return 0;
}
uint16_t Resume(Handle) {
    Recorder().Record("resumeSelection");
    return 0;
}
uint16_t StopPlaying(Handle) {
    Recorder().Record("stopPlayingSelection");
    return 0;
}
uint16_t StopAllSound() {
    Recorder().Record("stopAllSound");
    return 0;
}
uint16_t EnableSound(uint16_t wave, uint16_t midi) {
    Recorder().Record("enableSound " + Join({wave, midi}));
    return 0;
}
uint16_t MediaInUse(int16_t* sound, int16_t* midi) {
    *sound = Recorder().soundInUse;
    *midi = Recorder().midiInUse;
    return 0;
}
uint16_t TextStyles(Handle, int32_t* styles, int32_t* uniform) {
    *styles = Recorder().styles;
    *uniform = Recorder().uniform;
    return 0;
}
uint16_t Justification(Handle, int16_t* justification, int16_t* same) {
    *justification = Recorder().justification;
    *same = 1;
    return 0;
}
int32_t CanLink(Handle) {
    return Recorder().canLink;
}
uint16_t CreateLink(Handle, const HyperlinkInfo* info) {
    // Built from pointer and length rather than up to a terminator, so a wrong length from the
    // tool shows in the logged text.
    std::string target(reinterpret_cast<const char*>(info->data1), info->length1);
    std::string description(reinterpret_cast<const char*>(info->data2), info->length2);
    Recorder().Record("createHyperlink " + target + "|" + description);
    Recorder().links.push_back(target + "|" + description);
    return 0;
}
uint16_t GetRange(Handle handle, int32_t* start, int32_t* end, int16_t*, int16_t*) {
    Recorder().Record("getSelectionRange");
    FakeDocument* document = Doc(handle);
    if (document == nullptr)
        return 0x8480;
    *start = document->selection[0];
    *end = document->selection[1];
    // For a known document the range has been written by now, even if the prepared answer is an
    // error code; a test can thus pair a failure with believable values.
    return document->selectionAnswer;
}
uint16_t SetRange(Handle handle, int32_t start, int32_t end) {
    Recorder().Record("setSelectionRange " + Join({start, end}));
    if (FakeDocument* document = Doc(handle)) {
        document->selection[0] = start;
        document->selection[1] = end;
    }
    return 0;
}
uint16_t InsertText(Handle, const char* text, int32_t length) {
    // The text needs no terminator. The length must not be negative, since the cast would turn it
    // into a huge size.
    Recorder().Record("insertText " + std::string(text, static_cast<size_t>(length)));
    Recorder().inserted.emplace_back(text, static_cast<size_t>(length));
    return 0;
}
uint16_t Copy(Handle) {
    Recorder().Record("copy");
    return 0;
}
uint16_t Paste(Handle) {
    Recorder().Record("paste");
    return 0;
}
uint16_t WriteAll() {
    Recorder().Record("writeAllToPublicClipboard");
    return 0;
}
uint16_t DefaultPage(Handle, PageRecord* out) {
    Recorder().Record("getDefaultPage");
    *out = PageRecord{};
    // Right and bottom are filled in even when the prepared answer reports a failure, so callers
    // have to go by the answer.
    out->right = 2400;
    out->bottom = 3300;
    return Recorder().Answer("getDefaultPage");
}
uint16_t Print(Handle, HDC, const PageRecord* page, const char* title, uint32_t first,
               uint32_t last) {
    // The page's right and bottom are part of the line, which lets a test check the fitting to the
    // paper through the print call.
    Recorder().Record("print " + std::string(title) + " " +
                      Join({first, last, page->right, page->bottom}));
    return Recorder().Answer("print");
}

// The entries are matched to EngineApi's fields by position. Swapping two functions of the same
// signature, such as Play and Pause, still compiles and sends calls to the wrong one, so a new
// field must be added at the same place here.
const EngineApi kTable = {
    StartUp,        ShutDown,
    SetCallback,    SetCursor,
    SetPalette,     Idle,
    InitDocument,   DisposeDocument,
    SetUserLong,    GetUserLong,
    GetWindowOf,    SetEditState,
    GetEditState,   CannedBrowserInfo,
    SetBrowserInfo, StreamBegin,
    StreamAdd,      StreamCancel,
    DocumentLength, GetDocument,
    SaveDocument,   Display,
    Activate,       Deactivate,
    MouseDown,      MouseMove,
    MouseUp,        KeyDown,
    Character,      SelectByPoint,
    ScrollBy,       ScrollTo,
    GetViewSize,    SetViewSize,
    GetSetSize,     GetMaxSize,
    CanPlay,        CanPause,
    CanResume,      CanStop,
    Play,           Pause,
    Resume,         StopPlaying,
    StopAllSound,   EnableSound,
    MediaInUse,     TextStyles,
    Justification,  CanLink,
    CreateLink,     GetRange,
    SetRange,       InsertText,
    Copy,           Paste,
    WriteAll,       DefaultPage,
    Print,
};

// ---- The fake frame's services ----
std::string ServiceCall(int kind, int id, uint32_t message, const intptr_t* args, int count) {
    std::ostringstream text;
    text << "(" << kind << ", " << id << ", " << (message & 0xFFFF) << ")";
    for (int i = 0; i < count; ++i)
        text << " " << static_cast<long long>(args[i]);
    return text.str();
}

FakeForm* OpenForm(uint32_t formId) {
    FakeFrame& frame = Frame();
    auto form = std::make_unique<FakeForm>();
    // The first form gets 0x5001 and the second 0x5002. Closed forms stay in the list until the
    // test ends, so a value is not handed out twice.
    form->object = 0x5000 + static_cast<intptr_t>(frame.forms.size()) + 1;
    form->formId = formId;
    form->parent = CreateWindowExA(0, "STATIC", "form", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480,
                                   nullptr, nullptr, nullptr, nullptr);
    ToolObjectRecord& record = form->record;
    record.kind = frame.formKind;
    record.parentWindow = form->parent;
    record.ownerToolId = kToolId;
    record.requestedWidth = 600;
    record.requestedHeight = 400;
    record.formObject = form->object;
    // Moving the unique_ptr leaves the form where it is, so this pointer stays good. The form must
    // be in the list before the create message goes out, because the tool may ask the frame about
    // it while handling that message.
    FakeForm* made = form.get();
    frame.forms.push_back(std::move(form));
    int32_t status = 0;
    SendToolMessage(TOOL_KIND_OBJECT, TOOL_ID_BROADCAST, TOOL_OBJECT_CREATE, &status, 1,
                    reinterpret_cast<intptr_t>(&made->record));
    return made;
}

intptr_t FrameService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    FakeFrame& frame = Frame();
    const unsigned number = message & 0xFFFF;
    *status = 1;
    switch (number) {
    case 247:
        frame.calls.push_back(ServiceCall(1, 1, message, args, 5));
        // With makeForms off the request is only logged, which lets a test play out a form that
        // does not appear.
        if (frame.makeForms)
            OpenForm(static_cast<uint32_t>(args[4]));
        return 0;
    case 43: {
        frame.calls.push_back(ServiceCall(1, 1, message, args, 2));
        // Message 43 carries the form value in its first argument, message 250 in its second;
        // otherwise the two answer alike, with 0 for an unknown form.
        FakeForm* form = frame.FormOfValue(static_cast<uint32_t>(args[0]));
        return form != nullptr ? form->object : 0;
    }
    case 250: {
        frame.calls.push_back(ServiceCall(1, 1, message, args, 2));
        FakeForm* form = frame.FormOfValue(static_cast<uint32_t>(args[1]));
        return form != nullptr ? form->object : 0;
    }
    case 46:
        frame.calls.push_back(ServiceCall(1, 1, message, args, 1));
        return args[0];
    case 232: {
        frame.calls.push_back(ServiceCall(1, 1, message, args, 2));
        // Only a first argument of 17 closes the form. The line is logged beforehand, so it
        // precedes whatever the tool does on losing its window.
        if (FakeForm* form = frame.FormOfObject(args[1]); form != nullptr && args[0] == 17)
            DocToolHarness::CloseForm(form);
        return 1;
    }
    case 273:
        // The 32 is fixed text in the logged line; the first argument itself is not looked at.
        frame.calls.push_back("(1, 1, 273) 32 " +
                              std::string(reinterpret_cast<const char*>(args[1])));
        return 0;
    case 301:
        frame.calls.push_back(ServiceCall(1, 1, message, args, 1));
        return reinterpret_cast<intptr_t>(frame.palette);
    case 309:
        frame.calls.push_back(ServiceCall(1, 1, message, args, 2));
        // Counting first avoids adding an empty entry to the map. An answer of 0 leads the tool to
        // ask for the picture itself.
        return frame.bitmapRecords.count(static_cast<uint32_t>(args[1]))
                   ? frame.bitmapRecords[static_cast<uint32_t>(args[1])]
                   : 0;
    default:
        // Messages without a case of their own are logged with five arguments and answered with 0.
        frame.calls.push_back(ServiceCall(1, 1, message, args, 5));
        return 0;
    }
}

intptr_t PropertyService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    FakeFrame& frame = Frame();
    *status = 1;
    switch (message & 0xFFFF) {
    case 5:
        // The fourth argument points at the value instead of holding it, so the value is copied
        // out through it. The key pairs the third argument with the first, and message 10 reads
        // with the same pair.
        std::memcpy(&frame.properties[{args[2], static_cast<uint32_t>(args[0])}],
                    reinterpret_cast<void*>(args[3]), sizeof(intptr_t));
        return 1;
    case 10:
        // A property that was not set reads as 0, since the map then makes a zero entry.
        return frame.properties[{args[2], static_cast<uint32_t>(args[0])}];
    default:
        frame.calls.push_back(ServiceCall(1, 2, message, args, 3));
        return 0;
    }
}

intptr_t FileTypeService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    FakeFrame& frame = Frame();
    *status = 1;
    switch (message & 0xFFFF) {
    case 69: {
        const char* extension = reinterpret_cast<const char*>(args[0]);
        frame.calls.push_back(std::string("(1, 8, 69) ") + extension);
        // The type is known only between registration (66) and removal (67), or when the test sets
        // the flag itself. The comparison ignores case.
        return frame.typeRegistered && _stricmp(extension, "FLX") == 0 ? frame.fileType : 0;
    }
    case 66:
        frame.calls.push_back(std::string("(1, 8, 66) 0 ") +
                              reinterpret_cast<const char*>(args[1]) + " " +
                              reinterpret_cast<const char*>(args[2]));
        frame.typeRegistered = true;
        return frame.fileType;
    case 67:
        frame.calls.push_back(ServiceCall(1, 8, message, args, 1));
        frame.typeRegistered = false;
        return 1;
    case 4:
        frame.calls.push_back(ServiceCall(1, 8, message, args, 2));
        // The second argument decides what the answer is: 28 asks for a printer context, other
        // values for a file path stored under the first argument.
        if (args[1] == 28) {
            // A new context for every request, as the frame makes one from the printer's.
            HDC made = frame.printerDc != nullptr ? CreateCompatibleDC(frame.printerDc) : nullptr;
            // A null context, when the test set no printer or none could be made, goes back as 0
            // and makes PrintDocument fail. Successful ones are noted here, but deleting them
            // stays with the tool.
            if (made != nullptr)
                frame.printerDcsMade.push_back(made);
            return reinterpret_cast<intptr_t>(made);
        }
        // The pointer leads into the string held by the map, so it is good only until the test
        // changes that entry.
        return frame.filePaths.count(args[0])
                   ? reinterpret_cast<intptr_t>(frame.filePaths[args[0]].c_str())
                   : 0;
    case 3:
        frame.calls.push_back(std::string("(1, 8, 3) ") + std::to_string(args[1]) + " " +
                              reinterpret_cast<const char*>(args[2]));
        return 1;
    default:
        frame.calls.push_back(ServiceCall(1, 8, message, args, 2));
        return 0;
    }
}

intptr_t TransferService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    FakeFrame& frame = Frame();
    const unsigned number = message & 0xFFFF;
    frame.calls.push_back(ServiceCall(1, 7, message, args, 1));
    if (number == 16) {
        *status = 1;
        // The test sets this value; nonzero makes the tool hold back its play requests.
        return frame.busy;
    }
    if (number == 0) {
        // The client's cancel asks the interception handler first.
        int32_t intercepted = 0;
        // While the tool itself is cancelling, its handler takes message 21 with status 1 and
        // answer 0, and the line reads "CANCEL quiet". With no such cancel under way the handler
        // leaves status at 0 and the line reads "CANCEL".
        const intptr_t answer = SendToolMessage(1, 7, 21, &intercepted, 0);
        frame.calls.push_back(intercepted == 1 && answer == 0 ? "CANCEL quiet" : "CANCEL");
        *status = 1;
        return 0;
    }
    *status = 1;
    return 0;
}

intptr_t DropService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    FakeFrame& frame = Frame();
    *status = 1;
    frame.calls.push_back(ServiceCall(1, 24, message, args, 1));
    switch (message & 0xFFFF) {
    case 6:
        // A drop the test did not prepare gets a zero entry and so reads as kind 0.
        return frame.dropKinds[args[0]];
    case 2:
        // The tool receives a copy allocated under the tag "url", not the map's own string; an
        // unprepared drop answers 0.
        return frame.dropTargets.count(args[0]) ? reinterpret_cast<intptr_t>(CopyTagText(
                                                      frame.dropTargets[args[0]].c_str(), "url", 0))
                                                : 0;
    case 29:
        return frame.dropDescriptions.count(args[0])
                   ? reinterpret_cast<intptr_t>(
                         CopyTagText(frame.dropDescriptions[args[0]].c_str(), "url", 0))
                   : 0;
    default:
        return 0;
    }
}

intptr_t SessionService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    FakeFrame& frame = Frame();
    if ((message & 0xFFFF) != 18) {
        *status = 0;
        return 0;
    }
    *status = 1;
    // The form value is the fourth argument, after the three zeros that FormOfAtom passes.
    FakeForm* form = frame.FormOfValue(static_cast<uint32_t>(args[3]));
    return form != nullptr ? form->object : 0;
}

intptr_t AccountService(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    FakeFrame& frame = Frame();
    if ((message & 0xFFFF) != 15) {
        *status = 0;
        return 0;
    }
    *status = 1;
    // An empty screen name answers 0 and leaves the buffer alone, which makes the print footer use
    // the wording without an account.
    if (frame.screenName.empty())
        return 0;
    // 256 is the size of the buffer the print footer passes, so a longer name is cut to 255
    // characters.
    std::snprintf(reinterpret_cast<char*>(args[0]), 256, "%s", frame.screenName.c_str());
    return 1;
}

intptr_t OfferService(uint32_t message, int32_t* status, intptr_t, intptr_t*) {
    if ((message & 0xFFFF) != 62) {
        *status = 0;
        return 0;
    }
    *status = Frame().offerStatus;
    return 0;
}

intptr_t SecondBroadcast(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    // Of the arguments only the third is kept, next to the message number.
    Frame().sentSecondBroadcasts.push_back({static_cast<int>(message & 0xFFFF), args[2]});
    return 0;
}

intptr_t OtherToolHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    const unsigned number = message & 0xFFFF;
    // The range test relies on the three sound messages having consecutive numbers, 20075 to
    // 20077.
    if (number < FO_MSG_SOUND_REQUEST || number > FO_MSG_SOUND_RELEASE2)
        return 0;
    auto* record = reinterpret_cast<SoundPriorityRecord*>(args[0]);
    OtherTool& other = Other();
    other.heard.push_back(std::to_string(number) + " " + std::to_string(record->owner) + " " +
                          std::to_string(record->priority));
    // With answers off the record keeps the 1 it arrived with, just as if no other tool were
    // listening. The second release is only noted and not answered.
    if (number == FO_MSG_SOUND_REQUEST && other.answers)
        record->answer = other.requestAnswer;
    if (number == FO_MSG_SOUND_RELEASE)
        record->answer = other.releaseAnswer;
    return 0;
}

uint64_t FakeTick() {
    return g_desktop.now;
}
SHORT FakeKeyState(int key) {
    // The high bit is how GetKeyState reports a key that is down; keys other than Ctrl read as up.
    return key == VK_CONTROL && g_desktop.controlDown ? static_cast<SHORT>(0x8000) : 0;
}
// Notes what the menu would show instead of opening it, so a test does not block on user input. A
// separator becomes "-", and a greyed item has "~" in front of its text.
BOOL FakeTrackMenu(HMENU menu, UINT, int, int, HWND) {
    std::vector<std::string> texts;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[128] = {};
        MENUITEMINFOA item = {};
        item.cbSize = sizeof item;
        item.fMask = MIIM_STRING | MIIM_FTYPE | MIIM_STATE | MIIM_ID;
        item.dwTypeData = text;
        // On input this is the room in the buffer; GetMenuItemInfoA overwrites it with the text's
        // length, so each item starts from a fresh structure.
        item.cch = sizeof text;
        GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &item);
        if ((item.fType & MFT_SEPARATOR) != 0)
            texts.push_back("-");
        else
            texts.push_back(std::string((item.fState & MFS_GRAYED) != 0 ? "~" : "") + text);
    }
    g_desktop.menus.push_back(texts);
    return TRUE;
}
const DesktopSeam kDesktop = {FakeTick, FakeKeyState, FakeTrackMenu};

struct Service {
    int kind;
    int id;
    ToolHandler handler;
};
// Install and Remove both walk this table, so each registration is undone with the same kind, id
// and handler.
const Service kServices[] = {
    {1, 1, FrameService},
    {1, 2, PropertyService},
    {1, 8, FileTypeService},
    {1, 7, TransferService},
    {1, 24, DropService},
    {1, 32, SessionService},
    {1, 13, AccountService},
    {1, 47, OfferService},
    {10, TOOL_ID_BROADCAST, SecondBroadcast},
    {1, TOOL_ID_BROADCAST, OtherToolHandler},
};

} // namespace

intptr_t SendAtom(int id, int atom, const void* data, size_t length, uint32_t formValue) {
    AtomArgs args = {};
    args.data = reinterpret_cast<intptr_t>(data);
    args.length = static_cast<intptr_t>(length);
    args.formValue = formValue;
    // PlaybackAtomHandler hands this default back unless a case has its own answer, so 77 tells a
    // test that the default path was taken.
    args.defaultResult = 77;
    int32_t status = 0;
    // The structure is passed as an array of six pointer-sized values, the reverse of the cast in
    // the handler; its layout has to stay exactly that.
    return SendToolMessageV(TOOL_KIND_ATOM, id, atom, &status, 6,
                            reinterpret_cast<const intptr_t*>(&args));
}

// A call without a prepared answer succeeds with 0, so a test names only the failures it wants.
uint16_t RecordingEngine::Answer(const std::string& name) const {
    auto found = answers.find(name);
    return found != answers.end() ? found->second : 0;
}

void RecordingEngine::Record(const std::string& call) {
    // Appended before the hook runs: inside the hook, the size of the list is already the position
    // just past this call.
    calls.push_back(call);
    if (onCall)
        onCall(call);
}

std::vector<std::string> RecordingEngine::CallsStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& call : calls)
        if (call.rfind(prefix, 0) == 0)
            found.push_back(call);
    return found;
}

size_t RecordingEngine::Count(const std::string& prefix) const {
    return CallsStartingWith(prefix).size();
}

RecordingEngine& Recorder() {
    return *g_engine;
}

FakeDocument* DocumentOf(Handle handle) {
    // Compares addresses and does not look inside the handle, so a handle to a freed document
    // simply finds nothing.
    for (auto& document : g_engine->documents)
        if (reinterpret_cast<Handle>(document.get()) == handle)
            return document.get();
    return nullptr;
}

const EngineApi& RecordingTable() {
    return kTable;
}

FakeForm* FakeFrame::FormOfValue(uint32_t formId) {
    for (auto& form : forms)
        if (form->formId == formId)
            return form.get();
    return nullptr;
}

FakeForm* FakeFrame::FormOfObject(intptr_t object) {
    for (auto& form : forms)
        if (form->object == object)
            return form.get();
    return nullptr;
}

std::vector<std::string> FakeFrame::CallsOf(const std::string& service) const {
    std::vector<std::string> found;
    for (const std::string& call : calls)
        if (call.rfind(service, 0) == 0)
            found.push_back(call);
    return found;
}

FakeFrame& Frame() {
    return *g_frame;
}

OtherTool& Other() {
    return g_other;
}

FakeDesktop& Desk() {
    return g_desktop;
}

bool DocToolHarness::Install() {
    kezcore_test::StartLibraryOnce();
    // The last test's engine and frame live on until here, so calls that arrive during or after
    // its teardown still have an object to be logged in. Windows of leftover forms go before the
    // frame that lists them.
    delete g_engine;
    g_engine = new RecordingEngine;
    for (auto& form : g_frame->forms)
        DestroyWindow(form->parent);
    delete g_frame;
    g_frame = new FakeFrame;
    g_other = OtherTool{};
    g_desktop = FakeDesktop{};
    SetDesktopSeam(&kDesktop);
    // A refused table ends the setup before handlers or the frame window exist, and the fixture's
    // assertion stops the test.
    if (!SetEngineApi(kTable))
        return false;
    for (const Service& service : kServices)
        RegisterToolHandler(service.kind, service.id, service.handler, nullptr, 0);
    frameWindow_ = CreateWindowExA(0, "STATIC", "frame", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600,
                                   nullptr, nullptr, nullptr, nullptr);
    block_.frameWindow = frameWindow_;
    record_.instance = GetModuleHandleA(nullptr);
    record_.registration.toolId = kToolId;
    // Marks the end of the log as it stands, so LogSince returns only lines written from here on.
    logStart_ = kezcore_test::LogLineCount();
    // Gives each test a stored sound preference for ReadSoundPreference to find. The length is
    // given as 4 because the value starts with zero bytes, which would end it as text.
    IDB_Put(1, kSoundPreferenceRecord, "\x00\x00\x00\x01", 4, 0, 0);
    return true;
}

void DocToolHarness::Remove() {
    // Runs only if StartTool succeeded, and before the handlers are removed, so the calls the tool
    // makes while ending still reach the fake services.
    if (started_)
        End();
    started_ = false;
    for (const Service& service : kServices)
        UnregisterToolHandler(service.kind, service.id, service.handler);
    for (auto& form : g_frame->forms)
        DestroyWindow(form->parent);
    g_frame->forms.clear();
    DestroyWindow(frameWindow_);
    SetDesktopSeam(nullptr);
    // A failed test may have left the classes behind; the next starts afresh.
    for (const char* name : {kFolioWndClass, kMatteWndClass, kBubbleWndClass})
        UnregisterClassA(name, GetModuleHandleA(nullptr));
    // The timer window class carries a digit from 0 to 9 in its name, and a name that is not
    // registered just makes the call fail.
    for (int i = 0; i < 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, kTimerClassFormat, i);
        UnregisterClassA(name, GetModuleHandleA(nullptr));
    }
    // Empties the thread's message queue, so a message posted in this test is not delivered during
    // the next one.
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}

bool DocToolHarness::StartTool() {
    if (Init(record_.instance, &block_, &record_) != 0)
        return false;
    started_ = true;
    // Stops the multimedia timer that Init started, so ticks do not arrive on their own while a
    // test is counting calls.
    timeKillEvent(foliotool::Tool().timerId);
    return true;
}

FakeForm* DocToolHarness::CreateForm(int16_t kind) {
    // The kind stays set on the frame, so forms that the tool opens later through message 247 get
    // it too.
    Frame().formKind = kind;
    // Form ids start at 0x700 and follow the number of forms so far, closed ones included: 0x700,
    // 0x701 and so on.
    return OpenForm(static_cast<uint32_t>(0x700 + Frame().forms.size()));
}

Handle DocToolHarness::HandleOf(const FakeForm* form) {
    // The tool stores its record id twice, as a property of the form and as the engine document's
    // user value; matching the two leads from the form to its handle. Null when no document
    // carries the id.
    const intptr_t id = Frame().properties[{form->object, kRecordProperty}];
    for (auto& document : g_engine->documents)
        if (document->userLong == id)
            return reinterpret_cast<Handle>(document.get());
    return nullptr;
}

intptr_t DocToolHarness::ObjectMessage(FakeForm* form, int message, int32_t* status) {
    // Receives the status when the caller passes no pointer of its own.
    int32_t local = 0;
    return SendToolMessage(TOOL_KIND_OBJECT, TOOL_ID_BROADCAST, message,
                           status != nullptr ? status : &local, 1,
                           reinterpret_cast<intptr_t>(&form->record));
}

std::string DocToolHarness::WriteFile(const std::string& name, size_t size) {
    const std::string path = kezcore_test::TempFolder() + "\\" + name;
    std::ofstream out(path, std::ios::binary);
    for (size_t i = 0; i < size; ++i)
        out.put(static_cast<char>(i * 7));
    return path;
}

void DocToolHarness::CloseForm(FakeForm* form) {
    // Destroying the window sends its messages at once, so the tool has dealt with the loss when
    // this returns. The null parent then marks the form as closed, and the form itself stays in
    // the frame's list.
    DestroyWindow(form->parent);
    form->parent = nullptr;
}

void DocToolHarness::CloseFormDuring(FakeForm* form, const std::string& call, size_t* closedAt) {
    // Replaces any earlier hook. The form pointer and closedAt are captured as plain pointers and
    // must outlive the calls that follow, while the call text is copied.
    Recorder().onCall = [form, call, closedAt](const std::string& made) {
        // Only the first matching call closes the form, because its parent is null afterwards. If
        // that is the fourth call recorded, closedAt becomes 4, and the calls from index 4 on came
        // after the closing began.
        if (form->parent == nullptr || made.rfind(call, 0) != 0)
            return;
        if (closedAt != nullptr)
            *closedAt = Recorder().calls.size();
        CloseForm(form);
    };
}

std::vector<std::string> DocToolHarness::LogSince(const std::string& lead) const {
    return kezcore_test::LogLinesSince(logStart_, lead);
}

} // namespace doctool_test

// folio_peer: the other engine process of the cross-process tests. It hosts one document on a
// TestHost window (also the engine's frame window), runs a message loop, and takes command lines
// by WM_COPYDATA on a window of its own (peer_messages.h):
//   build                  adds two frames: one holding a text, one holding a picture
//   select-all             selects every top-level item; answers their count
//   drag <window> <x> <y>  drags the selection onto the window's client point; reports
//                          "dragged <result>"
//   enable-drop <0|1>      switches drops on the document's window; answers the previous state
//   corrupt <0|1>          whether the 'XRTD' data of its drags is cut to half its length
//   copy, paste            foCopy, foPaste of the document; answer the export's code. The
//                          window renders the copied formats on demand and when it is
//                          destroyed.
//   renders                answers how many render requests the window has had
//   render-then-die        the next render request ends the peer at once, without data
//   hang <event>           answers, then stops taking messages until the named event is set
//                          (two minutes at most)
//   state                  reports "state\n<items>undo <depth>\nevents<event 300 codes>"
//   quit
// Unknown commands answer -1. It is started as "folio_peer.exe <controller window>" and
// reports "ready <command window> <document window>".
#include "document_builder.h"
#include "document_drag.h"
#include "engine_frame.h"
#include "fo_document.h"
#include "folioeng.h"
#include "item_report.h"
#include "vq_doc_drag_drop.h"
#include "vq_item_iterator.h"
#include "vq_item_list.h"
#include "vq_selection.h"
#include "vq_stream.h"

// windows.h: its GetClassInfo macro would rename the engine's method.
#include "dndkit.h"
#include "dnd_state.h"
#include "library_bindings.h"
#include "peer_messages.h"
#include "test_host.h"
#include "type_codes.h"
#undef GetClassInfo

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

HWND controller = nullptr;
HWND commandWindow = nullptr;
TestHost* host = nullptr;
foDocumentDefaults* handle = nullptr;
bool corrupt = false;
int renders = 0;                 // render requests of the clipboard
bool dieOnRender = false;        // the next render request ends the peer
std::vector<uint16_t> dropCodes; // of every event 300

foDocument& Document() {
    return RequireDocument(handle);
}

void Report(const std::string& text) {
    dndpeer::SendText(controller, dndpeer::kPeerReport, commandWindow, text);
}

LRESULT Build() {
    DocumentBuilder builder(handle);
    if (!builder.AddTextFrame(VqRect(20, 20, 140, 80), "peer text") ||
        !builder.AddPictureFrame(VqRect(160, 20, 208, 56)))
        return -1;
    return 0;
}

LRESULT SelectAll() {
    VqSelection& selection = Document().GetSelection();
    const VqItemList old = selection.GetItems();
    VqItemListIterator oldIt(&old);
    for (VqItem* item = oldIt.First(); item; item = oldIt.Next())
        selection.RemoveItem(item);
    VqItemList children = Document().GetChildren();
    VqItemListIterator it(&children);
    LRESULT count = 0;
    for (VqItem* item = it.First(); item; item = it.Next(), ++count)
        selection.AddFirst(item);
    return count;
}

// Cuts the archived items that the drag's first item carries to half their bytes.
void CutArchive(uint32_t drag) {
    std::unique_ptr<VqStream> stream(Document().GetDataStream(2));
    if (!stream)
        return;
    std::string bytes(stream->Length() / 2, '\0');
    stream->Seek(0);
    if (!bytes.empty())
        stream->Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    SetDragItemFlavorData(drag, 1, dnd::FourCC("XRTD"), bytes.data(),
                          static_cast<uint32_t>(bytes.size()));
}

LRESULT Drag(HWND target, int32_t x, int32_t y) {
    const int32_t result = corrupt ? DragSelection(Document(), target, x, y, CutArchive)
                                   : DragSelection(Document(), target, x, y);
    Report("dragged " + std::to_string(result));
    return 0;
}

std::string State() {
    std::string state = "state\n" + DescribeItems(Document()) + "undo " +
                        std::to_string(UndoDepth(Document())) + "\nevents";
    for (uint16_t code : dropCodes)
        state += " " + std::to_string(code);
    return state;
}

// The render requests of the clipboard, as a host forwards them. A peer told to die ends
// without destroying its windows: no WM_RENDERALLFORMATS, nothing supplied.
uint16_t RenderFormat(uint32_t format) {
    ++renders;
    if (dieOnRender)
        ExitProcess(5);
    return foWriteTypeToPublicClipboard(format);
}

uint16_t RenderAll() {
    ++renders;
    if (dieOnRender)
        ExitProcess(5);
    return foWriteAllToPublicClipboard();
}

// The sender goes on at once; this thread takes no message until the event is set.
LRESULT Hang(const std::string& event) {
    const HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, event.c_str());
    if (!release)
        return -1;
    ReplyMessage(0);
    WaitForSingleObject(release, 120000);
    CloseHandle(release);
    return 0;
}

LRESULT Command(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    try {
        if (verb == "build")
            return Build();
        if (verb == "select-all")
            return SelectAll();
        if (verb == "drag") {
            unsigned long target = 0;
            int32_t x = 0, y = 0;
            in >> std::hex >> target >> std::dec >> x >> y;
            return Drag(dnd::ToHandle(uint32_t(target)), x, y);
        }
        if (verb == "enable-drop") {
            int enable = 1;
            in >> enable;
            VqDocDragDrop* target = Document().GetDropTarget();
            return target ? target->EnableDrop(enable) : -1;
        }
        if (verb == "corrupt") {
            int on = 0;
            in >> on;
            corrupt = on != 0;
            return 0;
        }
        if (verb == "copy")
            return foCopy(handle);
        if (verb == "paste")
            return foPaste(handle);
        if (verb == "renders")
            return renders;
        if (verb == "render-then-die") {
            dieOnRender = true;
            return 0;
        }
        if (verb == "hang") {
            std::string event;
            in >> event;
            return Hang(event);
        }
        if (verb == "state") {
            Report(State());
            return 0;
        }
    } catch (...) {
        return -1;
    }
    if (verb == "quit") {
        PostQuitMessage(0);
        return 0;
    }
    return -1;
}

LRESULT CALLBACK CommandProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::string text;
    if (message == WM_COPYDATA && dndpeer::TextOf(lParam, dndpeer::kPeerCommand, &text))
        return Command(text);
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    unsigned long controllerValue = 0;
    if (std::sscanf(commandLine, "%lx", &controllerValue) != 1)
        return 2;
    controller = dnd::ToHandle(uint32_t(controllerValue));
    WNDCLASSA wc{};
    wc.lpfnWndProc = CommandProc;
    wc.hInstance = instance;
    wc.lpszClassName = "FolioPeerCommands";
    RegisterClassA(&wc);
    commandWindow = CreateWindowExA(0, wc.lpszClassName, "folio peer", WS_OVERLAPPED, 0, 0, 10, 10,
                                    nullptr, nullptr, instance, nullptr);
    PlayerControl player;
    CompressorBinding compressor;
    TestHost documentHost(400, 300, &foSetCallbackFunction);
    host = &documentHost;
    // Beside the test's windows, not over them.
    SetWindowPos(documentHost.Window(), nullptr, 450, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    if (!commandWindow || !player.Loaded() || !compressor.Loaded() ||
        foStartUp(documentHost.Window()) != 0)
        return 3;
    documentHost.InstallCallback();
    documentHost.ForwardRendering(&RenderFormat, &RenderAll);
    documentHost.onEvent = [](foDocumentDefaults*, uint32_t event, void* data) {
        if (event == 300 && data)
            dropCodes.push_back(*static_cast<uint16_t*>(data));
    };
    DocumentInitParams params{documentHost.Window(), nullptr, 96, 96};
    if (foInitDocument(&handle, &params) != 0)
        return 4;
    char ready[64];
    std::snprintf(ready, sizeof ready, "ready %lx %lx",
                  static_cast<unsigned long>(dnd::FromHandle(commandWindow)),
                  static_cast<unsigned long>(dnd::FromHandle(documentHost.Window())));
    Report(ready);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    foDisposeDocument(&handle);
    foShutDown();
    return 0;
}

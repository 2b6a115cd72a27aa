// mkdoc <source> <document>: makes a document from a file the engine imports (rich text, plain
// text, a picture or a sound) and saves it in the engine's own format. The run command makes the
// client's sample document with it.
#include "folioeng.h"

#include <windows.h>

#include <cstdio>

namespace {

// The size of the document tool's form: the text wraps as it will when the client shows it.
constexpr int kWidth = 600;
constexpr int kHeight = 400;

// Rich text is imported only when the host agrees (event 202); nothing else needs an answer.
int32_t HostCallback(foDocumentDefaults*, uint32_t event, void*) {
    return event == 202 ? 1 : 0;
}

int Fail(const char* what, uint16_t code) {
    std::fprintf(stderr, "mkdoc: %s failed with 0x%04X\n", what, code);
    return 1;
}

// The engine lays the document out in a window of its own, never shown.
HWND MakeWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MkdocHost";
    if (RegisterClassA(&wc) == 0)
        return nullptr;
    RECT frame{0, 0, kWidth, kHeight};
    AdjustWindowRect(&frame, WS_POPUP, FALSE);
    return CreateWindowExA(0, wc.lpszClassName, "mkdoc", WS_POPUP, 0, 0, frame.right - frame.left,
                           frame.bottom - frame.top, nullptr, nullptr, wc.hInstance, nullptr);
}

int Make(HWND window, const char* source, const char* target) {
    foDocumentDefaults* handle = nullptr;
    const DocumentInitParams params{window, nullptr, 96, 96};
    if (const uint16_t code = foInitDocument(&handle, &params); code != 0)
        return Fail("foInitDocument", code);
    int status = 0;
    if (uint16_t code = foSetEditState(handle, 1); code != 0)
        status = Fail("foSetEditState", code);
    else if (code = foSelectMainText(handle); code != 0)
        status = Fail("foSelectMainText", code);
    else if (code = foImportFile(handle, source, nullptr); code != 0)
        status = Fail("foImportFile", code);
    else if (foGetMainTextLength(handle) <= 0)
        status = Fail("foImportFile (no text arrived)", 0);
    else if (code = foSaveDocument(handle, target); code != 0)
        status = Fail("foSaveDocument", code);
    if (status == 0)
        std::printf("mkdoc: wrote %s, %d characters\n", target,
                    static_cast<int>(foGetMainTextLength(handle)));
    foDisposeDocument(&handle);
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkdoc <source> <document>\n");
        return 2;
    }
    const HWND window = MakeWindow();
    if (window == nullptr)
        return Fail("CreateWindowExA", 0);
    if (const uint16_t code = foStartUp(window); code != 0)
        return Fail("foStartUp", code);
    int status = 1;
    if (const uint16_t code = foSetCallbackFunction(HostCallback); code != 0)
        Fail("foSetCallbackFunction", code);
    else
        status = Make(window, argv[1], argv[2]);
    foShutDown();
    DestroyWindow(window);
    return status;
}

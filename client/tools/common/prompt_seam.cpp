/*
 * Passes prompts to Windows through a replaceable table of functions, which Prompts() hands out
 * and SetPromptSeam exchanges.
 */
#include "prompt_seam.h"

#include <cstdio>

namespace {

int WindowsMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return MessageBoxA(owner, text, caption, type);
}

void WindowsBeep(UINT type) {
    MessageBeep(type);
}

void WindowsDebugBreak() {
    DebugBreak();
}

// The text goes to the debugger and to stderr first, because ExitProcess does not return. The exit
// code is 3.
void WindowsEndProcess(const char* text) {
    OutputDebugStringA(text);
    std::fprintf(stderr, "%s\n", text);
    ExitProcess(3);
}

constexpr PromptSeam kWindowsPrompts = {WindowsMessageBox, WindowsBeep, WindowsDebugBreak,
                                        WindowsEndProcess};
const PromptSeam* g_seam = &kWindowsPrompts;

} // namespace

const PromptSeam& Prompts() {
    return *g_seam;
}

void SetPromptSeam(const PromptSeam* seam) {
    g_seam = seam != nullptr ? seam : &kWindowsPrompts;
}

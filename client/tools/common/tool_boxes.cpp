/*
 * Formats printf-style arguments and shows the resulting texts in boxes obtained through
 * Prompts(). ToolInfoBox, ToolErrorBox and ToolAskYesNo go through KezworksBox, while
 * ToolAssertFailed goes through ToolMessageBoxF. Both paths end in ToolMessageBoxEx, which
 * brackets the box with messages to the frame. ToolAssertBox calls the seam directly and sends the
 * frame nothing. ToolReport and ToolReportAt show no box and pass the format and its arguments on
 * unformatted.
 */
#include "tool_boxes.h"

#include "prompt_seam.h"
#include "tool_calls.h"
#include "tool_module.h"

#include <cstdarg>
#include <cstdio>

namespace {

constexpr UINT kTaskModal = MB_TASKMODAL;
constexpr size_t kBoxTextSize = 512;

// Formats into buffer; false on an encoding error. Longer texts are cut.
bool FormatText(char* buffer, size_t size, const char* format, va_list args) {
    // The Kezworks boxes do not test their format themselves, so a null one is stopped here before
    // vsnprintf would read it.
    if (format == nullptr)
        return false;
    // vsnprintf answers the length of the uncut text, so a cut is not an error: 600 characters
    // into 512 bytes answer 600 and leave 511 in the buffer.
    if (std::vsnprintf(buffer, size, format, args) < 0)
        return false;
    buffer[size - 1] = 0;
    return true;
}

const char* OrNull(const char* text) {
    return text != nullptr ? text : "(null)";
}

int KezworksBox(UINT type, const char* format, va_list args) {
    char text[kBoxTextSize];
    // The 0 returned here is no button's id, so ToolAskYesNo takes a text that could not be
    // formatted as No.
    if (!FormatText(text, sizeof text, format, args))
        return 0;
    return ToolMessageBoxEx(text, "Kezworks", type, false);
}

} // namespace

void ToolAssertBox(const char* expression, const char* file, int line) {
    char text[4096];
    std::snprintf(text, sizeof text, "Assertion failed!\nExp: %s\nFile: %s\nLine: %d\n",
                  OrNull(expression), OrNull(file), line);
    const PromptSeam& prompts = Prompts();
    prompts.beep(MB_ICONEXCLAMATION);
    switch (prompts.messageBox(nullptr, text, "Assertion Failed!",
                               MB_ICONERROR | MB_ABORTRETRYIGNORE)) {
    case IDABORT:
        prompts.endProcess("The application has been terminated after a failed assertion.");
        break;
    case IDRETRY:
        prompts.debugBreak();
        break;
    default:
        break;
    }
}

void ToolAssertFailed(const char* file, int line) {
    const int answer =
        ToolMessageBoxF("Kezworks for Windows", kTaskModal | MB_ICONSTOP | MB_OKCANCEL,
                        "Assertion failed in %s, line %d.", OrNull(file), line);
    if (answer == IDOK)
        Prompts().debugBreak();
    else if (answer == IDCANCEL)
        Prompts().endProcess("The application has been terminated.");
}

int ToolMessageBoxEx(const char* text, const char* caption, UINT type, bool flag) {
    if (text == nullptr)
        return 0;
    // Sent only after the null check, so this 0 is followed by the matching 1 below.
    tool::SendShared(TOOL_KIND_MESSAGE, 35, 9, 0);
    if (flag)
        tool::SendShared(TOOL_KIND_MESSAGE, 0, 2);
    // Taken before the box opens, because the box becomes the active window itself.
    HWND active = GetActiveWindow();
    const int answer = Prompts().messageBox(ToolFrameWindow(), text, caption, type);
    // Messages are still dispatched while the box is open, so the remembered window may have been
    // destroyed by now.
    if (active != nullptr && IsWindow(active))
        BringWindowToTop(active);
    tool::SendShared(TOOL_KIND_MESSAGE, 35, 9, 1);
    return answer;
}

int ToolMessageBox(const char* text, const char* caption, UINT type) {
    return ToolMessageBoxEx(text, caption, type, true);
}

int ToolMessageBoxF(const char* caption, UINT type, const char* format, ...) {
    if (caption == nullptr || format == nullptr)
        return 0;
    char text[kBoxTextSize];
    va_list args;
    va_start(args, format);
    const bool formatted = FormatText(text, sizeof text, format, args);
    va_end(args);
    if (!formatted)
        return 0;
    // The mask keeps only the icon bits: MB_TASKMODAL | MB_ICONSTOP | MB_OKCANCEL is 0x2011, which
    // leaves 0x10, MB_ICONSTOP.
    Prompts().beep(type & 0xF0);
    return ToolMessageBox(text, caption, type);
}

int ToolInfoBox(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int answer = KezworksBox(kTaskModal | MB_ICONINFORMATION | MB_OK, format, args);
    va_end(args);
    return answer;
}

int ToolErrorBox(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int answer = KezworksBox(kTaskModal | MB_ICONSTOP | MB_OK, format, args);
    va_end(args);
    return answer;
}

bool ToolAskYesNo(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int answer = KezworksBox(kTaskModal | MB_ICONQUESTION | MB_YESNO, format, args);
    va_end(args);
    return answer == IDYES;
}

void ToolReport(const char* format, ...) {
    if (format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    ReportToolError(2, ToolDiagWord(), format, args);
    va_end(args);
}

void ToolReportAt(int level, const char* format, ...) {
    if (format == nullptr)
        return;
    va_list args;
    va_start(args, format);
    ReportToolError(level, ToolDiagWord(), format, args);
    va_end(args);
}

// Object notifications (kind 8) for the objects of the web tool.
#include "web_tool.h"

#include "tool_boxes.h"
#include "tool_calls.h"

#include <cstring>

namespace kezweb {
namespace {

constexpr size_t kDoneWordOffset = 36;

// Without a record or a live window the answer is 0, so the MAY questions below come out as a
// refusal.
LRESULT AskView(const WebViewRecord* record, UINT command) {
    return record != nullptr && IsWindow(record->window)
               ? SendMessageA(record->window, command, 0, 0)
               : 0;
}

// The word at byte 36 of the object's data block tells the frame the request was handled.
void MarkDone(ToolObjectRecord* object) {
    // The block must hold at least 40 bytes, the offset plus the word itself; shorter ones are
    // left untouched.
    if (object->data == nullptr || object->dataLength < kDoneWordOffset + sizeof(uint32_t))
        return;
    const uint32_t one = 1;
    std::memcpy(static_cast<uint8_t*>(object->data) + kDoneWordOffset, &one, sizeof one);
}

} // namespace

// Handles objects owned by this tool and ignores the rest. The view is looked up before the switch
// and may be null, which AskView accepts.
intptr_t ObjNotifyHandler(uint32_t message, int32_t* status, intptr_t, intptr_t* args) {
    *status = 0;
    auto* object = reinterpret_cast<ToolObjectRecord*>(args[0]);
    if (object == nullptr || object->ownerToolId != kToolId)
        return 0;
    WebViewRecord* record = ViewOfForm(static_cast<uint32_t>(object->formObject));
    switch (message & 0xFFFF) {
    case TOOL_OBJECT_CREATE:
        CreateWebView(object);
        break;
    case TOOL_OBJECT_DESTROY:
        ToolReportAt(0, "OBJ_MSG_DESTROY");
        break;
    case 5:
        AskView(record, QB_VIEW_COPY);
        break;
    case 7:
        // Paste goes to the control with the keyboard focus, which need not be the view's window.
        if (HWND focus = GetFocus(); focus != nullptr)
            SendMessageA(focus, WM_PASTE, 0, 0);
        break;
    case TOOL_OBJECT_SIZE:
    case 17:
        // The requested size is granted as it stands, without limits.
        object->currentWidth = object->requestedWidth;
        object->currentHeight = object->requestedHeight;
        break;
    case 16: {
        const intptr_t form = object->formObject;
        // Starts from a fixed base and adds 8 for copy and 0x10 for paste; with both possible the
        // result is 0x10018.
        intptr_t flags = 0x10000;
        if (AskView(record, QB_VIEW_MAY_COPY) != 0)
            flags += 8;
        if (IsClipboardFormatAvailable(CF_TEXT))
            flags += 0x10;
        tool::SendShared(TOOL_KIND_MESSAGE, 1, 281, 16, form, 0, 0, flags);
        tool::SendShared(TOOL_KIND_MESSAGE, 1, 238, 3, 57);
        break;
    }
    case 22:
        if (AskView(record, QB_VIEW_MAY_SAVE) != 0) {
            // The directory is set up once, at the first save, and before the view is told to
            // save.
            if (!Web().downloadDirectorySet) {
                SetDownloadDirectory();
                Web().downloadDirectorySet = true;
            }
            AskView(record, QB_VIEW_SAVE);
        } else {
            ToolInfoBox("%s", LoadToolString(IDS_WEB_CANNOT_SAVE).c_str());
        }
        // Marked even when saving was refused, because the user has already been told in the box.
        MarkDone(object);
        break;
    case 23:
        if (AskView(record, QB_VIEW_MAY_PRINT) != 0)
            AskView(record, QB_VIEW_PRINT);
        else
            ToolInfoBox("%s", LoadToolString(IDS_WEB_CANNOT_PRINT).c_str());
        MarkDone(object);
        break;
    default:
        break;
    }
    return 0;
}

} // namespace kezweb

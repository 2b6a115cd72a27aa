// The exports over the engine clipboard itself: supplying the Windows clipboard with the data
// it announced, its state and emptying it, and whether a paste would find anything.
#include "folioeng.h"

#include "engine_frame.h"
#include "vq_clipboard.h"
#include "vq_engine_services.h"
#include "vq_exception.h"
#include "vq_rtf_clipboard_format.h"
#include "vq_window.h"

#include <windows.h>

namespace {
// The engine's clipboard; VqNullObject while the engine has none.
VqClipboard& EngineClipboard() {
    return GetEngineServices().GetClipboard();
}

// The engine's clipboard, or null while there is none.
VqClipboard* FindEngineClipboard(VqEngineServices& services) {
    try {
        return &services.GetClipboard();
    } catch (const VqNullObject&) {
        return nullptr;
    }
}
} // namespace

extern "C" {

uint16_t foWriteTypeToPublicClipboard(uint32_t format) {
    return CodeExport([&] {
        VqClipboard& clipboard = EngineClipboard();
        if (GetOpenClipboardWindow()) {
            // A render request: the asking program holds the clipboard open.
            clipboard.RenderFormat(format);
            return ENGINE_OK;
        }
        // A host supplying a format of its own accord: only while the engine still owns the
        // clipboard, which is opened for the data.
        HWND own = clipboard.GetWindow().GetHandle();
        if (!own || GetClipboardOwner() != own)
            return ENGINE_OK;
        if (!OpenClipboard(own)) {
            // Held open by another thread: a render request from a program that opened the
            // clipboard without a window, which GetOpenClipboardWindow does not show.
            clipboard.RenderFormat(format);
            return ENGINE_OK;
        }
        try {
            clipboard.RenderFormat(format);
        } catch (...) {
            CloseClipboard();
            throw;
        }
        CloseClipboard();
        return ENGINE_OK;
    });
}

uint16_t foWriteAllToPublicClipboard() {
    return CodeExport([&] {
        EngineClipboard().RenderAllFormats();
        return ENGINE_OK;
    });
}

int32_t foPrivateClipboardIsEmpty() {
    try {
        return EngineClipboard().GetCount() == 0 ? 1 : 0;
    } catch (...) {
        return 1;
    }
}

uint16_t foClearPrivateClipboard() {
    return CodeExport([&] {
        VqEngineServices& services = GetEngineServices();
        if (VqClipboard* clipboard = FindEngineClipboard(services))
            clipboard->Clear();
        services.SetPrivateClipboardText(0);
        return ENGINE_OK;
    });
}

int32_t foCanPaste(foDocumentDefaults* handle) {
    return BooleanExport([&] {
        if (!IsEditingAllowed(handle))
            return false;
        VqClipboard& clipboard = EngineClipboard();
        const uint32_t standard[] = {CF_BITMAP, CF_TEXT, CF_OEMTEXT, CF_DIB, CF_WAVE};
        for (uint32_t format : standard)
            if (clipboard.IsFormatAvailable(format))
                return true;
        // "XRTf" alone is no paste: only the engine's own list or its private format bring
        // media items.
        if (const uint32_t rtf = GetRtfClipboardFormat(); rtf && clipboard.IsFormatAvailable(rtf))
            return true;
        if (clipboard.IsFormatAvailable(clipboard.GetPrivateFormat()))
            return true;
        return clipboard.GetCount() != 0;
    });
}

} // extern "C"

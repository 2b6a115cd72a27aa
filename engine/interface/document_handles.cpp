/*
 * Builds, swaps and tears down the document behind a host's handle, and keeps the alerts waiting
 * to be shown. foInitDocument creates handle and document and links them both ways,
 * ReplaceDocument exchanges the document under an unchanged handle, and foDisposeDocument ends
 * both. The creation information pointer and the host's own number live in the handle, so they
 * outlast a replaced document. The alert list is one static object for all handles: texts gather
 * through Add until ShowAll presents and drops them.
 */
#include "document_handles.h"

#include "engine_frame.h"
#include "engine_record.h"
#include "fo_document.h"
#include "folioeng.h"
#include "text_defaults_record.h"
#include "vq_document_defaults.h"
#include "vq_exception.h"
#include "vq_fo_reentrant_demux.h"
#include "vq_kit_text.h"
#include "vq_screen_dc.h"
#include "vq_string_list.h"
#include "vq_string_list_iterator.h"
#include "vq_window.h"

#include <windows.h>

#include <cstring>
#include <memory>

void ReplaceDocument(foDocument* old, foDocument* next) {
    foDocumentDefaults* handle = HandleFromDocument(old, 1);
    // Whatever next inherits has to be read here, while old still exists.
    const int exclusive = old->IsExclusive();
    const int32_t resolutionX = old->GetResolutionX();
    const int32_t resolutionY = old->GetResolutionY();
    // Both links are cut before the delete, so old's destructor cannot reach the handle and the
    // handle never points at a half-destroyed document.
    handle->document = nullptr;
    old->SetDocumentDefaults(nullptr);
    delete old;
    next->SetResolution(resolutionX, resolutionY);
    // next asks for the exclusive state only after old is gone, so the two documents never compete
    // for it.
    if (exclusive)
        next->AcquireExclusive();
    handle->document = next;
    next->SetDocumentDefaults(handle);
    next->ResetDropTarget();
}

void AttachDocumentToWindow(HWND__* window, foDocument* next) {
    foDocumentDefaults* handle = HandleFromWindow(window, 1);
    // A handle that has no document is refused as well, because ReplaceDocument reads from old
    // straight away. When this throws, next still belongs to the caller.
    if (!handle->document)
        throw VqException();
    ReplaceDocument(handle->document, next);
}

void CopyCreationInfo(const foDocumentDefaults* handle, CreationInfo& out) {
    std::memcpy(&out, &CreationInfoOf(handle), sizeof out);
}

void CopyCannedCreationInfo(CreationInfo& out) {
    std::memcpy(&out, &GetCannedCreationInfo(), sizeof out);
}

int GetHandleBackgroundColor(const foDocumentDefaults* handle, uint32_t& color) {
    if (handle && handle->creationInfo) {
        // An answer of 1 does not prove that color was written, so the caller must put a usable
        // value in it beforehand.
        if (handle->creationInfo->applyBackground)
            color = handle->creationInfo->backgroundColor;
        return 1;
    }
    color = GetEngineRecord().browserInfo.backgroundColor;
    return 0;
}

// ---- The internal alert list ----

namespace {
struct Alerts {
    VqStringList texts{10};
    bool showing = false;
    InternalAlertList::Presenter presenter;
};

// Created at the first use and then shared, so Add works at any time without a set-up call.
Alerts& TheAlerts() {
    static Alerts alerts;
    return alerts;
}
} // namespace

void InternalAlertList::Add(const std::string& text) {
    TheAlerts().texts.Append(text.c_str());
}

void InternalAlertList::ShowAll() {
    Alerts& alerts = TheAlerts();
    // A message box runs its own message loop, so a mouse message handled meanwhile can call
    // ShowAll again. The flag turns that nested call away, which would otherwise walk the same
    // list and show the same texts again.
    if (alerts.showing)
        return;
    alerts.showing = true;
    // The destructor runs on every way out, including a presenter that throws, so showing cannot
    // stay set and silence later alerts.
    struct Done {
        Alerts& alerts;
        ~Done() {
            alerts.texts.RemoveAll();
            alerts.showing = false;
        }
    } done{alerts};
    static const char kCaption[] = "Kez Folio Internal Alert";
    VqStringListIterator it(alerts.texts);
    for (VqString* text = it.First(); text; text = it.Next()) {
        if (alerts.presenter)
            alerts.presenter(text->Text(), kCaption);
        else
            MessageBoxA(nullptr, text->Text(), kCaption, MB_OK);
    }
}

void InternalAlertList::SetPresenter(Presenter presenter) {
    TheAlerts().presenter = std::move(presenter);
}

// ---- The handle exports ----

extern "C" {

uint16_t foInitDocument(foDocumentDefaults** out, const DocumentInitParams* params) {
    if (!params || !params->window)
        return ENGINE_ERR_BAD_ARGUMENT;
    return CodeExport(
        [&] {
            GetEngineRecord();
            int32_t screenX = 0, screenY = 0;
            // Each axis falls back on its own: 0 and 120 give the screen's horizontal value and
            // 120 vertically. The screen is asked only when at least one value is not positive.
            if (params->pixelsPerInchX <= 0 || params->pixelsPerInchY <= 0)
                GetScreenPixelsPerInch(screenX, screenY);
            // Deleted in reverse order on a failure: the document before its
            // handle.
            auto handle = std::make_unique<foDocumentDefaults>();
            auto document = std::make_unique<foDocument>(
                params->pixelsPerInchX > 0 ? params->pixelsPerInchX : screenX,
                params->pixelsPerInchY > 0 ? params->pixelsPerInchY : screenY);
            handle->document = document.get();
            document->SetDocumentDefaults(handle.get());
            // Only the pointer is stored, so the host's record must stay alive as long as the
            // handle refers to it. It has to be in place before the handle goes to
            // ApplyCreationBackgroundColor.
            handle->creationInfo = params->creationInfo;
            document->ApplyCreationBackgroundColor(handle.get());
            document->EnableDrop(true);

            HWND hwnd = params->window;
            VqWindow window(hwnd);
            HWND parent = GetParent(hwnd);
            RECT client{};
            // Client coordinates start at 0, 0, so bounds is the client area's size at the origin;
            // if the call fails, the zeroed rectangle leaves bounds empty.
            GetClientRect(hwnd, &client);
            const VqRect bounds(client.left, client.top, client.right, client.bottom);
            window.SetBounds(bounds);
            document->AttachToWindow(window);

            VqKitText& main = *document->GetMainText();
            main.SetBounds(bounds, 0, 0);
            main.CreateTextObject(reinterpret_cast<intptr_t>(hwnd),
                                  reinterpret_cast<intptr_t>(parent), 1, 0, 0, 0);
            TextDefaultsRecord info;
            main.GetDefaultTextInfo(info);
            main.ApplyTextInfoToAll(info);

            // Set once the window and main text are in place; foCanCopy, for one, answers 0 for a
            // document without this flag.
            document->SetFlags(document->GetFlags() | foDocument::kInteractive);
            document->SetViewSize(bounds.Width(), bounds.Height());
            int32_t left = 0, top = 0, right = 0, bottom = 0;
            document->GetMargins(left, top, right, bottom);
            // Puts back the values just read, so the margins themselves do not change; the call
            // comes after the view size has been set.
            document->SetMargins(left, top, right, bottom);

            // Nothing after this point can fail on the way to the caller's handle. From now on the
            // handle's bare pointer is what leads to the document, and foDisposeDocument deletes
            // both.
            document.release();
            *out = handle.release();
            return ENGINE_OK;
        },
        ExceptionMapping::kPlain);
}

// Takes the address of the host's variable and nulls it on success, so a second call through the
// same variable meets the null check instead of a deleted handle. A refusal happens before
// anything is touched: handle, reader and document all stay usable and the host can try again
// later.
uint16_t foDisposeDocument(foDocumentDefaults** handle) {
    return CodeExport([&] {
        if (!handle || !*handle)
            throw VqNullObject();
        foDocumentDefaults* h = *handle;
        if (IsStreamFeeding(h))
            return ENGINE_ERR_NOT_APPLICABLE; // a host callback inside the feed
        if (h->document && h->document->IsExecutingCommand())
            return ENGINE_ERR_NOT_APPLICABLE; // a host callback inside a command's work
        // The reader first: it may still refer to the document.
        if (VqFoReentrantDemux* reader = h->streamReader) {
            // The field is cleared before the delete, so code that runs during the reader's
            // destruction and looks at the handle finds no reader. The document below is unhooked
            // in the same way.
            h->streamReader = nullptr;
            delete reader;
        }
        if (foDocument* document = h->document) {
            h->document = nullptr;
            document->SetDocumentDefaults(nullptr);
            delete document;
        }
        delete h;
        *handle = nullptr;
        return ENGINE_OK;
    });
}

HWND__* foGetWindow(foDocumentDefaults* handle) {
    return PointerExport<HWND__>([&]() -> HWND__* {
        foDocument* document = DocumentFromHandle(handle);
        VqWindow* window = document ? document->GetWindow(0) : nullptr;
        return window ? window->GetHandle() : nullptr;
    });
}

uint16_t foGetDocumentPixelsPerInch(foDocumentDefaults* handle, uint32_t out[2]) {
    return CodeExport([&] {
        foDocument& document = RequireDocument(handle);
        if (!out)
            throw VqNullObject();
        out[0] = static_cast<uint32_t>(document.GetResolutionX());
        out[1] = static_cast<uint32_t>(document.GetResolutionY());
        return ENGINE_OK;
    });
}

uint16_t foGetCannedCreationInfo(CreationInfo* out) {
    return CodeExport([&] {
        if (!out)
            throw VqNullObject();
        CopyCannedCreationInfo(*out);
        return ENGINE_OK;
    });
}

uint16_t foSetCreationInfo(foDocumentDefaults* handle, const CreationInfo* info) {
    return CodeExport([&] {
        if (!handle)
            throw VqNullObject();
        if (!IsEditingAllowed(handle))
            return ENGINE_ERR_NOT_APPLICABLE;
        // Replaces the pointer only. The open document's background is not applied again here;
        // later readers of the handle, such as GetHandleBackgroundColor, see the new record.
        handle->creationInfo = info;
        return ENGINE_OK;
    });
}

const CreationInfo* foGetCreationInfo(foDocumentDefaults* handle) {
    // Hands back the very pointer the host supplied, not a copy. Null means either no handle or a
    // handle without creation information.
    return PointerExport<const CreationInfo>(
        [&] { return handle ? handle->creationInfo : nullptr; });
}

uint16_t foSetUserLong(foDocumentDefaults* handle, int32_t value) {
    return CodeExport([&] {
        if (!handle)
            throw VqNullObject();
        // Kept in the handle and not in the document, so ReplaceDocument leaves it as it is.
        handle->userValue = value;
        return ENGINE_OK;
    });
}

uint16_t foGetUserLong(foDocumentDefaults* handle, int32_t* out) {
    return CodeExport([&] {
        if (!handle || !out)
            throw VqNullObject();
        *out = handle->userValue;
        return ENGINE_OK;
    });
}

} // extern "C"

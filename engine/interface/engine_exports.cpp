// Start, stop, callback, sound, browser and constant exports.
#include "folioeng.h"

#include "document_handles.h"
#include "engine_frame.h"
#include "engine_record.h"
#include "fo_document.h"
#include "vq_async_io.h"
#include "vq_clipboard.h"
#include "vq_hyper_link.h"
#include "vq_separator.h"
#include "vq_t_list.h"
#include "vq_window.h"
#include "xrtd_clipboard_format.h"

#include <memory>

extern "C" {

uint16_t foStartUp(HWND__* frame) {
    return CodeExport(
        [&] {
            EngineRecord& record = GetEngineRecord();
            // A repeated start keeps the existing clipboard, so another frame window passed then
            // has no effect until ShutDownEngine has deleted the clipboard.
            if (!record.clipboard)
                record.clipboard = NewEngineClipboard(VqWindow(frame));
            // The item base class does its first-construction work here, not inside a
            // document's first edit.
            std::make_unique<VqSeparator>();
            return ENGINE_OK;
        },
        ExceptionMapping::kMemory);
}

uint16_t foShutDown() {
    return CodeExport([] {
        // Tested before anything is torn down, so a refused call leaves the engine as it was.
        if (IsStreamFeeding(nullptr))
            return ENGINE_ERR_NOT_APPLICABLE; // a host callback inside a document's feed
        ShutDownEngine();
        VqAsyncIoShutdown();
        return ENGINE_OK;
    });
}

uint16_t foSetCallbackFunction(EngineCallback callback) {
    return CodeExport(
        [&] {
            // GetEngineRecord builds the engine if needed, so the host may set its callback before
            // foStartUp. That is also why allocation failures are told apart here.
            GetEngineRecord().services.SetCallback(callback);
            return ENGINE_OK;
        },
        ExceptionMapping::kMemory);
}

EngineCallback foGetCallbackFunction() {
    return ValueExport<EngineCallback>([] { return GetEngineRecord().services.GetCallback(); });
}

uint16_t foEnableSound(uint16_t wave, uint16_t midi) {
    return CodeExport([&] {
        EngineRecord& record = GetEngineRecord();
        if (!record.capabilityQueried)
            record.QueryCapabilities();
        record.waveEnabled = wave && record.wavePresent ? 1 : 0;
        record.midiEnabled = midi && record.midiPresent ? 1 : 0;
        // Success means both switches ended up as asked. Asking for wave 1 without a wave device
        // leaves waveEnabled 0, which differs from 1 and gives the failure code, yet the midi
        // switch of the same call has still been set.
        return record.waveEnabled == wave && record.midiEnabled == midi ? ENGINE_OK
                                                                        : ENGINE_ERR_NOT_APPLICABLE;
    });
}

uint16_t foSetBrowserInfo(const BrowserInfo* info) {
    if (!info)
        return ENGINE_ERR_BAD_ARGUMENT;
    return CodeExport([&] {
        EngineRecord& record = GetEngineRecord();
        // Stored before the documents and links are refreshed, so that code reached from there
        // finds the new values in the record.
        record.browserInfo = *info;
        // The iterator stays valid when a document leaves the list meanwhile.
        VqTListIterator<foDocument> it(record.services.GetOpenDocuments());
        for (foDocument* document = it.First(); document; document = it.Next())
            document->ReapplyBackgroundColor();
        VqHyperLink::UpdateAllAppearances();
        return ENGINE_OK;
    });
}

uint16_t foGetBrowserInfo(BrowserInfo* out) {
    if (!out)
        return ENGINE_ERR_BAD_ARGUMENT;
    return CodeExport([&] {
        *out = GetEngineRecord().browserInfo;
        return ENGINE_OK;
    });
}

// Needs no engine record: the values are built afresh, so calling this does not start the engine.
uint16_t foGetCannedBrowserInfo(BrowserInfo* out) {
    if (!out)
        return ENGINE_ERR_BAD_ARGUMENT;
    *out = CannedBrowserInfo();
    return ENGINE_OK;
}

uint32_t foGetSupportedImportFormats() {
    return 0x15000F;
}

// Answers the masked bit itself, not 1: 0x81 gives 0x80 and 0x7F gives 0, so callers must test for
// nonzero.
uint16_t foCanCompress(uint16_t formatFlags) {
    return formatFlags & 0x80;
}

} // extern "C"

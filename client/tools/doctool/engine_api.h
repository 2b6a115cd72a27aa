// The engine exports the document tool calls, as a table. The module's own entry fills it from
// folioeng.dll's imports; tests give the tool's logic a recording engine instead, so the logic
// never names an export directly. User-interface thread only.
#pragma once

#include "folioeng.h"

#include <windows.h>

#include <cstdint>

namespace foliotool {

using Handle = foDocumentDefaults*;

struct EngineApi {
    // Start, stop and idle
    uint16_t (*startUp)(HWND frame);
    uint16_t (*shutDown)();
    uint16_t (*setCallbackFunction)(EngineCallback callback);
    uint16_t (*setCursor)(uint32_t index, HICON cursor);
    uint16_t (*setPalette)(HPALETTE palette);
    uint16_t (*idle)();
    // Documents
    uint16_t (*initDocument)(Handle* out, const DocumentInitParams* params);
    uint16_t (*disposeDocument)(Handle* handle);
    uint16_t (*setUserLong)(Handle handle, int32_t value);
    uint16_t (*getUserLong)(Handle handle, int32_t* out);
    HWND (*getWindow)(Handle handle);
    uint16_t (*setEditState)(Handle handle, uint16_t state);
    uint16_t (*getEditState)(Handle handle);
    uint16_t (*getCannedBrowserInfo)(BrowserInfo* out);
    uint16_t (*setBrowserInfo)(const BrowserInfo* info);
    // Streams and the document's bytes
    uint16_t (*streamBegin)(Handle handle, const void* data, uint32_t length, uint16_t* done,
                            const uint16_t* flags);
    uint16_t (*streamAdd)(Handle handle, const void* data, uint32_t length, uint16_t* done);
    uint16_t (*streamCancel)(Handle handle);
    uint32_t (*documentLength)(Handle handle);
    uint16_t (*getDocument)(Handle handle, uint32_t offset, void* buffer, uint32_t* length,
                            uint16_t* last);
    uint16_t (*saveDocument)(Handle handle, const char* path);
    // Input and view
    uint16_t (*display)(Handle handle);
    uint16_t (*activateWindow)(Handle handle);
    uint16_t (*deactivateWindow)(Handle handle);
    uint16_t (*mouseDown)(Handle handle, int32_t x, int32_t y);
    uint16_t (*mouseMove)(Handle handle, int32_t x, int32_t y);
    uint16_t (*mouseUp)(Handle handle, int32_t x, int32_t y);
    uint16_t (*keyDown)(Handle handle, uint32_t key);
    uint16_t (*character)(Handle handle, uint32_t character);
    uint16_t (*selectByPoint)(Handle handle, int32_t x, int32_t y);
    uint16_t (*scrollBy)(Handle handle, int32_t unit, int32_t dx, int32_t dy);
    uint16_t (*scrollTo)(Handle handle, int32_t x, int32_t y);
    uint16_t (*getViewSize)(Handle handle, int32_t* size);
    uint16_t (*setViewSize)(Handle handle, const int32_t* size);
    uint16_t (*getSetDocumentSize)(Handle handle, int32_t* size);
    uint16_t (*getMaxDocumentSize)(Handle handle, int32_t* size);
    // Playback and sound
    int32_t (*canPlaySelection)(Handle handle, int16_t* same);
    int32_t (*canPauseSelection)(Handle handle, int16_t* same);
    int32_t (*canResumeSelection)(Handle handle, int16_t* same);
    int32_t (*canStopSelection)(Handle handle, int16_t* same);
    uint16_t (*playSelection)(Handle handle);
    uint16_t (*pauseSelection)(Handle handle);
    uint16_t (*resumeSelection)(Handle handle);
    uint16_t (*stopPlayingSelection)(Handle handle);
    uint16_t (*stopAllSound)();
    uint16_t (*enableSound)(uint16_t wave, uint16_t midi);
    uint16_t (*getMediaInUse)(int16_t* sound, int16_t* midi);
    // Text, links and the clipboard
    uint16_t (*getTextStyles)(Handle handle, int32_t* styles, int32_t* uniform);
    uint16_t (*getJustification)(Handle handle, int16_t* justification, int16_t* same);
    int32_t (*canCreateHyperlink)(Handle handle);
    uint16_t (*createHyperlink)(Handle handle, const HyperlinkInfo* info);
    uint16_t (*getSelectionRange)(Handle handle, int32_t* start, int32_t* end, int16_t* a,
                                  int16_t* b);
    uint16_t (*setSelectionRange)(Handle handle, int32_t start, int32_t end);
    uint16_t (*insertText)(Handle handle, const char* text, int32_t length);
    uint16_t (*copy)(Handle handle);
    uint16_t (*paste)(Handle handle);
    uint16_t (*writeAllToPublicClipboard)();
    // Printing
    uint16_t (*getDefaultPage)(Handle handle, PageRecord* out);
    uint16_t (*print)(Handle handle, HDC dc, const PageRecord* page, const char* title,
                      uint32_t first, uint32_t last);
};

// The table in use. Only valid once a table is installed: the tool refuses to start without.
const EngineApi& Engine();
// Installs the table (copied). A table with any entry null is refused (false).
bool SetEngineApi(const EngineApi& api);
bool HasEngineApi();

// Result codes the tool compares against.
constexpr uint16_t kEngineNotApplicable = 0x8480;

} // namespace foliotool

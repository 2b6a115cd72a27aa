// Document handles: putting a new document behind a host window's handle, the
// creation information readers that hand the host's defaults to new content,
// and the internal alert list. The lookups between handles, documents and
// windows are in engine_frame.h. Threads: the host's user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class foDocument;
class foDocumentDefaults;
struct CreationInfo;
struct HWND__;

// Puts next behind the handle of old (which is deleted): next takes old's
// resolutions and, when old held the engine's exclusive state, that state; the
// handle and next point at each other and next's drop target is reset. Without
// old nothing happens to next; the caller keeps it.
void ReplaceDocument(foDocument* old, foDocument* next);
// The same, starting from the handle HandleFromWindow finds for the window
// (VqException when none).
void AttachDocumentToWindow(HWND__* window, foDocument* next);

// Whether the handle's stream reader (null: any) is taking in bytes now: a host callback
// inside the feed may then not cancel, restart or dispose of that stream.
bool IsStreamFeeding(const foDocumentDefaults* handle);

// All 1048 bytes of the handle's creation information (the canned defaults
// without one).
void CopyCreationInfo(const foDocumentDefaults* handle, CreationInfo& out);
void CopyCannedCreationInfo(CreationInfo& out);
// The background colour new documents of the handle take: with creation
// information whose flag at 782 is set, its colour (answer 1); with one whose
// flag is 0, color is left alone (answer 1); without one, the engine's browser
// background colour (answer 0).
int GetHandleBackgroundColor(const foDocumentDefaults* handle, uint32_t& color);

// Texts the engine wants the user to see, shown at the next mouse press or move
// in a message box of their own, each once.
class InternalAlertList {
public:
    static void Add(const std::string& text);
    // Shows every text in turn and empties the list; a call from inside the
    // showing returns at once.
    static void ShowAll();
    // The presenter: MessageBoxA with no owner, the caption "Kez Folio Internal
    // Alert" and OK. Tests install their own (null: the default again).
    using Presenter = std::function<void(const char* text, const char* caption)>;
    static void SetPresenter(Presenter presenter);
};

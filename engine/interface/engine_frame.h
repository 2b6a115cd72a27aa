// The export frame: how a call travels from an export into the engine and back.
//
// Every export runs its body inside one of the wrappers below, one per answer family, so that
// no exception leaves the library: a code export answers the code its mapping gives, a boolean
// export 0, a value export its type's zero and a pointer export null. A null pointer that a body
// dereferences unchecked must raise VqNullObject (through the lookups here) so that it takes the
// same way out.
//
// The lookups between handles, documents and windows live here too: every export family uses
// them. Threads: the host's user-interface thread.
#pragma once

#include "engine_codes.h"

#include <cstdint>

class foDocument;
class foDocumentDefaults;
struct HWND__;

// Which exception families a code export tells apart; everything else is 0x747E.
enum class ExceptionMapping {
    kPlain,     // 0x747E for every exception
    kMemory,    // allocation failures 0x2487
    kStreaming, // VqUnknownVersion 0x5000, VqCorruptArchive 0x6488, allocation failures 0x2487
};

// The code of the exception being handled; call only inside a catch block.
uint16_t CurrentExceptionCode(ExceptionMapping mapping) noexcept;

template <class Body>
uint16_t CodeExport(Body&& body, ExceptionMapping mapping = ExceptionMapping::kPlain) noexcept {
    try {
        return static_cast<uint16_t>(body());
    } catch (...) {
        return CurrentExceptionCode(mapping);
    }
}

template <class Body> int32_t BooleanExport(Body&& body) noexcept {
    try {
        return body() ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

template <class T, class Body> T ValueExport(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return T{};
    }
}

template <class T, class Body> T* PointerExport(Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return nullptr;
    }
}

// ---- Lookups ----
// The handle's document; null for a null handle (no other check).
foDocument* DocumentFromHandle(foDocumentDefaults* handle);
// The handle's document; VqNullObject for a null handle or one without a document.
foDocument& RequireDocument(foDocumentDefaults* handle);
// The document's handle; null when it has none, or VqException when required.
foDocumentDefaults* HandleFromDocument(foDocument* document, int required);
// The handle of the first open document shown in the window that has a handle; null, or
// VqException when required.
foDocumentDefaults* HandleFromWindow(HWND__* window, int required);
// That handle's document; null, or VqException when required.
foDocument* DocumentFromWindow(HWND__* window, int required);

// ---- The editing test ----
// Whether the handle's document carries the read-only attribute (0 without a document).
int32_t IsHandleReadOnly(foDocumentDefaults* handle);
// 1 while editing is on for the handle (its editing-off flag clear); 0 for a null handle.
int32_t GetHandleEditState(foDocumentDefaults* handle);
// Editing exports ask this first: false when the document is read-only or editing is off.
bool IsEditingAllowed(foDocumentDefaults* handle);

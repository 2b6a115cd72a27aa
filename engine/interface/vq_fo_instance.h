// VqFOInstance: the engine's document instance. It writes and reads choreographed (kind 2)
// documents through the media layer's strata archive, the engine document's media streams
// handed to it in choreography order. A document read for a window takes the resolutions of
// the window's current document and, once read, replaces it behind the window's handle, with
// its main text's kit object made on the window.
// Made by the engine record; the current instance while the engine runs.
// Threads: the host's user-interface thread.
#pragma once

#include "choreo_doc_instance.h"

class foDocument;

class VqFOInstance : public VqChoreoDocInstance {
public:
    // The engine document's choreography order; another kind of document: VqException.
    void RegisterChoreography(VqArchive& archive, VqArchivedDocument& document) override;
    void SetResolutionFromWindow(VqArchivedDocument& document, VqWindowLink window) override;
    // No window: nothing. Else the window's current document (demanded) is replaced by the
    // read foDocument, which then belongs to the window's handle; its main text gets its kit
    // object on the window and the host hears of its size.
    void AttachLoadedDocument(VqObject* document, VqWindowLink window) override;
    bool IsHandedOver(VqObject& document) override;
};

// Puts a document just read into the window in place of the window's current document: the
// new one belongs to the handle from here on.
void HandOverLoadedDocument(foDocument& document, VqWindowLink window);

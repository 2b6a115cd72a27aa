// VqFOInstance: the engine's document instance. A document read for a window takes the
// resolutions of the window's current document and, once read, replaces it behind the window's
// handle, with its main text's kit object made on the window.
// Made by the engine record; the current instance while the engine runs.
// Threads: the host's user-interface thread.
#pragma once

#include "vq_doc_instance.h"

class foDocument;

class VqFOInstance : public VqDocInstance {
public:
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

/*
 * Ties a document read from an archive to the window it was read for. The type check comes first
 * in registration, resolutions are copied from the window's current document, and
 * HandOverLoadedDocument later puts the new document in that one's place. IsHandedOver tells a
 * caller whether the new document has reached that stage.
 */
#include "vq_fo_instance.h"

#include "document_handles.h"
#include "engine_frame.h"
#include "fo_document.h"
#include "vq_archived_document.h"
#include "vq_exception.h"
#include "vq_kit_text.h"
#include "vq_window.h"

#include <windows.h>

void VqFOInstance::RegisterChoreography(VqArchive& archive, VqArchivedDocument& document) {
    if (!dynamic_cast<foDocument*>(&document.AsObject()))
        throw VqException();
    VqChoreoDocInstance::RegisterChoreography(archive, document);
}

void VqFOInstance::SetResolutionFromWindow(VqArchivedDocument& document, VqWindowLink window) {
    if (!window)
        return;
    foDocument* current = DocumentFromWindow(window, 1);
    if (auto* read = dynamic_cast<VqDocument*>(&document.AsObject()))
        read->SetResolution(current->GetResolutionX(), current->GetResolutionY());
}

void VqFOInstance::AttachLoadedDocument(VqObject* document, VqWindowLink window) {
    if (!window)
        return;
    if (auto* read = dynamic_cast<foDocument*>(document))
        HandOverLoadedDocument(*read, window);
}

bool VqFOInstance::IsHandedOver(VqObject& document) {
    auto* read = dynamic_cast<foDocument*>(&document);
    // Non-null document defaults count as the sign of the handover; an object of another type
    // answers false.
    return read && read->GetDocumentDefaults(0) != nullptr;
}

void HandOverLoadedDocument(foDocument& document, VqWindowLink window) {
    foDocument* current = DocumentFromWindow(window, 1);
    int32_t first = 0, second = 0;
    // Read while the current document still exists, since the attach below deletes it. Only the
    // second value is used later, for the text object.
    current->GetTextObjectParameters(first, second);
    VqWindow* shown = current->GetWindow(1);
    document.AttachToWindow(*shown);
    AttachDocumentToWindow(window, &document); // the old document is deleted
    VqKitText* main = document.GetMainText();
    if (main) {
        VqRect bounds = document.GetWindow(1)->RawBounds();
        main->SetBounds(bounds, 0, 0);
        // An existing kit object is kept and only gets the new bounds.
        if (!main->GetKitObject())
            main->CreateTextObject(reinterpret_cast<intptr_t>(window),
                                   reinterpret_cast<intptr_t>(GetParent(window)), 1, second, -1, 0);
    }
    document.NotifyDocumentSize();
}

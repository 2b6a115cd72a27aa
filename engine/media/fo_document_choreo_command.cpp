/*
 * Switches a document's choreography settings between two stored copies. Do saves the present
 * settings before writing the new ones, so Undo has something to restore only after a Do.
 */
#include "fo_document_choreo_command.h"

#include "fo_document.h"
#include "vq_exception.h"

foDocumentChoreoCommand::foDocumentChoreoCommand(foDocument* document,
                                                 const ChoreographySettings& settings,
                                                 int16_t undoNameId)
    : VqCommand(undoNameId), document_(document), new_(settings) {}

foDocument* foDocumentChoreoCommand::Document() const {
    // Null both when the item is gone and when it is not a foDocument.
    return dynamic_cast<foDocument*>(document_.Get());
}

void foDocumentChoreoCommand::Do() {
    VqCommand::Do();
    foDocument* document = Document();
    if (!document)
        throw VqNullObject();
    // Read here rather than in the constructor, so settings changed in between are what Undo
    // restores.
    old_ = document->GetChoreographySettings();
    document->SetChoreographySettings(new_);
}

void foDocumentChoreoCommand::Undo() {
    VqCommand::Undo();
    foDocument* document = Document();
    if (!document)
        throw VqNullObject();
    document->SetChoreographySettings(old_);
}

bool foDocumentChoreoCommand::CanRedo() {
    return Document() != nullptr;
}

bool foDocumentChoreoCommand::CanUndo() {
    return Document() != nullptr;
}

/*
 * Do clones the text's geometry and Undo sets that clone on the text again, provided the text
 * still exists.
 */
#include "fo_text_import_geometry_preservor.h"

#include "vq_geometry.h"

foTextImportGeometryPreservor::foTextImportGeometryPreservor(VqKitText* text)
    : VqCommand(-1), text_(text) {}

foTextImportGeometryPreservor::~foTextImportGeometryPreservor() = default;

void foTextImportGeometryPreservor::Do() {
    VqCommand::Do();
    VqKitText* text = text_.Get();
    if (!text || !text->GetKitObject() || !text->GetGeometry())
        return;
    // A repeated Do replaces the earlier clone; a Do that returns early leaves it in place.
    rule_.reset(text->GetGeometry()->Clone());
}

void foTextImportGeometryPreservor::Undo() {
    VqCommand::Undo();
    VqKitText* text = text_.Get();
    if (!text || !text->GetKitObject() || !rule_)
        return;
    text->SetGeometry(rule_.get());
}

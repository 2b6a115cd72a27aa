// foDocument's choreography settings.
#include "fo_document.h"

// Replaces the earlier settings as a whole, without a layout or redraw.
void foDocument::SetChoreographySettings(const ChoreographySettings& settings) {
    choreography_ = settings;
}

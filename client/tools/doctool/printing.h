// Printing a document on the frame's printer with the tool's page footer.
#pragma once

#include "engine_api.h"
#include "kezcore_contract.h"

#include <windows.h>

namespace foliotool {

struct DocumentRecord;

// Fits the default page to the paper: landscape swaps the page's right and bottom, the height
// follows the paper's proportions, margins of 25 mm and a 32-unit footer. False when the paper
// size is unknown (0 millimetres).
bool FitPageToPaper(PageRecord* page, bool landscape, int paperWidthMm, int paperHeightMm);

// Object message 21: prints every page; false when printing failed.
bool PrintDocument(ToolObjectRecord* object, DocumentRecord* record);

// Engine event 401: a rule, the footer text and the tool's bitmap in the footer band.
void DrawPageFooter(const PrintBandEvent* band);

} // namespace foliotool

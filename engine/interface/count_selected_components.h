// Counting the selected items by kind, shared by the counting exports and the selection-type
// query. Threads: the host's user-interface thread.
#pragma once

#include <cstdint>

class foDocumentDefaults;

// The number of selected items whose kind bits (PropertyRequestKind) share a bit with mask
// (-1: every kind); their OR-ed kind bits go to *kinds when kinds is not null.
//
// With fromList the selection's own items are asked, nothing below them. Without it a class 99
// request goes over the selection, which also reaches the components inside the selected items
// (a frame's text, a picture in a frame): they count too, and their kinds show. The dispatcher
// offers the request to the chain above the selection as well, which is not selected: what it
// answered is taken off again. Two corrections follow: separators count as the selected ones
// only (bit 64 cleared when none is selected), and a container's text selected alone does not
// count the container it asks along (bit 32 cleared).
// Raises VqNullObject without a document, and whatever the items raise.
int32_t CountSelectedComponents(foDocumentDefaults* handle, int32_t mask, int32_t* kinds,
                                uint16_t fromList);

// What both sides of a cross-process test compare of a document: its top-level items (the main
// text aside), each with its class, size and, for every item inside, its class, text and the
// bytes of its first stream (length and CRC-32). The order of items is left out (a drop places
// them as the drag manager hands them over): the lines are sorted.
#pragma once

#include <cstdint>
#include <string>

class foDocument;

// One line per top-level item, sorted; "" for a document without items.
std::string DescribeItems(foDocument& document);
// The undo steps the document holds.
uint32_t UndoDepth(foDocument& document);

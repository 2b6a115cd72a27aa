// The bodies of the engine's undo exports. The exported functions (with the handle lookup)
// call them with the handle's document (null when none) and its edit state; each answers the
// export's 16-bit code and never throws (any exception gives 0x747E).
//
// Editing is allowed when the document is not read-only and its edit state is on. The undo,
// redo and block exports refuse (0x8480) while a command group is open, so no history changes
// under a running group.
#pragma once

#include <cstdint>

class VqDocument;

constexpr uint16_t kUndoResultOk = 0;
constexpr uint16_t kUndoResultException = 0x747E;
constexpr uint16_t kUndoResultNotApplicable = 0x8480;

// The code the host sees for an undo-name id: 2001 -> 21, 2002 -> 25, 2003 -> 24, 2004 -> 22,
// 2005 -> 23, 2006 -> 35, 2007 and 2008 -> 0, 2009 -> 19, 2010 -> 43, 2011 -> 44, 2013 -> 48;
// every other id (2012 among them) unchanged.
int16_t MapUndoNameId(int16_t id);

// The count limit, then the size limit, of the undo stacks of every open document.
uint16_t SetUndoCapacityBody(uint32_t sizeLimit, uint32_t countLimit);
uint16_t EmptyUndoBufferBody(VqDocument* document, bool editState);
// The mapped code of the undo (redo) top; 0 when there is none or it is not allowed.
uint16_t GetUndoCommandBody(VqDocument* document, bool editState);
uint16_t GetRedoCommandBody(VqDocument* document, bool editState);
uint16_t UndoBody(VqDocument* document, bool editState);
uint16_t RedoBody(VqDocument* document, bool editState);
uint16_t BeginUndoBlockBody(VqDocument* document, bool editState, int16_t undoNameId);
// Only a group open at level exactly 1 ends; abandon nonzero undoes it.
uint16_t EndUndoBlockBody(VqDocument* document, bool editState, int16_t abandon);

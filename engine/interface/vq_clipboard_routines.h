// What the clipboard and drag-and-drop share: turning a list of items into the bytes of the
// engine's private format (a document archive of an object serializer over the items) and back.
// Threads: the user-interface thread.
#pragma once

class VqItemList;
class VqMemoryStream;

// A new list (the caller owns it and its items) of clones of the list's items, in order. A
// failed clone deletes the clones made and raises.
VqItemList* CloneItems(const VqItemList& list);

// Every container of the list gets a layout rule made from its current bounds, so that a reader
// places it where it was, whatever its rule was relative to.
void SetContainerGeometryFromBounds(const VqItemList& list);

// A new memory stream (the caller owns it) holding the list's items, in order, as a document
// archive written through the current document instance (none: VqException). The items stay
// the caller's.
VqMemoryStream* SerializeSelectedItems(const VqItemList& list);

// The items of an archive written by SerializeSelectedItems: a new list (the caller owns the list
// and its items) of the items read, in order; every other object read is deleted. Null when
// nothing could be read, when the archive holds no item, or on any failure, which leaves nothing
// read behind. Never throws: the stream is outside data.
VqItemList* DeserializeItemList(VqMemoryStream& stream) noexcept;

// Bringing a class's index descriptors in line with its registry entry (syncClassIndexes), as
// the database's index rebuild does for every class. A descriptor the registry no longer
// specifies is taken down (its index tree freed); one it specifies anew, or one suspended for
// the rebuild, is built again and filled with the class's objects by the fill visitor. A new
// index that the fill builds is held by the database's fFillRoot until a descriptor takes it,
// so that a commit in the middle of a fill writes it too.
//
// A fill that fails part-way is undone: a new index is freed with its records and fFillRoot
// cleared; objects the fill had added to an index that existed before (a superclass's shared
// index) are taken out of it again, so that index keeps exactly its earlier records. The error
// is then raised again with its code. Works on the current database; the globals it changes
// are restored on every way out. One thread.
#pragma once

#include <cstdint>

class COdbPersist;

// Brings classID's descriptors (deep: and those of every class of its subclass tree) in line
// with the registry. Answers 1 when a descriptor was taken down or built (a dropped descriptor
// counts only when it had an index root in the last step), or when a subclass answered 1; else
// 0. A class without an entry, or no longer registered, is left as it is. Raises -84 for an
// index shared with another class in a database written in a format below 0x301.
int32_t syncClassIndexes(int32_t classID, bool deep);

// Test seam: called by the fill with each object before it enters the index; it may raise to
// make the fill fail there. Null (the default) calls nothing.
using OdbFillStepHook = void (*)(COdbPersist* object);
extern OdbFillStepHook gOdbFillStepHook;

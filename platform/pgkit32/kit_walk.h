// Style walks over an object's runs. A walk is valid until the object's next edit or format
// change; after that every step answers -1.
#pragma once

#include "kit_object.h"

namespace pgkit {

void PrepareWalk(KitObject& o, int32_t start, KitStyleWalk& walk, bool include);
// The run at the walk's next position (the run holding start on the first call); -1 at the
// end, for an empty text, or after an edit.
int32_t WalkNext(KitStyleWalk& walk);
// Moves the walk delta bytes from the current run's start and loads the run there.
int32_t WalkBy(KitStyleWalk& walk, int32_t delta);

} // namespace pgkit

// The engine library's own module handle, which its resources (cursors, bitmaps) load from.
#pragma once

struct HINSTANCE__;

// The handle the library entry kept; where the engine is linked into a program instead, the
// module holding this code.
HINSTANCE__* GetEngineModule();
// Keeps the handle; the library entry calls it at the first process attach only.
void SetEngineModule(HINSTANCE__* module);

// Values stored under a key on a frame object (a form or one of its objects), kept by the
// support library until the object goes. User-interface thread only.
#pragma once

#include <cstdint>

// Stores a pointer-sized value under key on object ((1, 2, 5)); non-zero when stored.
intptr_t SetObjectProperty(intptr_t object, uint32_t key, intptr_t value);
// The value stored under key on object ((1, 2, 10)), 0 when there is none; callers treat 0 as
// "no value".
intptr_t GetObjectProperty(intptr_t object, uint32_t key);

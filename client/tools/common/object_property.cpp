#include "object_property.h"

#include "tool_calls.h"

// The low 16 bits of the last argument give the byte count; all of a pointer is stored so
// that pointers survive.
constexpr intptr_t kPropertyWidth = 0x10000 | sizeof(intptr_t);

intptr_t SetObjectProperty(intptr_t object, uint32_t key, intptr_t value) {
    return tool::SendShared(TOOL_KIND_MESSAGE, 2, 5, key, 0, object, &value, kPropertyWidth);
}

intptr_t GetObjectProperty(intptr_t object, uint32_t key) {
    return tool::SendShared(TOOL_KIND_MESSAGE, 2, 10, key, 0, object);
}

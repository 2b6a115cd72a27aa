/*
 * Defines construction and destruction only; growth and storage belong to the base template.
 */
#include "vq_dword_array.h"

VqDWordArray::VqDWordArray() : VqGrowArray<uint32_t>(0, 0) {}

VqDWordArray::~VqDWordArray() = default;

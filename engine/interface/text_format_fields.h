// One field of a text-format request, for the paragraph, column and character exports: the
// request record starts with every byte zero, flag words included, and carries one group of
// asked fields.
#pragma once

#include "property_exports.h"
#include "text_defaults_record.h"

#include <cstring>

inline TextDefaultsRecord ZeroTextFormat() {
    TextDefaultsRecord format;
    std::memset(static_cast<void*>(&format), 0, sizeof format);
    return format;
}

// A get of one field by the row: its code (0x8480 when no text reported the field) and, when
// reported, the value into out and its same bit into same (each only when given).
template <class T, class Out>
uint16_t GetTextFormatField(foDocumentDefaults* handle, const PropertyExport& row,
                            T TextDefaultsRecord::*field, Out* out, int16_t* same) {
    TextDefaultsRecord format = ZeroTextFormat();
    const PropertyAnswer answer = GetProperties(handle, row, format);
    if (answer.code != ENGINE_OK)
        return answer.code;
    if (out)
        *out = static_cast<Out>(format.*field);
    WriteSameBit(same, static_cast<int32_t>(format.sameFlags), row.asked);
    return ENGINE_OK;
}

// A set of one field by the row; answers the row's code.
template <class T, class V>
uint16_t SetTextFormatField(foDocumentDefaults* handle, const PropertyExport& row,
                            T TextDefaultsRecord::*field, V value) {
    TextDefaultsRecord format = ZeroTextFormat();
    format.*field = static_cast<T>(value);
    return SetProperties(handle, row, format).code;
}

/*
 * Translates between data-type ids and flavor types by searching one constant table from the
 * front, with row 0 standing in for whatever is not found.
 */
#include "data_type_table.h"

namespace {

constexpr DataTypeEntry kEntries[DataTypeTable::kCount] = {
    {0, MakeFourCC("UNKN")},  {2, MakeFourCC("XRTD")},  {1000, MakeFourCC("FILE")},
    {3, MakeFourCC("XRTf")},  {4, MakeFourCC("XRTi")},  {5, MakeFourCC("XRTa")},
    {6, MakeFourCC("XRTm")},  {7, MakeFourCC("XRTs")},  {10, MakeFourCC("BMP ")},
    {12, MakeFourCC("JPEG")}, {13, MakeFourCC("GIFf")}, {17, MakeFourCC("WAV ")},
    {29, MakeFourCC("Midi")}, {28, MakeFourCC("RTF ")}, {8, MakeFourCC("TEXT")},
};

} // namespace

const DataTypeEntry& DataTypeTable::At(size_t index) {
    return index < kCount ? kEntries[index] : kEntries[0];
}

uint32_t DataTypeTable::FourCCForDataType(uint32_t id) {
    for (const DataTypeEntry& entry : kEntries)
        if (entry.id == id)
            return entry.type;
    return kUnknown;
}

uint32_t DataTypeTable::DataTypeForFourCC(uint32_t type) {
    return kEntries[IndexOfFourCC(type)].id;
}

// Position 0 is also the not-found answer, so DataTypeForFourCC can index the table unchecked:
// 'PICT' has no row and yields position 0, hence id 0.
size_t DataTypeTable::IndexOfFourCC(uint32_t type) {
    for (size_t i = 0; i < kCount; ++i)
        if (kEntries[i].type == type)
            return i;
    return 0;
}

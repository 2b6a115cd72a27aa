/*
 * Builds a format's default values from its version number, moves the layout part to and from a
 * stream, and ranks two formats. Reading and writing must keep the same field order and widths, as
 * the record carries no field names. Version, creator, mark size and entries per node are not in
 * the record and keep their present values.
 */
#include "odb_format.h"

#include "odb_error.h"
#include "odb_typed_stream.h"

COdbFormat::COdbFormat(uint32_t version, uint32_t creator)
    : fCreator(creator), fFormatVersion(version) {
    // The steps add up: 0x500 passes both tests and gets flag C, flag B and six indexes per class.
    if (version >= 0x301)
        fLayoutFlagC = 1;
    if (version >= 0x400) {
        fLayoutFlagB = 1;
        fIndexesPerClass = 6;
    }
}

bool COdbFormat::isKnownVersion(uint32_t version) {
    switch (version) {
    case 0x200:
    case 0x300:
    case 0x301:
    case 0x400:
    case 0x500:
    case 0x501:
        return true;
    default:
        return false;
    }
}

void COdbFormat::read(COdbTypedStream& stream) {
    // Works on a copy, so a failure halfway through the stream changes nothing either.
    COdbFormat layout = *this;
    layout.fHeaderSize = stream.readShort();
    layout.fStoresVersions = stream.readBoolean() ? 1 : 0;
    layout.fIndexesPerClass = stream.readShort();
    layout.fIDSize = stream.readShort();
    layout.fTagSize = stream.readShort();
    layout.fClassesPerNode = stream.readShort();
    layout.fLayoutFlagA = stream.readID();
    layout.fLayoutFlagB = stream.readBoolean() ? 1 : 0;
    layout.fLayoutFlagC = stream.readID();
    if (layout.fIDSize != 4 || layout.fTagSize != 4 || layout.fClassesPerNode < 1 ||
        layout.fClassesPerNode > 16 || layout.fIndexesPerClass < 1 || layout.fIndexesPerClass > 6)
        RaiseOdbError(kOdbErrCorrupt);
    *this = layout;
}

void COdbFormat::write(COdbTypedStream& stream) const {
    stream.writeShort(uint16_t(fHeaderSize));
    stream.writeBoolean(fStoresVersions != 0);
    stream.writeShort(fIndexesPerClass);
    stream.writeShort(uint16_t(fIDSize));
    stream.writeShort(uint16_t(fTagSize));
    stream.writeShort(fClassesPerNode);
    stream.writeID(fLayoutFlagA);
    stream.writeBoolean(fLayoutFlagB != 0);
    stream.writeID(fLayoutFlagC);
}

int32_t COdbFormat::compare(const COdbFormat& other) const {
    // Not symmetric: version 0x400 with creator 1 and version 0x300 with creator 9 answer 6 both
    // ways round.
    if (fFormatVersion > other.fFormatVersion || fCreator > other.fCreator)
        return 6;
    if (fFormatVersion == other.fFormatVersion && fCreator == other.fCreator)
        return 2;
    return 1;
}

int32_t COdbFormat::compareLayout(const COdbFormat&) const {
    return 2;
}

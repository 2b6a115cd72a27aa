// The part of a select that streams see: its relation mask, key tag and match-all flag, and
// its own read and write. The select kinds and their registry build on this.
#pragma once

#include "odb_error.h"

#include <cstdint>

class COdbTypedStream;

class COdbSelectBase {
public:
    virtual ~COdbSelectBase() = default;
    COdbSelectBase(const COdbSelectBase&) = delete;
    COdbSelectBase& operator=(const COdbSelectBase&) = delete;

    // Writes the select's own fields after the header.
    virtual void write(COdbTypedStream& stream) const = 0;
    // Reads the select's own fields after the header.
    virtual void read(COdbTypedStream& stream, OdbTag keyTag, uint32_t mask, OdbTag tag) = 0;

    uint32_t fMask = 0;           // relations accepted: 1 below, 2 match, 4 above
    OdbTag fKeyTag = kOdbTagNull; // the key field the select tests
    bool fMatchAll = false;       // accepts every entry

protected:
    COdbSelectBase() = default;
};

// Makes an empty select of a stored type tag, or null when the type is not registered. Until the
// select registry is installed, no type is.
using OdbSelectFactoryLookup = COdbSelectBase* (*)(OdbTag typeTag);
extern OdbSelectFactoryLookup gOdbSelectFactoryLookup;

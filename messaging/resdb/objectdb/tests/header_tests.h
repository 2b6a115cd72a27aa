// Hand-built database headers for the tests (not through the kit's writer).
#pragma once

#include "test_support.h"

// The defaults describe an empty 0x501 database; a test changes just the fields it is about.
struct HeaderSpec {
    uint32_t creator = 0, freeList = 0, classRoot = 0, classCount = 0, nextID = 1;
    uint32_t version = 0x501;
    uint16_t markSize = 4;
    uint32_t creationTime = 0x12345678;
    uint16_t headerSize = 256;
    uint8_t storesVersions = 0xFF;
    uint16_t indexesPerClass = 6, idSize = 4, tagSize = 4, classesPerNode = 16;
    uint32_t flagA = 1;
    uint8_t flagB = 0xFF;
    uint32_t flagC = 1;
    size_t fileSize = 256;
    uint8_t fill = 0;
};

// Appends the low width bytes of v, most significant first: 0x501 with width 4 gives 00 00 05 01.
inline void PutBE(Bytes& b, uint32_t v, int width) {
    for (int i = width - 1; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}

inline Bytes HeaderBytes(const HeaderSpec& h) {
    Bytes b;
    PutBE(b, h.creator, 4);
    PutBE(b, h.freeList, 4);
    PutBE(b, h.classRoot, 4);
    PutBE(b, h.classCount, 4);
    PutBE(b, h.nextID, 4);
    PutBE(b, h.version, 4);
    if (h.version >= 0x500) {
        PutBE(b, h.markSize, 2);
        // A wide mark brings two more 4-byte words, which moves the end of the record from byte 50
        // to 58.
        if (h.markSize > 4) {
            PutBE(b, 0, 4);
            PutBE(b, 0, 4);
        }
        PutBE(b, h.creationTime, 4);
        PutBE(b, h.headerSize, 2);
        b.push_back(h.storesVersions);
        PutBE(b, h.indexesPerClass, 2);
        PutBE(b, h.idSize, 2);
        PutBE(b, h.tagSize, 2);
        PutBE(b, h.classesPerNode, 2);
        PutBE(b, h.flagA, 4);
        b.push_back(h.flagB);
        PutBE(b, h.flagC, 4);
    }
    // Padding only lengthens: a fileSize smaller than the fields written cuts nothing off.
    if (b.size() < h.fileSize)
        b.resize(h.fileSize, h.fill);
    return b;
}

// An independent checker of database files for the tests: it parses the raw bytes (header, node
// records, free-list entries) without any code of the kit, walks the free list and the given
// trees, and checks that the header, every live record and every free block cover the file
// exactly once. The layout comes from the header's format version (0x200, 0x300, 0x301, 0x400,
// 0x500, 0x501): 4-byte marks, IDs and tags; up to 0x200 inner nodes pad each mark with 4
// bytes; from 0x500 the header's layout record gives the node figures and whether records store
// versions.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct CheckedTree {
    enum Kind { kIDIndex, kKeyIndex, kIDList };
    uint32_t rootMark = 0;
    Kind kind = kIDIndex;
    uint32_t objectLength = 0; // record length of the objects an ID index points at
    int32_t blobPartAt = -1;   // offset in those records of a blob part (mark, length), or -1
    int32_t treePartAt = -1;   // offset in those records of a tree part, or -1
};

struct FileCheck {
    std::string error;                 // empty when the file is sound
    std::vector<uint32_t> objectMarks; // marks found in ID-index entries
    uint32_t blobBlocks = 0;           // blob blocks found through the objects' blob parts
    uint32_t freeBytes = 0;
    uint32_t liveBytes = 0;
    uint32_t version = 0; // the format version the whole-database check read the file in
};

FileCheck CheckDatabaseFile(const std::vector<uint8_t>& file, const std::vector<CheckedTree>& trees,
                            const std::vector<std::pair<uint32_t, uint32_t>>& extraBlocks = {});

// The stored layout of one class's object records, for the whole-database check.
struct CheckedClass {
    uint32_t recordLength = 0;
    int32_t blobPartAt = -1; // offset of a blob part (mark, length), or -1
    int32_t treePartAt = -1; // offset of a tree part (count, root mark, node class, ...), or -1
};

// Walks a whole database of any of the versions above from its header: the class index (class
// nodes with the entry and descriptor layout of the version: up to 0x200 a pad byte after the
// counts, a 4-byte spare and the format's full 4 descriptors per entry with a 4-byte pad each;
// owner classes from 0x301; key types from 0x400; the two location IDs from 0x501), every index
// tree its descriptors name (each once: shared indexes
// are walked from their owner), the object records of the ID indexes with the given class
// layouts, their blob blocks and the trees of their tree parts, the subclass lists and the free
// list; then checks that the header, records, blob blocks and free blocks cover the file exactly
// once. A class whose objects are met without a layout is an error; record lengths are those of
// the file's version. classesPerNode and indexesPerClass override the format's figures (0: the
// figures of the file's version and header).
FileCheck CheckWholeDatabase(const std::vector<uint8_t>& file,
                             const std::map<uint32_t, CheckedClass>& classes,
                             uint32_t classesPerNode = 0, uint32_t indexesPerClass = 0);

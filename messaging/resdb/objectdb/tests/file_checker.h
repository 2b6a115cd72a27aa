// An independent checker of database files for the tests: it parses the raw bytes (header, node
// records, free-list entries) without any code of the kit, walks the free list and the given
// trees, and checks that the header, every live record and every free block cover the file
// exactly once. Format 0x501 layout: 4-byte marks and IDs, records that store versions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct CheckedTree {
    enum Kind { kIDIndex, kKeyIndex, kIDList };
    uint32_t rootMark = 0;
    Kind kind = kIDIndex;
    uint32_t objectLength = 0; // record length of the objects an ID index points at
    int32_t blobPartAt = -1;   // offset in those records of a blob part (mark, length), or -1
};

struct FileCheck {
    std::string error;                 // empty when the file is sound
    std::vector<uint32_t> objectMarks; // marks found in ID-index entries
    uint32_t blobBlocks = 0;           // blob blocks found through the objects' blob parts
    uint32_t freeBytes = 0;
    uint32_t liveBytes = 0;
};

FileCheck CheckDatabaseFile(const std::vector<uint8_t>& file, const std::vector<CheckedTree>& trees,
                            const std::vector<std::pair<uint32_t, uint32_t>>& extraBlocks = {});

// The unzip kit's one export. An action reads the archive named in the block afresh; nothing
// is kept between calls. Any thread; the block belongs to the caller.
#pragma once

#include <cstdint>

#include "zip_reader.h"

// Called while an entry is read or written: bytes of the entry done so far and its size.
// Answers 0 to go on; anything else stops the action with code 50.
using DunzipProgress = int (*)(uint32_t done, uint32_t total);

enum : uint32_t {
    DUNZIP_COUNT = 1,   // entryCount = entries; reads every entry once, checking sizes, CRCs
                        // and names, so a damaged archive is refused before anything is written
    DUNZIP_INFO = 7,    // entryName, entryText ("YYYY-MM-DD HH:MM:SS"), uncompressedSize
    DUNZIP_EXTRACT = 8, // writes entry entryIndex under destination (folders made as needed)
};

struct DunzipParams {
    uint32_t size;           // sizeof(DunzipParams)
    uint32_t action;         // DUNZIP_*
    const char* zipPath;     // the archive
    uint32_t entryIndex;     // 0-based, for actions 7 and 8
    const char* destination; // folder of action 8; must exist
    DunzipProgress progress; // may be null
    char entryName[260];     // action 7: the entry's relative path, backslashes
    char entryText[39];      // action 7: its date and time
    uint32_t uncompressedSize;
    uint32_t entryCount; // action 1
};

// Runs the block's action and answers an unzipkit::Code: a null or short block or an unknown action
// gives 3, a missing archive 1, an index beyond the entries 2. Action 8 never writes outside
// destination (60) and deletes a file it could not finish.
extern "C" int dunzip(DunzipParams* params);

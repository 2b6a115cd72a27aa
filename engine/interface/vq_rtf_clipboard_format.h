// The clipboard format of RTF text, "Rich Text Format": registered with the system on first
// use and kept for the process.
#pragma once

#include <cstdint>

// The format number; 0 when the system refused the registration (tried again next time).
uint32_t GetRtfClipboardFormat();

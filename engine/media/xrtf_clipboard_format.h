// The clipboard format of a media stream in the Xrt format, "XRTf", which media items offer and
// a paste turns back into a media item.
// Threads: any; the format is registered once per process.
#pragma once

#include <windows.h>

// The "XRTf" clipboard format, registered on first use. 0 when the system refuses to register
// it; a later call tries again.
UINT GetXrtfClipboardFormat();

// The engine's private clipboard format "XRTD" (copied engine items), registered once per
// process; and the maker of the engine's private clipboard.
// Threads: the user-interface thread.
#pragma once

#include <cstdint>

class VqClipboard;
class VqWindow;

// The format number; a refused registration raises VqClipboardException 8 (a later call tries
// again).
uint32_t GetXrtdClipboardFormat();

// A new private clipboard (a VqDefaultClipboard) on the host's frame window; the caller owns
// it.
VqClipboard* NewEngineClipboard(const VqWindow& window);

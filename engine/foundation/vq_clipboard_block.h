// Data handed to the Windows clipboard: every engine format that renders bytes (texts, RTF,
// pictures, sounds, the archived items) goes through these, so a refusal and a failed
// allocation are handled one way.
#pragma once

#include <cstddef>
#include <cstdint>

// A moveable, shareable global block holding a copy of length bytes (nothing copied when bytes
// is null), followed by one zero byte when terminated; at least one byte long, since the
// clipboard refuses empty blocks. Owned by the caller. A refusal raises VqAllocationException
// with the system error code and the size asked for.
void* NewClipboardBlock(const void* bytes, size_t length, bool terminated = false);

// Gives data (a global block, or a GDI object for CF_BITMAP and CF_PALETTE) to the open
// clipboard as format; the clipboard owns it from then on. A refusal frees it and raises
// VqErrorException(-1).
void PutOnClipboard(uint32_t format, void* data);

// Both at once: a copy of the bytes on the open clipboard as format.
void PutBytesOnClipboard(uint32_t format, const void* bytes, size_t length,
                         bool terminated = false);

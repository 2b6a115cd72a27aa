// Services of the stand-in for the file transfers of the external application tool:
//   (1, 1, 290)  path, size, letters: a 24-bit BMP of at most 64 × 64 pixels scaled from the
//                BMP file at path, as a whole file in a block of tag "thumb" (the byte count is
//                its header's); 0 when the file is no BMP. size and letters are logged.
//   (1, 8, 64)   buffer of MAX_PATH, title or 0: the user chooses a file to send through the
//                file chooser seam (the Windows open dialog by default); 1 with its full path,
//                0 when cancelled.
//   (1, 34, 17)  the line speed: [wkez] LineSpeed, default 28800.
//   (1, 35, 6)   data, length, callback, value: sends raw bytes to the service, logged as
//                "RAW <hex>" (at most 480 bytes shown, then " +<n>"); a callback is then called
//                once with value, posted to the user-interface thread.
// Threads: the user-interface thread only.
#pragma once

#include <windows.h>

namespace kezcore {

void RegisterTransferServices();
void UnregisterTransferServices();

// The file chooser behind (1, 8, 64): fills path (MAX_PATH) and answers non-zero when chosen.
struct FileChooserSeam {
    int (*choose)(HWND owner, const char* title, char* path);
};
// Installs a chooser (null restores the Windows dialog); it must outlive its use.
void SetFileChooser(const FileChooserSeam* seam);

// The callback of (1, 35, 6).
using RawSentCallback = void (*)(intptr_t value);

} // namespace kezcore

// The process-wide font cache of the module (ProcessFonts answers it).
#pragma once

namespace pgkit {

// Deletes every font and the cache's memory DC (pgShutdown); handles handed out end here.
void ResetProcessFonts();
// Font handles alive now, and how many may be (1,024; tests lower it).
int LiveFontCount();
int LiveFontLimit();
void SetLiveFontLimit(int limit);

} // namespace pgkit

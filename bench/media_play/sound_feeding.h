#pragma once

// Feeds sound streams of 1 and 10 MB, arriving in 4 KB pieces, to a real stream player entry
// over the player library at path and plays them out on the library's manual clock; prints the
// figures, their growth against the plain same work and the checks of the work.
void SoundFeedingFigures(const char* path);

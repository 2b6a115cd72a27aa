// Services on the forms that a document fills, as the stand-in answers them:
//   (1, 1, 250)  2, form value: the form of that value, 0 when none
//   (1, 32, 18)  0, 0, 0, form value: the same
//   (1, 1, 273)  32, path: the next form opened takes the path's file name as its title
//   (1, 1, 274)  2, form value, 0, 0, flag: 1 shows the wait cursor over the form and appends
//                " (loading)" to its title; 0 undoes both
//   (1, 1, 282)  16 or 17, form, 0, 0, size: the form's client area becomes HIWORD(size) wide
//                and LOWORD(size) high; logs "FORM client <form> <wide> x <high>"
//   (1, 1, 287)  6, form value | 16, form; flag, count, block: adds count to the form's
//                received bytes, shown in its title as " [<n> bytes]"
//   (1, 1, 301)  32: the frame's LOGPALETTE (SharedInfoBlock::paletteBlock)
// Threads: the user-interface thread only.
#pragma once

#include <cstdint>

namespace kezcore {

void RegisterFormServices();
void UnregisterFormServices();

// Whether the form shows the wait cursor (for tests).
bool FormLoading(uint32_t form);

} // namespace kezcore

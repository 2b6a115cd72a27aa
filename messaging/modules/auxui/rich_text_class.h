// Control class 0x10002: a text window inside a control group, made from template items of
// class 2050 whose data starts with the text window's two creation values (margin, options).
#pragma once

#include "veloui.h"

namespace auxui {

intptr_t RichTextClassProc(CtlControl* control, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace auxui

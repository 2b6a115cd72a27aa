// The calls the page makes to the user and to the registry, replaceable by tests. The
// defaults are the Windows calls and the user's Run key.
#pragma once

#include <windows.h>

#include <commdlg.h>

namespace auxui {

struct PrefsSeam {
    BOOL(WINAPI* chooseFont)(LPCHOOSEFONTA) = ChooseFontA;
    BOOL(WINAPI* chooseColor)(LPCHOOSECOLORA) = ChooseColorA;
    const char* runKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
};

PrefsSeam& Seam();

} // namespace auxui

// The Windows side of the import filter: asks GDI whether a face is installed.
#include "kit_filter.h"

#include <windows.h>

namespace pgkit {

namespace {

int CALLBACK FoundFace(const LOGFONTA*, const TEXTMETRICA*, DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    return 0;
}

bool ScreenHasFace(const char* face) {
    HDC dc = GetDC(nullptr);
    if (!dc)
        return false;
    LOGFONTA lf = {};
    lf.lfCharSet = DEFAULT_CHARSET;
    lstrcpynA(lf.lfFaceName, face, LF_FACESIZE);
    bool found = false;
    EnumFontFamiliesExA(dc, &lf, FoundFace, reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, dc);
    return found;
}

} // namespace

FontProbe& InstalledFontProbe() {
    static FontProbe probe = ScreenHasFace;
    return probe;
}

} // namespace pgkit

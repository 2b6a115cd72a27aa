/*
 * Runs the preferences page: it fills the controls from the program's records, the Run key and the
 * profile, and writes them back when the sheet sends PSN_APPLY. Font, colour and magnification
 * choices go into g_appearance at once and redraw the samples, while the check boxes for options,
 * account and startup are collected from the controls in Apply. A zero host flag byte closes the
 * appearance part for both reading into controls and writing.
 */
#include "prefs_page.h"
#include "font_colour.h"
#include "prefs_module.h"
#include "prefs_seam.h"
#include "run_value.h"
#include "sample_format.h"
#include "tvewin.h"
#include "velocore.h"
#include "velores.h"

#include <prsht.h>

#include <cstring>

namespace auxui {

namespace {

constexpr int kAccountFirst = 108, kAccountSecond = 109;
constexpr int kStartWithWindows = 118, kType1 = 115, kType2 = 116, kTypeLabel = 257;
constexpr int kFontButton = 260, kColourButton = 261, kFontSample = 262;
constexpr int kOption1 = 263, kOption5 = 267;
constexpr int kMagnification75 = 420, kMagnification200 = 423, kMagnificationSample = 425;
// Indexed by control id minus 420, so 420 to 423 mean 75, 100, 133 and 200; keep the order in step
// with the ids.
constexpr uint32_t kMagnifications[] = {75, 100, 133, 200};
const char kSection[] = "Startup";
const char kTypeKey[] = "Connection type";

// The working copy of the whole record. The keep fields are never edited here, so they go back to
// the program as they were read.
AppearanceRecord g_appearance{};

bool Checked(HWND page, int id) {
    return IsDlgButtonChecked(page, id) == BST_CHECKED;
}
void Check(HWND page, int id, bool on) {
    CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}
void Enable(HWND page, int id, bool on) {
    if (HWND w = GetDlgItem(page, id))
        EnableWindow(w, on);
}
// The page's parent is the property sheet; this message makes it enable its Apply button.
void Changed(HWND page) {
    SendMessageA(GetParent(page), PSM_CHANGED, reinterpret_cast<WPARAM>(page), 0);
}
void Unchanged(HWND page) {
    SendMessageA(GetParent(page), PSM_UNCHANGED, reinterpret_cast<WPARAM>(page), 0);
}

// Takes at most 63 of the field's 64 bytes, because the face is not always terminated.
std::string Face(const AppearanceRecord& r) {
    return std::string(r.face, strnlen(r.face, 63));
}
// Values above the int range are capped, since a plain cast would turn 0x80000000 into a negative
// size.
int Points(const AppearanceRecord& r) {
    return r.points == 0 ? 12 : static_cast<int>(r.points > 0x7FFFFFFF ? 0x7FFFFFFF : r.points);
}
int Magnification(const AppearanceRecord& r) {
    return static_cast<int>(r.magnification > 0x7FFFFFFF ? 0x7FFFFFFF : r.magnification);
}

std::string Sample(UINT id, const SampleArgs& args) {
    char format[256] = {};
    if (RDBLoadString(nullptr, id, format, sizeof format) <= 0)
        return kSampleFallback;
    return FormatSample(format, args);
}

// The font sample stays at 100 percent whatever magnification is chosen; the other sample shows
// the chosen magnification, with text colour 0 in place of the record's.
void DrawSamples(HWND page) {
    const AppearanceRecord& r = g_appearance;
    std::string face = Face(r);
    if (HWND font = GetDlgItem(page, kFontSample)) {
        TveSetBackColor(font, r.background);
        TveSetDefaultFont(font, face.c_str(), Points(r), r.styleBits, r.textColour);
        TveSetMagnification(font, 100);
        TveSetText(font, FontSampleText(r).c_str());
    }
    if (HWND magnified = GetDlgItem(page, kMagnificationSample)) {
        TveSetDefaultFont(magnified, face.c_str(), Points(r), r.styleBits, 0);
        TveSetMagnification(magnified, Magnification(r));
        TveSetText(magnified, MagnificationSampleText(r).c_str());
    }
}

void OpenAccount(HWND page) {
    // The record starts zeroed, so if nothing fills it the text stays empty and both options
    // appear cleared and disabled. The second option is open only while the first is set, the same
    // rule OnCommand keeps on later clicks.
    AccountRecord account{};
    OMSendMessageByRef(6, kIdAccount, kRead, sizeof account, &account);
    bool offered = account.text[0] != '\0';
    Check(page, kAccountFirst, offered && account.firstOption != 0);
    Check(page, kAccountSecond, offered && account.secondOption != 0);
    Enable(page, kAccountFirst, offered);
    Enable(page, kAccountSecond, offered && account.firstOption != 0);
}

void EnableStartup(HWND page) {
    bool on = Checked(page, kStartWithWindows);
    for (int id : {kType1, kType2, kTypeLabel})
        Enable(page, id, on);
}

void OpenStartup(HWND page) {
    const std::string& name = RunValueName();
    Check(page, kStartWithWindows, !name.empty() && IsRunValueSet(name));
    // A stored type other than 1 or 2 checks neither button, and Apply stores that state as 0.
    int32_t type = ProfGetLong(0, kSection, kTypeKey);
    Check(page, kType1, type == 1);
    Check(page, kType2, type == 2);
    // Must come after the start box is set, because it reads that box to enable the type controls.
    EnableStartup(page);
}

void OpenAppearance(HWND page) {
    g_appearance = AppearanceRecord{};
    OMSendMessageByRef(6, kIdAppearance, kRead, sizeof g_appearance, &g_appearance);
    // Without host flags the controls from 258 to 267 and 420 to 425 are disabled and left
    // unfilled; Apply tests the same byte, so their empty state is never written over the
    // program's record.
    if (HostFlags() == 0) {
        for (int id = 258; id <= kOption5; ++id)
            Enable(page, id, false);
        for (int id = kMagnification75; id <= kMagnificationSample; ++id)
            Enable(page, id, false);
        return;
    }
    for (int i = 0; i < 4; ++i)
        Check(page, kOption1 + i, g_appearance.options[i] != 0);
    // This box is inverted: a stored 0 shows as checked, and Apply turns checked back into 0.
    Check(page, kOption5, g_appearance.option5 == 0);
    for (int i = 0; i < 4; ++i)
        Check(page, kMagnification75 + i, g_appearance.magnification == kMagnifications[i]);
    DrawSamples(page);
    Unchanged(page);
}

void ChooseColour(HWND page) {
    COLORREF custom[16];
    // The sixteen greys are rebuilt on each opening, from 15 per component up to 255.
    for (int i = 0; i < 16; ++i)
        custom[i] = CustomGrey(i + 1);
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    cc.hwndOwner = page;
    cc.rgbResult = g_appearance.background;
    cc.lpCustColors = custom;
    cc.Flags = CC_RGBINIT | CC_PREVENTFULLOPEN;
    // Cancelling answers FALSE and leaves the working copy and the samples as they were.
    if (!Seam().chooseColor(&cc))
        return;
    g_appearance.background = StoredColour(cc.rgbResult);
    DrawSamples(page);
}

void ChooseFont(HWND page) {
    // Stays 0 when no device context is had; LogFontFor then uses the point size itself as the
    // height.
    int dpi = 0;
    if (HDC dc = GetDC(page)) {
        dpi = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(page, dc);
    }
    // cf points to this local font, so both must stay in scope until StoreChosenFont has run.
    LOGFONTA lf = LogFontFor(g_appearance, dpi);
    CHOOSEFONTA cf = ChooseFontFor(page, &lf, g_appearance.textColour);
    if (!Seam().chooseFont(&cf))
        return;
    StoreChosenFont(g_appearance, cf);
    DrawSamples(page);
}

void OnCommand(HWND page, int id) {
    if (id == kAccountFirst) {
        bool on = Checked(page, kAccountFirst);
        // Clearing the first account option also clears the second, so a disabled box cannot stay
        // checked and be written by Apply.
        if (!on)
            Check(page, kAccountSecond, false);
        Enable(page, kAccountSecond, on);
    } else if (id == kStartWithWindows) {
        EnableStartup(page);
    } else if (id == kFontButton) {
        ChooseFont(page);
    } else if (id == kColourButton) {
        ChooseColour(page);
    } else if (id >= kMagnification75 && id <= kMagnification200) {
        g_appearance.magnification = kMagnifications[id - kMagnification75];
        DrawSamples(page);
    } else {
        Changed(page);
    }
}

// Saves in turn the Run value, the profile, the account options and the appearance. There is no
// rollback: an exception on the way leaves the earlier writes in place.
void Apply(HWND page) {
    bool start = Checked(page, kStartWithWindows);
    int32_t type = Checked(page, kType1) ? 1 : Checked(page, kType2) ? 2 : 0;
    // The key's default value is not the program's to set or delete.
    if (const std::string& name = RunValueName(); !name.empty()) {
        // Deleting a value that does not exist counts as success. Other errors are only logged,
        // and the remaining settings are still saved.
        long error = start ? WriteRunValue(name, HostDirectory()) : DeleteRunValue(name);
        if (error != ERROR_SUCCESS)
            DebugMsg("auxui: Run value not written (%lu)\n", static_cast<unsigned long>(error));
    }
    ProfSetLong(0, kSection, kTypeKey, type);

    // Only the two options are filled in; the head and text fields go out as zeros.
    AccountRecord account{};
    account.firstOption = Checked(page, kAccountFirst) ? 1 : 0;
    account.secondOption = Checked(page, kAccountSecond) ? 1 : 0;
    OMSendMessageByRef(6, kIdAccount, kWrite, sizeof account, &account);

    if (HostFlags() != 0) {
        for (int i = 0; i < 4; ++i) {
            if (Checked(page, kMagnification75 + i))
                g_appearance.magnification = kMagnifications[i];
            g_appearance.options[i] = Checked(page, kOption1 + i) ? 1 : 0;
        }
        g_appearance.option5 = Checked(page, kOption5) ? 0 : 1;
        // The program gets a pointer to a copy, so a handler that writes into the record cannot
        // change the page's own.
        AppearanceRecord out = g_appearance;
        OMSendMessageByRef(6, kIdAppearance, kWrite, sizeof out, &out);
        Unchanged(page);
    }
}

} // namespace

AppearanceRecord& PageAppearance() {
    return g_appearance;
}

std::string FontSampleText(const AppearanceRecord& r) {
    std::string face = Face(r);
    return Sample(571, {TveGetNearestPointSize(Points(r)), true, 0, face});
}

std::string MagnificationSampleText(const AppearanceRecord& r) {
    return Sample(570, {TveGetNearestPointSize(Points(r)), false, Magnification(r), {}});
}

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    try {
        switch (message) {
        case WM_INITDIALOG:
            OpenAccount(page);
            OpenStartup(page);
            OpenAppearance(page);
            return TRUE;
        case WM_COMMAND:
            // Only clicks are acted on; other control notifications are dropped here.
            if (HIWORD(wParam) == BN_CLICKED)
                OnCommand(page, LOWORD(wParam));
            return TRUE;
        case WM_NOTIFY: {
            // The sheet notifies from the page's own thread; a notification from another
            // thread or program carries a pointer that is not the sheet's.
            if (InSendMessageEx(nullptr) != ISMEX_NOSEND)
                return FALSE;
            auto* header = reinterpret_cast<const NMHDR*>(lParam);
            if (header == nullptr || header->code != static_cast<UINT>(PSN_APPLY))
                return FALSE;
            LONG_PTR result = PSNRET_NOERROR;
            try {
                Apply(page);
            } catch (...) {
                // Not applied: the sheet keeps the page and its changes.
                result = PSNRET_INVALID_NOCHANGEPAGE;
            }
            // A dialog procedure returns its notification result through DWLP_MSGRESULT; the TRUE
            // below only says that the message was handled.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, result);
            return TRUE;
        }
        default:
            return FALSE;
        }
    } catch (...) {
        return FALSE;
    }
}

} // namespace auxui

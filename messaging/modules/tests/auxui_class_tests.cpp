// The rich-text control class in groups of a real window, and the font and colour dialogs
// through the page's seam.
#include "dib_canvas.h"
#include "prefs_module.h"
#include "prefs_page.h"
#include "prefs_records.h"
#include "prefs_seam.h"
#include "prefs_sheet.h"
#include "rich_text_class.h"
#include "test_host.h"
#include "tvewin.h"
#include "veloui.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using auxui::RichTextClassProc;

// What RecordMoves saw: the flags of the latest position change, and how many there were since the
// test last set the count to 0.
UINT g_seenFlags = 0;
int g_moves = 0;
WNDPROC g_inner = nullptr;

// Put in front of the text window's own procedure, which g_inner keeps. The flags are read before
// the message is passed on, as the inner procedure may alter them.
LRESULT CALLBACK RecordMoves(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_WINDOWPOSCHANGING) {
        g_seenFlags = reinterpret_cast<WINDOWPOS*>(lp)->flags;
        ++g_moves;
    }
    return CallWindowProcA(g_inner, w, m, wp, lp);
}

// Three groups nested as root, middle and inner over one hidden popup window. Tests place a
// control with id 77 in a group and drive it through the groups or by direct calls to the class
// procedure.
class RichTextClass : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(auxui::Open(host.Context()), 1u);
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr,
                                 nullptr, nullptr);
        root = CtlGroupCreate(parent, nullptr);
        middle = CtlGroupCreate(parent, root);
        inner = CtlGroupCreate(parent, middle);
    }
    void TearDown() override {
        // Only the root is destroyed here, while the parent window still exists; the module is
        // closed last.
        CtlGroupDestroy(root);
        DestroyWindow(parent);
        auxui::Close();
    }
    // Hands the class a template item as message 12 and returns its answer: 1 for a control made,
    // 0 for an item of another class, -1 for data that is missing or too short. The rectangle is
    // 100 by 50 at (5, 6).
    intptr_t Offer(UINT classId, DWORD style, const void* data, UINT size, CtlGroup* group) {
        CtlTemplateItem item{classId, style, 0, 77, RECT{5, 6, 105, 56}, data, size};
        return RichTextClassProc(nullptr, 12, reinterpret_cast<WPARAM>(group),
                                 reinterpret_cast<LPARAM>(&item));
    }
    // The default style includes 0x20 on purpose: tests check that this bit reaches neither the
    // control's style nor the window's.
    CtlControl* Make(CtlGroup* group, DWORD style = WS_VISIBLE | 0x20) {
        // Two little-endian words, 4 and 1, which the realize test finds again in the instance's
        // values.
        const uint8_t data[] = {4, 0, 1, 0};
        EXPECT_EQ(Offer(auxui::kRichTextItem, style, data, sizeof data, group), 1);
        return CtlGroupFindControl(group, 77);
    }
    qim::TestHost host;
    HWND parent = nullptr;
    CtlGroup *root = nullptr, *middle = nullptr, *inner = nullptr;
};

TEST_F(RichTextClass, TemplateItemsMakeControlsOnlyOfTheirClassWithData) {
    const uint8_t three[] = {4, 0, 1};
    // The class id is compared before the data: a foreign item gets 0 although its size is 0 as
    // well.
    EXPECT_EQ(Offer(2051, 0, three, 0, inner), 0);
    EXPECT_EQ(Offer(auxui::kRichTextItem, 0, nullptr, 0, inner), -1);
    // One byte short of the four that Make passes.
    EXPECT_EQ(Offer(auxui::kRichTextItem, 0, three, 3, inner), -1);
    CtlControl* c = Make(inner);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->style, DWORD{WS_VISIBLE});
    EXPECT_EQ(c->exStyle, 0x8000u);
    EXPECT_EQ(c->dataSize, sizeof(auxui::RichTextInstance));
    EXPECT_EQ(RichTextClassProc(c, 6, 0, 0),
              static_cast<intptr_t>(sizeof(auxui::RichTextInstance)));
    const RECT made{5, 6, 105, 56};
    EXPECT_TRUE(EqualRect(&c->savedRect, &made) != FALSE);
    // A message the class does not know is answered with 0.
    EXPECT_EQ(RichTextClassProc(c, 99, 0, 0), 0);
}

TEST_F(RichTextClass, RealizeMakesTheTextWindowAndTenTakesItAway) {
    CtlControl* c = Make(inner);
    // Realizing the root has to reach a control two groups further down.
    ASSERT_EQ(CtlGroupRealize(root), 1);
    auto* inst = static_cast<auxui::RichTextInstance*>(c->data);
    HWND w = static_cast<HWND>(inst->window);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(GetParent(w), parent);
    EXPECT_EQ(GetDlgCtrlID(w), 77);
    EXPECT_EQ(GetWindowLongA(w, GWL_STYLE) & (WS_CHILD | WS_VISIBLE | 0x20), WS_CHILD | WS_VISIBLE);
    RECT r{};
    GetWindowRect(w, &r);
    // GetWindowRect answers in screen coordinates, so both corners are mapped into the parent
    // before comparing with the template's rectangle.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    const RECT made{5, 6, 105, 56};
    EXPECT_TRUE(EqualRect(&r, &made) != FALSE);
    EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(w, GWLP_HINSTANCE)),
              GetModuleHandleA(nullptr));
    EXPECT_EQ(inst->values[0], 4);
    EXPECT_EQ(inst->values[1], 1);
    // Message 10 has to undo all three traces of the window: the flag, the pointer in the instance
    // and the window itself.
    RichTextClassProc(c, 10, 0, 0);
    EXPECT_EQ(c->flags & CTL_FLAG_WINDOW, 0u);
    EXPECT_EQ(inst->window, nullptr);
    EXPECT_FALSE(IsWindow(w));
    RichTextClassProc(c, 10, 0, 0); // without a window: nothing
}

TEST_F(RichTextClass, ADeadParentAnswersOneAndLeavesNoFlag) {
    // The group is made while its window lives, and the window is destroyed afterwards, so
    // creating a child in it must fail. Message 2 then answers 1 and realizing the group answers
    // 0, and the control must not claim to have a window.
    HWND dead = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
    CtlGroup* group = CtlGroupCreate(dead, nullptr);
    DestroyWindow(dead);
    CtlControl* c = Make(group);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(RichTextClassProc(c, 2, 0, 0), 1);
    EXPECT_EQ(CtlGroupRealize(group), 0);
    EXPECT_EQ(c->flags & CTL_FLAG_WINDOW, 0u);
    CtlGroupDestroy(group);
}

// One state of window and groups; extra is the show or hide flag expected on top of the two that
// are always there.
struct LayoutCase {
    bool windowVisible;
    bool middleHidden;
    bool rootMinimised;
    UINT extra;
};

// A show or hide flag is expected only when the window's state differs from what its groups ask
// for. A visible window under a hidden middle group gets SWP_HIDEWINDOW; one already hidden there
// gets neither flag.
TEST_F(RichTextClass, LayoutFlagsFollowTheWindowAndItsTree) {
    const LayoutCase cases[] = {{true, false, false, 0},
                                {true, true, false, SWP_HIDEWINDOW},
                                {true, false, true, SWP_HIDEWINDOW},
                                {false, false, false, SWP_SHOWWINDOW},
                                {false, true, false, 0}};
    // Only these four flags are compared, so other bits in the message do not matter.
    const UINT mask = SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW | SWP_SHOWWINDOW;
    CtlControl* c = Make(inner);
    ASSERT_EQ(CtlGroupRealize(root), 1);
    HWND w = static_cast<HWND>(static_cast<auxui::RichTextInstance*>(c->data)->window);
    g_inner = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordMoves)));
    for (const auto& k : cases) {
        // Each round starts from a shown, restored tree, so nothing carries over from the case
        // before.
        CtlGroupSetVisible(middle, TRUE);
        CtlGroupSetMinimized(root, FALSE);
        ShowWindow(w, k.windowVisible ? SW_SHOWNA : SW_HIDE);
        CtlGroupSetVisible(middle, !k.middleHidden);
        CtlGroupSetMinimized(root, k.rootMinimised);
        // Repeated because the group calls above may have shown or hidden the window themselves.
        // The case needs exactly this visibility when the layout runs.
        ShowWindow(w, k.windowVisible ? SW_SHOWNA : SW_HIDE);
        // Shifts the control by one pixel so that the layout has a real move to make.
        c->left += 1;
        ASSERT_TRUE(CtlGroupBeginDefer(root));
        CtlGroupLayout(inner);
        // Reset after the layout call, so only moves made by ending the batch are counted.
        g_moves = 0;
        ASSERT_TRUE(CtlGroupEndDefer(root));
        // Only a lower bound, since one layout may send the message more than once.
        EXPECT_GE(g_moves, 1);
        EXPECT_EQ(g_seenFlags & mask, SWP_NOZORDER | SWP_NOACTIVATE | k.extra)
            << k.windowVisible << k.middleHidden << k.rootMinimised;
    }
    // A middle group with a batch of its own takes the move until that batch ends.
    CtlGroupSetVisible(middle, TRUE);
    CtlGroupSetMinimized(root, FALSE);
    ASSERT_TRUE(CtlGroupBeginDefer(root));
    // Both groups now have a batch open, and middle is the nearer one to inner. Ending the root's
    // batch must therefore move nothing, and ending middle's must carry out the move.
    ASSERT_TRUE(CtlGroupBeginDefer(middle));
    c->left += 1;
    CtlGroupLayout(inner);
    g_moves = 0;
    CtlGroupEndDefer(root);
    EXPECT_EQ(g_moves, 0);
    CtlGroupEndDefer(middle);
    EXPECT_GE(g_moves, 1);
    RECT r{};
    GetWindowRect(w, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, c->left);
    // The original procedure goes back before TearDown destroys the window.
    SetWindowLongPtrA(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_inner));
}

// The page's dialogs through the seam.
CHOOSECOLORA g_colour{};
// A copy of the sixteen custom colours, because the dialog structure only points at the page's own
// array.
COLORREF g_customs[16];
// The answer of ChooseBlack and ChooseCourier; FALSE plays a cancelled dialog. Both write their
// choice either way, so a page that ignores the answer would be noticed.
BOOL g_answer = TRUE;
BOOL WINAPI ChooseBlack(LPCHOOSECOLORA cc) {
    g_colour = *cc;
    std::memcpy(g_customs, cc->lpCustColors, sizeof g_customs);
    cc->rgbResult = 0;
    return g_answer;
}
CHOOSEFONTA g_font{};
LOGFONTA g_startFont{};
BOOL WINAPI ChooseCourier(LPCHOOSEFONTA cf) {
    g_font = *cf;
    // Copied before the lines below overwrite it, since lpLogFont points at the caller's
    // structure.
    g_startFont = *cf->lpLogFont;
    // In tenths of a point: 105 is 10.5 points, which the page is expected to store as 10.
    cf->iPointSize = 105;
    cf->lpLogFont->lfWeight = 600;
    cf->lpLogFont->lfItalic = TRUE;
    std::strcpy(cf->lpLogFont->lfFaceName, "Courier New");
    // A COLORREF keeps red in its lowest byte, so this is pure red.
    cf->rgbColors = 0x0000FF;
    return g_answer;
}

// Dialogs during which the page goes away, as when the program closes its sheet under them.
HWND g_closing = nullptr;
// Destroys the page from inside its own dialog call and then reports a choice, so the page's code
// resumes with its window gone.
BOOL WINAPI CloseThenChooseColour(LPCHOOSECOLORA cc) {
    DestroyWindow(g_closing);
    cc->rgbResult = RGB(9, 9, 9);
    return TRUE;
}
BOOL WINAPI CloseThenChooseFont(LPCHOOSEFONTA cf) {
    DestroyWindow(g_closing);
    cf->iPointSize = 140;
    return TRUE;
}

// Runs the preferences page with ChooseBlack and ChooseCourier in place of the system dialogs, so
// no real dialog opens and each test can inspect what the page passed in.
class PageDialogs : public testing::Test {
protected:
    void SetUp() override {
        auxui::Seam().chooseColor = ChooseBlack;
        auxui::Seam().chooseFont = ChooseCourier;
        g_answer = TRUE;
        g_startFont = LOGFONTA{};
        ASSERT_EQ(auxui::Open(host.Context()), 1u);
        OpenPage(Record());
    }
    // Bold Arial at 0 (12) points, green on pale blue, at 100 %.
    static auxui::AppearanceRecord Record() {
        auxui::AppearanceRecord a{};
        a.background = RGB(200, 220, 240);
        a.textColour = RGB(0, 128, 0);
        a.points = 0;
        a.styleBits = 2;
        std::strcpy(a.face, "Arial");
        a.magnification = 100;
        return a;
    }
    // Opens the page (again) over a.
    void OpenPage(const auxui::AppearanceRecord& a) {
        // Any earlier page goes first, because the check below expects exactly one. The record is
        // put into the host before the notification, so that the page built by it can read the new
        // values.
        sheet.DestroyPages();
        host.appearanceRecord.assign(reinterpret_cast<const uint8_t*>(&a),
                                     reinterpret_cast<const uint8_t*>(&a) + sizeof a);
        host.NotifyPreferences(1);
        ASSERT_EQ(sheet.pages.size(), 1u);
        page = sheet.pages[0];
    }
    std::string Text(int id) {
        char text[256] = {};
        GetWindowTextA(GetDlgItem(page, id), text, sizeof text);
        return text;
    }
    void TearDown() override {
        sheet.DestroyPages();
        auxui::Close();
        // Puts the default dialog functions back, so that the replacements do not leak into later
        // tests.
        auxui::Seam() = auxui::PrefsSeam{};
    }
    // Sends the click straight to the page with a null control handle, so the button itself plays
    // no part.
    void Click(int id) { SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Applies the page and searches the host's requests from the newest back for message 2 to id 4
    // of the record's size. Without a match the result is all zero, which the callers' comparisons
    // would show.
    auxui::AppearanceRecord Applied() {
        sheet.Apply(page);
        auxui::AppearanceRecord a{};
        for (auto it = host.programRequests.rbegin(); it != host.programRequests.rend(); ++it)
            if (it->id == 4 && it->message == 2 && it->data.size() == sizeof a) {
                std::memcpy(&a, it->data.data(), sizeof a);
                break;
            }
        return a;
    }
    qim::TestHost host;
    qim::PrefsSheet sheet{host, QIM_RDB};
    HWND page = nullptr;
};

TEST_F(PageDialogs, TheColourDialogStartsFromTheBackgroundAndBlackIsStoredAsNearBlack) {
    Click(261);
    EXPECT_EQ(g_colour.hwndOwner, page);
    EXPECT_EQ(g_colour.Flags, DWORD{CC_RGBINIT | CC_PREVENTFULLOPEN});
    // The dialog has to start from the background of the record, not from the text colour.
    EXPECT_EQ(g_colour.rgbResult, RGB(200, 220, 240));
    // Sixteen greys in steps of 16: entry i is 15 + 16 * i, from 15 up to 255.
    const int greys[] = {15, 31, 47, 63, 79, 95, 111, 127, 143, 159, 175, 191, 207, 223, 239, 255};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(g_customs[i], RGB(greys[i], greys[i], greys[i])) << i;
    EXPECT_EQ(sheet.changed, 0);
    // The dialog chose 0, and the page must store 0x010101 in its place.
    EXPECT_EQ(Applied().background, 0x010101u);
    // The sample shows it.
    HWND sample = GetDlgItem(page, 262);
    RECT r{};
    GetClientRect(sample, &r);
    testsupport::DibCanvas canvas(r.right, r.bottom);
    // Paints the sample into a memory bitmap, so its colour can be read without the window being
    // on screen.
    SendMessageA(sample, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(canvas.dc()), PRF_CLIENT);
    EXPECT_EQ(canvas.Rgb(0, 0), 0x010101u);
}

// Both dialogs wrote a new choice and answered FALSE, so each value must still be the record's.
TEST_F(PageDialogs, CancelledDialogsChangeNothing) {
    g_answer = FALSE;
    Click(261);
    Click(260);
    auto a = Applied();
    EXPECT_EQ(a.background, RGB(200, 220, 240));
    EXPECT_EQ(a.textColour, RGB(0, 128, 0));
    EXPECT_STREQ(a.face, "Arial");
}

TEST_F(PageDialogs, TheFontDialogStartsFromTheRecordAndStoresWhatWasChosen) {
    Click(260);
    HDC dc = GetDC(page);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(page, dc);
    // Zero points in the record stand for 12. At 96 dots per inch that makes a height of -16.
    EXPECT_EQ(g_startFont.lfHeight, -MulDiv(12, dpi, 72));
    // Style bit 2 is bold, which the dialog receives as weight 700.
    EXPECT_EQ(g_startFont.lfWeight, 700);
    EXPECT_EQ(g_startFont.lfCharSet, DEFAULT_CHARSET);
    EXPECT_STREQ(g_startFont.lfFaceName, "Arial");
    EXPECT_EQ(g_font.rgbColors, RGB(0, 128, 0));
    EXPECT_EQ(g_font.hwndOwner, page);
    EXPECT_EQ(g_font.Flags, DWORD{CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_EFFECTS |
                                  CF_NOVECTORFONTS | CF_LIMITSIZE | CF_FORCEFONTEXIST});
    EXPECT_EQ(g_font.nSizeMin, 8);
    EXPECT_EQ(g_font.nSizeMax, 38);
    auto a = Applied();
    // 10.5 points are cut to 10, not rounded up to 11.
    EXPECT_EQ(a.points, 10u);
    // 2 for bold and 4 for italic: the chosen weight of 600 already counts as bold.
    EXPECT_EQ(a.styleBits, 6u);
    EXPECT_STREQ(a.face, "Courier New");
    EXPECT_EQ(a.textColour, 0x0000FFu);
    EXPECT_EQ(Text(262), "10 points Courier New");
    EXPECT_EQ(Text(425), "10 points at 100%");
}

TEST_F(PageDialogs, TheFontDialogStartsWithTheStyleBitsAndAFaceCutTo31) {
    auxui::AppearanceRecord a = Record();
    a.points = 10;
    a.styleBits = 13; // underline, italic, strike-out
    std::memset(a.face, 0, sizeof a.face);
    // Forty characters are more than lfFaceName can hold: it has 32 places, one of them for the
    // terminator, so 31 letters must arrive.
    std::memset(a.face, 'G', 40);
    OpenPage(a);
    g_answer = FALSE;
    Click(260);
    HDC dc = GetDC(page);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(page, dc);
    // At 96 dots per inch this is -13, rounded from 13.33.
    EXPECT_EQ(g_startFont.lfHeight, -MulDiv(10, dpi, 72));
    // 13 is 8 + 4 + 1, without the 2 for bold, so the weight is the normal 400.
    EXPECT_EQ(g_startFont.lfWeight, 400);
    EXPECT_TRUE(g_startFont.lfItalic);
    EXPECT_TRUE(g_startFont.lfUnderline);
    EXPECT_TRUE(g_startFont.lfStrikeOut);
    EXPECT_EQ(g_startFont.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(std::string(g_startFont.lfFaceName), std::string(31, 'G'));
    // Cancelled: the record keeps its whole face.
    EXPECT_EQ(std::string(Applied().face, 64), std::string(a.face, 64));
}

TEST_F(PageDialogs, WithoutADeviceContextTheHeightIsThePointSize) {
    // A page whose window is gone has no device context to measure with.
    HWND gone = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                nullptr);
    DestroyWindow(gone);
    // The case depends on this: without a window there must be no device context to take the
    // resolution from.
    ASSERT_EQ(GetDC(gone), nullptr);
    g_answer = FALSE;
    // Calls the page procedure directly, since a destroyed window can no longer be sent messages.
    auxui::PageProc(gone, WM_COMMAND, MAKEWPARAM(260, BN_CLICKED), 0);
    // The default of 12 points, used unscaled. SetUp cleared g_startFont, so the value can only
    // come from this call.
    EXPECT_EQ(g_startFont.lfHeight, -12);
    EXPECT_EQ(g_startFont.lfWeight, 700);
}

// Once the dialog returns, the page must notice that its window is gone and not use what belonged
// to it. Both dialogs are tried, each with a page of its own, and the last part shows that the
// module still works afterwards.
TEST_F(PageDialogs, APageClosedWhileItsDialogIsOpenIsLeftAlone) {
    g_closing = page;
    auxui::Seam().chooseColor = CloseThenChooseColour;
    Click(261);
    EXPECT_FALSE(IsWindow(page));
    OpenPage(Record());
    g_closing = page;
    auxui::Seam().chooseFont = CloseThenChooseFont;
    Click(260);
    EXPECT_FALSE(IsWindow(page));
    // A new page still opens and works.
    OpenPage(Record());
    auxui::Seam().chooseFont = ChooseCourier;
    Click(260);
    EXPECT_EQ(Text(262), "10 points Courier New");
}

} // namespace

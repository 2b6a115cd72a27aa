/*
 * Prints a document on a device context obtained from the frame, and draws the footer of a page
 * band. PrintDocument owns the context for one print: PrintOn fits the engine's default page to
 * the paper and starts the engine's print, after which the context is deleted whatever the
 * outcome. DrawPageFooter works from the band it is given, with a rule across the middle, centred
 * text at the lower edge and a bitmap on the right.
 */
#include "printing.h"

#include "document_record.h"
#include "tool_calls.h"
#include "tool_state.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

namespace foliotool {
namespace {

constexpr int kMarginMm = 25;
constexpr int kFooterHeight = 32;
constexpr int kFooterBitmap = 200;

void CenteredFooterText(HDC dc, const PrintBandEvent& band) {
    char account[256] = {};
    const intptr_t named = tool::SendShared(1, 13, 15, account);
    char text[600];
    if (named != 0) {
        account[sizeof account - 1] = '\0';
        // The format comes from the string table, so its conversions must match these arguments in
        // order: a string, the account name, the page.
        std::snprintf(text, sizeof text, ToolString(IDS_FOOTER_NAMED).c_str(), "", account,
                      band.page);
    } else {
        std::snprintf(text, sizeof text, ToolString(IDS_FOOTER).c_str(), "", band.page);
    }
    HFONT font =
        CreateFontA(9, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS | DEFAULT_PITCH, "Arial");
    HGDIOBJ old = font != nullptr ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    // The strip is 9 units high, the same as the font, and rests on the band's lower edge.
    RECT area = {band.left, band.bottom - 9, band.right, band.bottom};
    // DT_NOPREFIX keeps an ampersand in an account name from turning into an underline.
    DrawTextA(dc, text, -1, &area, DT_CENTER | DT_SINGLELINE | DT_NOPREFIX);
    // The font has to be out of the context before it can be deleted.
    if (old != nullptr)
        SelectObject(dc, old);
    if (font != nullptr)
        DeleteObject(font);
}

void FooterBitmap(HDC dc, const PrintBandEvent& band) {
    HBITMAP bitmap = LoadBitmapA(Tool().instance, MAKEINTRESOURCEA(kFooterBitmap));
    if (bitmap == nullptr)
        return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, band.right - 32, band.bottom - 27, 32, 27, memory, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
}

bool PrintOn(HDC dc, DocumentRecord* record, bool landscape) {
    const EngineApi& engine = Engine();
    PageRecord page;
    if (engine.getDefaultPage(record->handle, &page) != 0)
        return false;
    if (!FitPageToPaper(&page, landscape, GetDeviceCaps(dc, HORZSIZE), GetDeviceCaps(dc, VERTSIZE)))
        return false;
    const std::string title = record->name[0] == '\0' ? ToolString(IDS_UNTITLED) : record->name;
    // First page 1 with last page 0 covers the whole document.
    return engine.print(record->handle, dc, &page, title.c_str(), 1, 0) == 0;
}

} // namespace

// For a page from 0,0 to 2400,3300 on paper of 200 by 300 mm, the height becomes 300 * 2400 / 200
// = 3600, the side margins 2400 * 25 / 200 = 300, the top margin 3600 * 25 / 300 = 300 and the
// bottom margin 300 - 32 = 268.
bool FitPageToPaper(PageRecord* page, bool landscape, int paperWidthMm, int paperHeightMm) {
    if (paperWidthMm == 0 || paperHeightMm == 0)
        return false;
    // Must precede the width: bottom is recomputed below, so the swap acts through the new right
    // edge alone.
    if (landscape)
        std::swap(page->right, page->bottom);
    const int width = page->right - page->left;
    const int height = static_cast<int>(static_cast<int64_t>(paperHeightMm) * width / paperWidthMm);
    page->bottom = page->top + height;
    page->leftMargin = page->rightMargin = width * kMarginMm / paperWidthMm;
    page->topMargin = height * kMarginMm / paperHeightMm;
    page->bottomMargin = page->topMargin - kFooterHeight;
    page->footerHeight = kFooterHeight;
    return true;
}

bool PrintDocument(ToolObjectRecord* object, DocumentRecord* record) {
    // Equal width and height count as portrait.
    const bool landscape = object->requestedHeight < object->requestedWidth;
    auto dc = reinterpret_cast<HDC>(tool::SendShared(1, 8, 4, object->secondObject, 28));
    if (dc == nullptr)
        return false;
    // The frame makes a new context for every request and keeps none: it is the print's own.
    const bool printed = PrintOn(dc, record, landscape);
    DeleteDC(dc);
    return printed;
}

void DrawPageFooter(const PrintBandEvent* band) {
    if (band == nullptr || band->dc == nullptr)
        return;
    HDC dc = band->dc;
    HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, pen);
    const int middle = (band->top + band->bottom) / 2;
    MoveToEx(dc, band->left, middle, nullptr);
    // Stopping 40 units short leaves 8 units clear before the bitmap, which is 32 wide.
    LineTo(dc, band->right - 40, middle);
    SelectObject(dc, old);
    DeleteObject(pen);
    CenteredFooterText(dc, *band);
    FooterBitmap(dc, *band);
}

} // namespace foliotool

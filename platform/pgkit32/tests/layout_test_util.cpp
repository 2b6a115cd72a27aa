/*
 * Builds objects on a page of known size and reads their layout back as plain values. The GDI
 * helpers measure text independently of the kit, giving tests an expected width or line height to
 * hold the layout against.
 */
#include "layout_test_util.h"

#include <windows.h>

namespace kittest {

// One temporary shape serves as both page and visible area and is disposed here, so the caller is
// left with the object alone.
KitRef LayoutTest::NewPage(const std::string& text, KitRect page) {
    KitRef shape = pgRectToShape(&mem, &page);
    KitRef obj = pgNew(&globals, 0, shape, shape, 0, 0);
    pgDisposeShape(shape);
    EXPECT_NE(obj, 0u);
    if (!text.empty())
        pgInsert(obj, text.data(), static_cast<int32_t>(text.size()), 0, 2, 0, 0);
    pgSetSelection(obj, 0, 0, 0, 0);
    return obj;
}

// The callback fills both records: the value in the first and a nonzero mark for the same field in
// the second.
void LayoutTest::SetPar(KitRef obj, int32_t a, int32_t b, void (*set)(KitPar&, KitPar&)) {
    KitPar p = ZeroPar(), m = ZeroPar();
    set(p, m);
    select_pair r{a, b};
    EXPECT_NE(pgSetParInfo(obj, &r, &p, &m, 0), 0);
}

void LayoutTest::SetStyles(KitRef obj, int32_t a, int32_t b, int entry, uint16_t value) {
    KitStyle s = ZeroStyle(), m = ZeroStyle();
    s.styles[entry] = value;
    m.styles[entry] = 1;
    select_pair r{a, b};
    EXPECT_NE(pgSetStyleInfo(obj, &r, &s, &m, 0), 0);
}

namespace {
HFONT MakeFont(int32_t height, bool bold, const char* face) {
    // A negative height asks GDI for character height, without internal leading; a positive one
    // would mean cell height and change every measurement.
    return CreateFontA(-height, 0, 0, 0, bold ? 700 : 400, 0, 0, 0, 0, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, face);
}
} // namespace

int32_t GdiWidth(const std::string& s, int32_t height, bool bold, const char* face) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = MakeFont(height, bold, face);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32A(dc, s.data(), static_cast<int>(s.size()), &size);
    // The old font goes back first because GDI does not delete a font properly while it is
    // selected into a device context.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return size.cx;
}

int32_t GdiLineHeight(int32_t height, const char* face) {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = MakeFont(height, false, face);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    // External leading lies outside the ascent and descent, so it is added separately.
    return tm.tmAscent + tm.tmDescent + tm.tmExternalLeading;
}

std::vector<std::pair<int32_t, int32_t>> Lines(KitRef obj) {
    std::vector<std::pair<int32_t, int32_t>> out;
    int32_t n = pgNumLines(obj);
    // Line numbers run from 1 to n inclusive.
    for (int32_t i = 1; i <= n; ++i) {
        int32_t s = 0, e = 0;
        pgLineNumToOffset(obj, i, &s, &e);
        out.emplace_back(s, e);
    }
    return out;
}

KitRect TextRect(KitRef obj, int32_t a, int32_t b) {
    select_pair r{a, b};
    KitRect out{};
    pgTextRect(obj, &r, 0, 0, &out);
    return out;
}

KitRect CharRect(KitRef obj, int32_t offset) {
    KitRect out{};
    pgCharacterRect(obj, offset, 0, 0, &out);
    return out;
}

std::vector<LineShot> Shots(KitRef obj) {
    std::vector<LineShot> out;
    // Pairs each line's range with its box, so two layouts compare with a single vector equality.
    for (auto [s, e] : Lines(obj)) {
        KitRect r = s < e ? TextRect(obj, s, e) : TextRect(obj, s, s);
        out.push_back({s, e, r});
    }
    return out;
}

} // namespace kittest

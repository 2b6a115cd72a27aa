// Drawing of kit objects through GDI: devices, pgDisplay (page parts, run backgrounds and
// special underlines, glyphs, highlight, caret), the caret's blinking and invalidation.
#include "kit_call.h"
#include "kit_font_cache.h"
#include "kit_globals.h"
#include "kit_memory.h"

#include <windows.h>

#include <algorithm>
#include <vector>

using namespace pgkit;

namespace {

// A background that converts to this value means no background, so Run paints no band for it.
constexpr uint32_t kNoColor = 0x010101;
constexpr uint8_t kCR = 13;
constexpr uint8_t kTab = 9;

// Style entries the display reads.
enum : int {
    kOutline = 3,
    kShadow = 4,
    kDouble = 7,
    kWordUnderline = 8,
    kDotted = 9,
    kOverline = 18
};

uint32_t TickNow() {
    return GetTickCount();
}
uint32_t BlinkTime() {
    UINT t = GetCaretBlinkTime();
    // Windows answers INFINITE when the caret is set not to blink and 0 on failure; both fall back
    // to 530 ms, so the kit's caret blinks anyway.
    return t == INFINITE || t == 0 ? 530 : t;
}

KitRect Bounds(KitRef shape) {
    KitRect r{0, 0, 0, 0};
    pgShapeBounds(shape, &r);
    return r;
}

RECT ToRECT(const KitRect& r) {
    return RECT{r.left, r.top, r.right, r.bottom};
}

// KitRect lists top before left. Rectangles that do not meet give an inverted result, so callers
// test it with Empty before use.
KitRect Intersect(const KitRect& a, const KitRect& b) {
    return KitRect{std::max(a.top, b.top), std::max(a.left, b.left), std::min(a.bottom, b.bottom),
                   std::min(a.right, b.right)};
}

bool Empty(const KitRect& r) {
    return r.top >= r.bottom || r.left >= r.right;
}

// Limits to a quarter of the int32_t range, so that two results can be subtracted without
// overflow: 536870911 - (-536870912) = 1073741823 still fits.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN / 4, INT32_MAX / 4));
}

GlobalsState* StateFor(KitGlobals* g) {
    return g ? StateOf(g) : nullptr;
}

// Sets the DC pgGetPlatformDevice answers for the duration of a drawing.
struct DrawingScope {
    GlobalsState* state;
    intptr_t before;
    // Remembers the earlier DC instead of assuming none, so a display started from within a hook
    // gives the outer one its DC back, also when an exception unwinds.
    DrawingScope(GlobalsState* s, HDC dc) : state(s), before(s ? s->drawing : 0) {
        if (state)
            state->drawing = reinterpret_cast<intptr_t>(dc);
    }
    ~DrawingScope() {
        if (state)
            state->drawing = before;
    }
    DrawingScope(const DrawingScope&) = delete;
    DrawingScope& operator=(const DrawingScope&) = delete;
};

// One display of one object into one DC: page coordinates to device coordinates.
class Painter {
public:
    Painter(KitObject& o, HDC dc, KitDevice* device, int32_t dh, int32_t dv, const KitRect& area)
        : o_(o), dc_(dc), device_(device), dh_(dh), dv_(dv), area_(area) {}

    // The view handles scrolling and scale, then the caller's offset is added in device pixels.
    // Everything the painter draws goes through X and Y, so text, highlight and caret agree to the
    // pixel.
    int32_t X(int64_t h) const { return Clamp32(o_.view.ToWindowH(h) + dh_); }
    int32_t Y(int64_t v) const { return Clamp32(o_.view.ToWindowV(v) + dv_); }
    KitRect Map(const KitRect& r) const {
        return KitRect{Y(r.top), X(r.left), Y(r.bottom), X(r.right)};
    }

    // The order matters: the page parts lie under the text, the highlight inverts finished text,
    // and the caret inverts on top of it all.
    void Run() {
        Pages();
        // One page pixel more on each side, so that rounding in the scaled conversion cannot drop
        // a line at the edge.
        int64_t top = o_.view.ToPageV(int64_t(area_.top) - dv_) - 1;
        int64_t bottom = o_.view.ToPageV(int64_t(area_.bottom) - dv_) + 1;
        const bool printing = (o_.head.attributes & KIT_ATTR_PRINTING) != 0;
        o_.lines.ForLines(top, bottom, [&](const PlacedLine& line) {
            if (printing && PushedToNextPage(line))
                return;
            Line(line);
        });
        Highlight();
        Caret();
    }

private:
    // A printed line that starts on the page but ends below it is drawn on the next page; the
    // head keeps how far it was pushed.
    bool PushedToNextPage(const PlacedLine& line) {
        const int32_t top = Y(line.top);
        const int32_t bottom = Y(int64_t(line.top) + line.box->height);
        // With an area from 0 to 700, a line at 690 that is 20 high ends at 710 and is held back,
        // with a carry of 10. Lines that start above the area or fit inside it are drawn.
        if (top < area_.top || top >= area_.bottom || bottom <= area_.bottom)
            return false;
        // Several lines may cross the edge side by side; the one that starts highest decides the
        // carry.
        o_.head.printCarry = std::max(o_.head.printCarry, area_.bottom - top);
        return true;
    }

    // At full size the layout's own face serves; at other scales a face is made once per style and
    // kept for this painter. The reference points into scaled_, which a later call may resize, so
    // it must not be held across a call for another style.
    const RunFace& DrawFace(uint32_t style) {
        if (o_.view.Num() == o_.view.Den())
            return o_.lines.Face(style);
        if (style >= scaled_.size() || style >= have_.size()) {
            have_.resize(std::max<size_t>(have_.size(), style + 1), 0);
            scaled_.resize(std::max<size_t>(scaled_.size(), style + 1));
        }
        if (!have_[style]) {
            const KitStyle& s = o_.tables->styles.At(style);
            scaled_[style] = MakeRunFace(ProcessFonts(), s, o_.tables->fonts.At(s.fontIndex),
                                         o_.globals->defaultFont, o_.Resolution(true),
                                         o_.view.Num(), o_.view.Den());
            have_[style] = 1;
        }
        return scaled_[style];
    }

    void Pages() {
        if (!o_.hooks.drawPage)
            return;
        const KVec<KitRect>& rects = o_.lines.FlowRects();
        KitRect bounds = rects[0];
        for (const KitRect& r : rects)
            bounds = KitRect{std::min(bounds.top, r.top), std::min(bounds.left, r.left),
                             std::max(bounds.bottom, r.bottom), std::max(bounds.right, r.right)};
        // At least 1, since the page count divides by it.
        int64_t pageHeight = std::max(1, bounds.bottom - bounds.top);
        int64_t total = o_.lines.TotalHeight();
        // Several flow rectangles repeat page after page, a single one does not. A total of 2500
        // over pages of 1000 gives 2 + 2 = 4, which covers the partly filled page and one more;
        // parts outside the area are skipped below.
        int64_t pages = rects.size() > 1 ? std::min<int64_t>(total / pageHeight + 2, 10000) : 1;
        KitPoint point{dv_, dh_};
        for (int64_t p = 0; p < pages; ++p) {
            for (const KitRect& r : rects) {
                KitRect part = r;
                pgOffsetRect(&part, 0, Clamp32(p * pageHeight));
                if (Empty(Intersect(Map(part), area_)))
                    continue;
                // The hook gets the part in page coordinates and the offset separately. The mapped
                // rectangle served only for the visibility test.
                o_.hooks.drawPage(o_.head.self, device_, 0, &part, point, 0);
            }
        }
    }

    void Line(const PlacedLine& line) {
        // Fills xs_ for this line, which every later XAt call depends on, and has to come before
        // the first Run.
        o_.lines.Positions(line, xs_);
        const LineBox& b = *line.box;
        int32_t start = line.parStart + b.start, end = line.parStart + b.end;
        if (end <= start)
            return;
        int64_t baseline = int64_t(line.top) + b.ascent;
        size_t run = o_.styles.Find(start);
        for (int32_t a = start; a < end;) {
            // A style run may reach past the line, so each piece ends at whichever comes first.
            int32_t runEnd = std::min(end, o_.styles.EndAt(run));
            uint32_t style = o_.styles.RecordAt(run);
            Run(line, style, a, runEnd, baseline);
            a = runEnd;
            ++run;
        }
    }

    // Valid only for the line last given to Positions. An offset equal to the line's end is
    // allowed too, because callers ask for the right edge of the last byte.
    int32_t XAt(const PlacedLine& line, int32_t offset) const {
        return xs_[static_cast<size_t>(offset - line.parStart - line.box->start)];
    }

    void Run(const PlacedLine& line, uint32_t styleIndex, int32_t a, int32_t b, int64_t baseline) {
        const KitStyle& style = o_.tables->styles.At(styleIndex);
        // Whether text is hidden is taken from the layout's face, so drawing skips just what the
        // layout treated as hidden, at any scale.
        const RunFace& layoutFace = o_.lines.Face(styleIndex);
        if (layoutFace.hidden)
            return;
        const RunFace& face = DrawFace(styleIndex);
        int32_t yBase = Y(baseline);
        uint32_t back = pgColorToOS(&style.backColor);
        uint32_t special = SpecialUnderline(&style) | (style.styles[kWordUnderline] ? 0x08u : 0);
        if (back != kNoColor || special) {
            // A copy of the style carries the metrics of the face really drawn, so underlines fit
            // scaled text and the shared style stays unchanged. The clamps keep large values from
            // wrapping in the 16-bit fields.
            KitStyle record = style;
            record.ascent = static_cast<uint16_t>(std::clamp(face.main->ascent, 0, 0xFFFF));
            record.descent = static_cast<uint16_t>(std::clamp(face.main->descent, 0, 0xFFFF));
            record.leading = static_cast<uint16_t>(std::clamp(face.main->leading, 0, 0xFFFF));
            record.charWidth = static_cast<uint16_t>(std::clamp(face.main->average, 0, 0xFFFF));
            record.shift = static_cast<int16_t>(std::clamp(face.rise, -32768, 32767));
            record.hfont = ProcessFonts().Handle(face.main, false);
            auto underline = [&](int32_t from, int32_t to) {
                KitRect r{yBase - record.ascent, X(XAt(line, from)), yBase, X(XAt(line, to))};
                // An installed hook replaces both the background band and the default underlines.
                if (o_.hooks.specialUnderline) {
                    o_.hooks.specialUnderline(o_.head.self, &record, 0, &r);
                    return;
                }
                if (back != kNoColor) {
                    // Subtracting the shift moves the band up with raised text, matching the
                    // baseline passed to Glyphs.
                    RECT band{r.left, yBase - record.ascent - record.shift, r.right,
                              yBase + record.descent - record.shift};
                    HBRUSH brush = CreateSolidBrush(back);
                    FillRect(dc_, &band, brush);
                    DeleteObject(brush);
                }
                uint32_t bits = SpecialUnderline(&record);
                if (style.styles[kWordUnderline])
                    bits |= 0x08;
                if (bits & 0xFFFF)
                    pgDrawSpecialUnderline(o_.head.self, KitPoint{r.top, r.left}, r.right - r.left,
                                           &record, bits);
            };
            if (style.styles[kWordUnderline]) {
                // One word at a time, so the spaces between stay clear.
                int32_t w = a;
                while (w < b) {
                    while (w < b && TextLayout::IsSeparatorByte(Byte(w)))
                        ++w;
                    int32_t e = w;
                    while (e < b && !TextLayout::IsSeparatorByte(Byte(e)))
                        ++e;
                    if (e > w)
                        underline(w, e);
                    w = e;
                }
            } else {
                underline(a, b);
            }
        }
        // Glyphs follow the background and underlines, so the band cannot cover them.
        Glyphs(line, style, face, a, b, yBase - Clamp32(int64_t(face.rise)));
    }

    uint8_t Byte(int32_t i) const { return static_cast<uint8_t>(o_.text.At(i)); }

    void Glyphs(const PlacedLine& line, const KitStyle& style, const RunFace& face, int32_t a,
                int32_t b, int32_t yBase) {
        bool invisibles = (o_.head.attributes & 0x80) != 0;
        uint8_t colBreak = static_cast<uint8_t>(o_.globals->columnBreakChar);
        // Transparent mode keeps the glyph cells from painting over the band or the page; the
        // alignment makes y the baseline and x the left edge.
        SetBkMode(dc_, TRANSPARENT);
        SetTextAlign(dc_, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
        COLORREF color = pgColorToOS(&style.foreColor);
        int32_t i = a;
        while (i < b) {
            uint8_t c = Byte(i);
            // Return, tab and column break are never sent to the font as they are. A tab may draw
            // its leader, and all three show a grey mark when the attribute bit 0x80 is set.
            if (c == kCR || c == kTab || c == colBreak) {
                if (c == kTab)
                    Leader(line, face, i, yBase, color);
                if (invisibles) {
                    char mark = static_cast<char>(c == kCR ? 0xB6 : c == kTab ? 0xBB : 0xA7);
                    Text(face.main, X(XAt(line, i)), yBase, &mark, nullptr, 1, RGB(160, 160, 160),
                         false, false);
                }
                ++i;
                continue;
            }
            // A piece in one font: small capitals switch fonts inside a run.
            bool small = face.SmallFor(c);
            int32_t e = i;
            chars_.clear();
            dx_.clear();
            // The byte at i passes both tests on the first turn, so each piece holds at least one
            // byte and the outer loop always advances.
            while (e < b) {
                uint8_t d = Byte(e);
                if (d == kCR || d == kTab || d == colBreak || face.SmallFor(d) != small)
                    break;
                chars_.push_back(static_cast<char>(face.Shown(d)));
                // Advances are differences of rounded device positions, not rounded widths, so
                // errors do not add up: edges at 10, 20 and 31 give 10 and 11. Glyphs therefore
                // stay aligned with the caret and the highlight.
                dx_.push_back(X(XAt(line, e + 1)) - X(XAt(line, e)));
                ++e;
            }
            const FontMetrics* m = small ? face.small : face.main;
            Text(m, X(XAt(line, i)), yBase, chars_.data(), dx_.data(),
                 static_cast<int>(chars_.size()), color, style.styles[kOutline] != 0,
                 style.styles[kShadow] != 0);
            i = e;
        }
    }

    void Leader(const PlacedLine& line, const RunFace& face, int32_t i, int32_t yBase,
                COLORREF color) {
        // The leader byte of the stop this tab reached, repeated over the gap.
        KitPar par = o_.tables->pars.At(o_.pars.RecordFor(i));
        int32_t x0 = XAt(line, i), x1 = XAt(line, i + 1);
        int32_t origin = line.box->left;
        int32_t leader = 0;
        // Takes the first stop at or beyond the tab's right edge, with one pixel of slack: origin
        // 10 and stop 90 match a tab ending at 101. Clamping the count keeps the loop inside the
        // array.
        for (int32_t t = 0; t < std::clamp<int32_t>(par.tabCount, 0, KIT_MAX_TABS); ++t)
            if (origin + par.tabs[t].position >= x1 - 1) {
                leader = par.tabs[t].leader;
                break;
            }
        uint8_t l = static_cast<uint8_t>(leader);
        if (!l)
            return;
        // At least 1, or a leader without width would never advance the loop. A gap of 50 with a
        // width of 12 takes 4 copies, since a fifth would end at 60.
        int32_t w = std::max(1, face.main->widths[l]);
        chars_.clear();
        for (int32_t x = x0; x + w <= x1; x += w)
            chars_.push_back(static_cast<char>(l));
        if (!chars_.empty())
            Text(face.main, X(x0), yBase, chars_.data(), nullptr, static_cast<int>(chars_.size()),
                 color, false, false);
    }

    void Text(const FontMetrics* m, int32_t x, int32_t y, const char* s, const INT* dx, int n,
              COLORREF color, bool outline, bool shadow) {
        if (n <= 0)
            return;
        HGDIOBJ old = SelectObject(dc_, reinterpret_cast<HFONT>(ProcessFonts().Handle(m, false)));
        // The shadow is a grey copy one pixel right and down, drawn first so that the text lies
        // over it.
        if (shadow) {
            SetTextColor(dc_, RGB(128, 128, 128));
            ExtTextOutA(dc_, x + 1, y + 1, 0, nullptr, s, static_cast<UINT>(n), dx);
        }
        SetTextColor(dc_, color);
        if (outline) {
            HPEN pen = CreatePen(PS_SOLID, 1, color);
            HGDIOBJ oldPen = SelectObject(dc_, pen);
            // Between BeginPath and EndPath the text only adds its contours to the path.
            // StrokePath then draws them with the pen and leaves the insides unfilled.
            BeginPath(dc_);
            ExtTextOutA(dc_, x, y, 0, nullptr, s, static_cast<UINT>(n), dx);
            EndPath(dc_);
            StrokePath(dc_);
            // The pen must leave the DC before it is deleted, since GDI does not delete a selected
            // pen.
            SelectObject(dc_, oldPen);
            DeleteObject(pen);
        } else {
            ExtTextOutA(dc_, x, y, 0, nullptr, s, static_cast<UINT>(n), dx);
        }
        SelectObject(dc_, old);
    }

    void Highlight() {
        if (o_.view.hilite != kHiliteOn || o_.selStart >= o_.selEnd)
            return;
        bool inactive = (o_.head.state & KIT_STATE_INACTIVE) != 0;
        o_.lines.ForLines(INT64_MIN / 4, INT64_MAX / 4, [&](const PlacedLine& line) {
            int32_t ls = line.parStart + line.box->start, le = line.parStart + line.box->end;
            int32_t a = std::max(ls, o_.selStart), b = std::min(le, o_.selEnd);
            if (a >= b)
                return;
            // Overwrites the positions left from text drawing, which is finished by now.
            o_.lines.Positions(line, xs_);
            KitRect page{line.top, XAt(line, a), line.top + line.box->height, XAt(line, b)};
            KitRect r = Intersect(Map(page), area_);
            if (Empty(r))
                return;
            if (!inactive) {
                PatBlt(dc_, r.left, r.top, r.right - r.left, r.bottom - r.top, DSTINVERT);
                return;
            }
            // An inactive selection is drawn as a frame around the full box, not the clipped one,
            // so a box cut by the area shows no false edge there; the DC's clip region removes the
            // rest.
            KitRect m = Map(page);
            PatBlt(dc_, m.left, m.top, m.right - m.left, 1, DSTINVERT);
            PatBlt(dc_, m.left, m.bottom - 1, m.right - m.left, 1, DSTINVERT);
            // The sides start one pixel lower and are two shorter, because inverting a corner
            // twice would restore it.
            PatBlt(dc_, m.left, m.top + 1, 1, m.bottom - m.top - 2, DSTINVERT);
            PatBlt(dc_, m.right - 1, m.top + 1, 1, m.bottom - m.top - 2, DSTINVERT);
        });
    }

    void Caret() {
        const KitView& v = o_.view;
        if (o_.selStart != o_.selEnd || !v.caretShown || (v.caretBlinks && !v.caretPhase))
            return;
        KitRect box = Map(o_.lines.CaretBox(o_.selStart));
        // Has to match InvertCaretInWindow: both invert the same pixels, and a different width
        // would leave a stripe behind when the caret blinks.
        int32_t width = box.bottom - box.top >= 24 ? 2 : 1;
        PatBlt(dc_, box.left, box.top, width, box.bottom - box.top, DSTINVERT);
    }

    KitObject& o_;
    HDC dc_;
    KitDevice* device_;
    int32_t dh_;
    int32_t dv_;
    KitRect area_;
    // Charged to the object's memory globals, and initialised through o_, which must therefore be
    // declared before it.
    KVec<int32_t> xs_{KitAlloc<int32_t>(o_.mem)};
    std::vector<char> chars_;
    std::vector<INT> dx_;
    std::vector<RunFace> scaled_;
    std::vector<uint8_t> have_;
};

// Mode 0 does nothing, not even layout. Modes 1 and 9 compose in a bitmap, and other values draw
// straight into the target.
void Display(KitObject& o, KitDevice* device, KitRef clip, const KitPoint* offset, int16_t mode) {
    if (mode == 0)
        return;
    if (!device || !device->dc)
        Fail(KIT_ERR_ARGUMENT);
    HDC target = reinterpret_cast<HDC>(device->dc);
    // Everything below reads line positions, so the layout is brought up to date first.
    o.lines.Ensure();
    if (o.view.scrolled && o.hooks.syncContainers) {
        // Cleared before the hook runs, so a display called from within the hook does not call it
        // again.
        o.view.scrolled = false;
        o.hooks.syncContainers(o.head.self, device);
    }
    o.view.scrolled = false;
    if (o.head.attributes & KIT_ATTR_PRINTING)
        o.head.printCarry = 0; // each printed page says what it pushed on
    KitPoint off = offset ? *offset : KitPoint{0, 0};
    KitRect area = Bounds(o.head.visibleArea);
    // The visible area moves with the offset but the clip does not, so a clip has to be given in
    // the target's coordinates.
    pgOffsetRect(&area, off.h, off.v);
    if (clip)
        area = Intersect(area, Bounds(clip));
    if (Empty(area))
        return;
    GlobalsState* state = StateFor(o.globals);
    if (mode == 1 || mode == 9) {
        // Composed off-screen over what the target holds, then copied at once.
        int w = area.right - area.left, h = area.bottom - area.top;
        HDC mem = CreateCompatibleDC(target);
        HBITMAP bitmap = mem ? CreateCompatibleBitmap(target, w, h) : nullptr;
        // One check covers both failures, since without a DC the bitmap stays null as well.
        if (!bitmap) {
            if (mem)
                DeleteDC(mem);
            Fail(KIT_ERR_MEMORY);
        }
        HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
        // The painter draws text without filling the area, so the target's present content has to
        // be there first.
        BitBlt(mem, 0, 0, w, h, target, area.left, area.top, SRCCOPY);
        // Shifts the origin so the painter can use the target's coordinates unchanged: with
        // area.left at 100, x = 100 falls on the bitmap's column 0.
        SetViewportOrgEx(mem, -area.left, -area.top, nullptr);
        IntersectClipRect(mem, area.left, area.top, area.right, area.bottom);
        // Hooks receive this copy and so draw into the bitmap, while the caller's device keeps its
        // own DC.
        KitDevice local = *device;
        local.dc = reinterpret_cast<intptr_t>(mem);
        try {
            DrawingScope scope(state, mem);
            Painter(o, mem, &local, off.h, off.v, area).Run();
        } catch (...) {
            // Frees the GDI objects before passing the failure on. The target has not been touched
            // at this point, so it still shows its old content.
            SelectObject(mem, oldBitmap);
            DeleteObject(bitmap);
            DeleteDC(mem);
            throw;
        }
        BitBlt(target, area.left, area.top, w, h, mem, area.left, area.top, SRCCOPY);
        SelectObject(mem, oldBitmap);
        DeleteObject(bitmap);
        DeleteDC(mem);
        return;
    }
    // Restoring undoes the clip, colours, text mode and alignment set during drawing, on success
    // and on failure alike.
    int saved = SaveDC(target);
    IntersectClipRect(target, area.left, area.top, area.right, area.bottom);
    try {
        DrawingScope scope(state, target);
        Painter(o, target, device, off.h, off.v, area).Run();
    } catch (...) {
        RestoreDC(target, saved);
        throw;
    }
    RestoreDC(target, saved);
}

// Inverts the caret in the object's window (blinking outside a display).
void InvertCaretInWindow(KitObject& o) {
    HWND window = reinterpret_cast<HWND>(o.head.window);
    if (!window || o.selStart != o.selEnd)
        return;
    KitRect box = o.view.ToWindow(o.lines.CaretBox(o.selStart));
    KitRect vis = Bounds(o.head.visibleArea);
    HDC dc = GetDC(window);
    if (!dc)
        return;
    IntersectClipRect(dc, vis.left, vis.top, vis.right, vis.bottom);
    int32_t width = box.bottom - box.top >= 24 ? 2 : 1;
    PatBlt(dc, box.left, box.top, width, box.bottom - box.top, DSTINVERT);
    ReleaseDC(window, dc);
}

// The same condition Painter::Caret uses; the two must stay in step, or an inversion would leave a
// stray caret.
bool CaretDrawn(const KitObject& o) {
    const KitView& v = o.view;
    return o.selStart == o.selEnd && v.caretShown && (!v.caretBlinks || v.caretPhase);
}

} // namespace

namespace pgkit {

// Returned by reference, so the clock and the blink time can be replaced.
CaretClock& CaretClockSeam() {
    static CaretClock clock{TickNow, BlinkTime};
    return clock;
}

void InvalidatePage(KitObject& o, const KitRect& page) {
    HWND window = reinterpret_cast<HWND>(o.head.window);
    if (!window || !IsWindow(window))
        return;
    KitRect r = Intersect(o.view.ToWindow(page), Bounds(o.head.visibleArea));
    if (Empty(r))
        return;
    RECT rect = ToRECT(r);
    // FALSE leaves the background unerased; the area is only marked, and the drawing follows with
    // the window's next paint.
    InvalidateRect(window, &rect, FALSE);
}

} // namespace pgkit

extern "C" {

void pgInitDevice(KitGlobals* globals, intptr_t window, intptr_t dc, KitDevice* device) {
    if (!device)
        return;
    *device = KitDevice{};
    device->window = window;
    // A DC fetched here is noted as owned, so that pgCloseDevice releases it but leaves a DC
    // passed in by the caller alone.
    if (!dc && window) {
        dc = reinterpret_cast<intptr_t>(GetDC(reinterpret_cast<HWND>(window)));
        device->ownsDC = dc ? 1 : 0;
    }
    device->dc = dc;
    if (dc)
        device->savedState = SaveDC(reinterpret_cast<HDC>(dc));
    if (GlobalsState* s = StateFor(globals)) {
        // Devices form a chain through previous, which holds plain pointers: a device must stay in
        // place until it is closed, and nested ones are closed in reverse order.
        device->previous = s->device;
        s->device = device;
    }
}

void pgCloseDevice(KitGlobals* globals, KitDevice* device) {
    if (!device)
        return;
    HDC dc = reinterpret_cast<HDC>(device->dc);
    // The saved state goes back before the DC is released, since afterwards the handle is no
    // longer ours to use.
    if (dc && device->savedState)
        RestoreDC(dc, device->savedState);
    if (dc && device->ownsDC)
        ReleaseDC(reinterpret_cast<HWND>(device->window), dc);
    if (GlobalsState* s = StateFor(globals)) {
        if (s->device == device)
            s->device = device->previous;
    }
    *device = KitDevice{};
}

intptr_t pgGetPlatformDevice(KitGlobals* globals) {
    GlobalsState* s = StateFor(globals);
    if (!s)
        return 0;
    // A drawing in progress takes precedence over the open device, so hooks and underlines reach
    // the off-screen bitmap when there is one.
    if (s->drawing)
        return s->drawing;
    return s->device ? s->device->dc : 0;
}

void pgDisplay(KitRef object, KitDevice* device, KitRef clip, KitRef, const KitPoint* offset,
               int16_t mode) {
    CallVoid(object, [&](KitObject& o) { Display(o, device, clip, offset, mode); });
}

void pgUpdateText(KitRef object, KitDevice* device, int32_t start, int32_t end, KitRef clip,
                  const KitPoint* offset, int16_t drawMode, int32_t) {
    CallVoid(object, [&](KitObject& o) {
        // The layout is refreshed even when nothing is to be drawn.
        o.lines.Dirty(start, end);
        o.lines.Ensure();
        if (device && drawMode)
            Display(o, device, clip, offset, drawMode);
    });
}

// Reports only double (1), dotted (2) and overline (4). Callers add bit 8 for word underlines
// themselves.
uint32_t SpecialUnderline(const KitStyle* style) {
    if (!style)
        return 0;
    return (style->styles[kDouble] ? 0x01u : 0) | (style->styles[kDotted] ? 0x02u : 0) |
           (style->styles[kOverline] ? 0x04u : 0);
}

void pgDrawSpecialUnderline(KitRef object, KitPoint point, int32_t width, const KitStyle* style,
                            uint32_t bits) {
    CallVoid(object, [&](KitObject& o) {
        HDC dc = reinterpret_cast<HDC>(pgGetPlatformDevice(o.globals));
        if (!dc || !style || width <= 0)
            return;
        // The point is the top of the ascent. With top 88, ascent 12 and shift 3 the baseline is
        // 97, the same one Run gives the glyphs for yBase 100 and rise 3.
        int32_t baseline = point.v + style->ascent - style->shift;
        HBRUSH brush = CreateSolidBrush(pgColorToOS(&style->foreColor));
        auto rule = [&](int32_t y) {
            RECT r{point.h, y, point.h + width, y + 1};
            FillRect(dc, &r, brush);
        };
        if (bits & 0x08)
            rule(baseline + 1);
        // Two lines with one clear row between them: a baseline of 97 gives rows 98 and 100.
        if (bits & 0x01) {
            rule(baseline + 1);
            rule(baseline + 3);
        }
        if (bits & 0x02) {
            COLORREF c = pgColorToOS(&style->foreColor);
            for (int32_t x = point.h; x < point.h + width; x += 2)
                SetPixelV(dc, x, baseline + 1, c);
        }
        if (bits & 0x04)
            rule(point.v - style->shift);
        DeleteObject(brush);
    });
}

void pgSetCursorState(KitRef object, int16_t state) {
    CallVoid(object, [&](KitObject& o) {
        KitView& v = o.view;
        // Taken before the switch, so that the window is inverted only if the change really shows
        // or hides the caret.
        bool drawn = CaretDrawn(o);
        switch (state) {
        case kCursorHide:
            v.caretShown = false;
            v.caretBlinks = false;
            break;
        // Makes the caret visible for a full interval from now, without changing whether it is
        // shown or blinks.
        case kCursorReset:
            v.caretPhase = true;
            v.phaseStart = CaretClockSeam().now();
            v.phaseStarted = true;
            break;
        // Leaves blinking as it was, so a blinking caret goes on blinking; hiding is what turns
        // blinking off.
        case kCursorShow:
            v.caretShown = true;
            break;
        case kCursorBlink:
            v.caretShown = true;
            v.caretBlinks = true;
            if (!v.phaseStarted) {
                v.phaseStart = CaretClockSeam().now();
                v.phaseStarted = true;
            }
            break;
        default:
            // Throws before cursorState is stored, so an unknown state changes nothing.
            Fail(KIT_ERR_ARGUMENT);
        }
        v.cursorState = state;
        if (drawn != CaretDrawn(o))
            InvertCaretInWindow(o);
    });
}

int16_t pgGetCursorState(KitRef object) {
    return Call<int16_t>(object, 0, [](KitObject& o) -> int16_t {
        // Derived from the flags rather than cursorState, so after a reset it still answers hide,
        // show or blink.
        if (!o.view.caretShown)
            return kCursorHide;
        return o.view.caretBlinks ? kCursorBlink : kCursorShow;
    });
}

void pgIdle(KitRef object) {
    CallVoid(object, [](KitObject& o) {
        KitView& v = o.view;
        if (!v.caretShown || !v.caretBlinks || o.selStart != o.selEnd)
            return;
        uint32_t now = CaretClockSeam().now();
        // The first idle call only starts the interval; without that the caret could flip at once.
        if (!v.phaseStarted) {
            v.phaseStart = now;
            v.phaseStarted = true;
            return;
        }
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFF00 to 0x100 gives
        // 512 ms.
        if (now - v.phaseStart < CaretClockSeam().blinkTime())
            return;
        // Counts from now, so a late idle call flips the caret once instead of catching up on
        // missed intervals.
        v.phaseStart = now;
        v.caretPhase = !v.caretPhase;
        InvertCaretInWindow(o);
    });
}

int16_t pgGetHiliteStates(KitRef object) {
    return Call<int16_t>(object, 0,
                         [](KitObject& o) { return static_cast<int16_t>(o.view.hilite); });
}

void pgSetHiliteStates(KitRef object, int16_t state, int16_t, int16_t drawMode) {
    CallVoid(object, [&](KitObject& o) {
        if (state != kHiliteOn && state != kHiliteOff)
            Fail(KIT_ERR_ARGUMENT);
        if (o.view.hilite == state)
            return;
        o.view.hilite = state;
        // Nothing is inverted here; the selection's box is invalidated, and the next display draws
        // it in the new state.
        if (drawMode && o.selStart != o.selEnd)
            InvalidatePage(o, o.lines.RangeBox(o.selStart, o.selEnd));
    });
}

intptr_t pgGetPrintDevice(KitRef) {
    return 0;
}

} // extern "C"

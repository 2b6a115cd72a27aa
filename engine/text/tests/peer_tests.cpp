// Our RTF against the rich edit control that the system provides: what we write, the control
// reads with the same text and formatting; what the control writes, we read the same way.
#include "rtf_kit_fixture.h"

#include <gtest/gtest.h>
#include <richedit.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace {

// The cookie of both stream callbacks. Reading advances at through bytes; writing appends to bytes
// and leaves at alone.
struct Buffer {
    std::string bytes;
    size_t at = 0;
};

DWORD CALLBACK StreamIn(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* done) {
    auto* b = reinterpret_cast<Buffer*>(cookie);
    // Copies no more than is left. Once at reaches the end, n is 0, and a count of 0 with a zero
    // return tells the control that the data has ended.
    const size_t n = std::min<size_t>(static_cast<size_t>(count), b->bytes.size() - b->at);
    std::memcpy(buffer, b->bytes.data() + b->at, n);
    b->at += n;
    *done = static_cast<LONG>(n);
    return 0;
}

DWORD CALLBACK StreamOut(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG* done) {
    // Takes the whole piece in one go and reports the full count, since a smaller count would tell
    // the control that the write fell short.
    reinterpret_cast<Buffer*>(cookie)->bytes.append(reinterpret_cast<char*>(buffer),
                                                    static_cast<size_t>(count));
    *done = count;
    return 0;
}

// Holds both sides of the comparison: the kit objects of the base fixture and a hidden rich edit
// control, which the helpers drive through window messages.
class RichEditPeer : public RtfKitTest {
protected:
    void SetUp() override {
        RtfKitTest::SetUp();
        // Loading the library registers the RichEdit20A window class, so it has to come before the
        // window is created.
        library = LoadLibraryA("riched20.dll");
        ASSERT_NE(library, nullptr);
        edit = CreateWindowExA(0, "RichEdit20A", "", WS_POPUP | ES_MULTILINE, 0, 0, 600, 400,
                               nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(edit, nullptr);
        // The control's own default is a bold system font; RTF that does not switch bold off
        // would inherit it, so start from the plain default a user's control has.
        CHARFORMAT2A cf{};
        cf.cbSize = sizeof cf;
        cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_FACE | CFM_SIZE;
        // Heights are in twips, 20 to a point: 240 is 12 points.
        cf.yHeight = 240;
        std::strcpy(cf.szFaceName, "Arial");
        SendMessageA(edit, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf));
    }
    void TearDown() override {
        // TearDown runs even when an assertion in SetUp failed, so the window may not exist yet.
        if (edit)
            DestroyWindow(edit);
        RtfKitTest::TearDown();
    }

    void StreamInto(const std::string& rtf) {
        Buffer b{rtf, 0};
        EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&b), 0, StreamIn};
        // The message returns after the last callback, so the buffer and the stream record can
        // live on the stack. Without the selection flag the new text replaces everything the
        // control held.
        SendMessageA(edit, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
        ASSERT_EQ(es.dwError, 0u);
    }
    std::string StreamOutOfControl() {
        Buffer b;
        EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&b), 0, StreamOut};
        SendMessageA(edit, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&es));
        return b.bytes;
    }
    std::string ControlText() {
        GETTEXTLENGTHEX len{GTL_DEFAULT, CP_ACP};
        const LRESULT n = SendMessageA(edit, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&len), 0);
        // One byte more than the reported length, for the terminator the control writes. The count
        // it returns leaves the terminator out, and the resize below cuts it off.
        std::string out(static_cast<size_t>(n) + 1, 0);
        GETTEXTEX get{static_cast<DWORD>(out.size()), GT_DEFAULT, CP_ACP, nullptr, nullptr};
        const LRESULT got = SendMessageA(edit, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get),
                                         reinterpret_cast<LPARAM>(out.data()));
        out.resize(static_cast<size_t>(got));
        return out;
    }
    // Moves the control's selection to the range and asks for its format. In the answer a mask bit
    // stays set where the attribute is the same over the whole selection, so callers can check the
    // mask to see that a range is uniform.
    CHARFORMAT2A FormatOf(int32_t a, int32_t b) {
        SendMessageA(edit, EM_SETSEL, a, b);
        CHARFORMAT2A cf{};
        cf.cbSize = sizeof cf;
        SendMessageA(edit, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        return cf;
    }
    void SetFormat(int32_t a, int32_t b, DWORD mask, DWORD effects, LONG twips = 0,
                   const char* face = nullptr, COLORREF color = 0) {
        SendMessageA(edit, EM_SETSEL, a, b);
        CHARFORMAT2A cf{};
        cf.cbSize = sizeof cf;
        // The mask names what changes and the effects give the new state: an effect in the mask
        // but absent from effects is switched off. A call with effects 0 and the bold bit in the
        // mask therefore clears bold.
        cf.dwMask = mask;
        cf.dwEffects = effects;
        cf.yHeight = twips;
        cf.crTextColor = color;
        if (face)
            std::strcpy(cf.szFaceName, face);
        ASSERT_NE(
            SendMessageA(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf)), 0);
    }

    HMODULE library = nullptr;
    HWND edit = nullptr;
};

struct PeerRun {
    int32_t start, end;
    bool bold, italic, underline, strike;
    int32_t halfPoints;
    const char* face;
    COLORREF color;
};

// Runs of "plain bold italic under strike big mono red".
const PeerRun kRuns[] = {
    {0, 6, false, false, false, false, 24, "Arial", 0},
    {6, 11, true, false, false, false, 24, "Arial", 0},
    {11, 18, false, true, false, false, 24, "Arial", 0},
    {18, 24, false, false, true, false, 24, "Arial", 0},
    {24, 31, false, false, false, true, 24, "Arial", 0},
    {31, 35, false, false, false, false, 36, "Arial", 0},
    {35, 40, false, false, false, false, 21, "Courier New", 0},
    {40, 43, false, false, false, false, 24, "Arial", 0x0000FF},
};
// 43 characters. Each run takes the space after its word, so the ranges join without gaps: "plain
// " is 0 to 6 and "bold " is 6 to 11.
const char kRunText[] = "plain bold italic under strike big mono red";

TEST_F(RichEditPeer, TheControlReadsOurRtf) {
    KitRef o = NewObject(kRunText);
    SetFont(o, 0, 43, "Arial");
    for (const PeerRun& r : kRuns) {
        KitStyle s = ZeroStyle(), m = ZeroStyle();
        s.styles[0] = r.bold;
        s.styles[1] = r.italic;
        s.styles[2] = r.underline;
        s.styles[11] = r.strike;
        // The mask covers all four entries, also those the run has off, so that each run states
        // its complete style.
        for (int e : {0, 1, 2, 11})
            m.styles[e] = 0xFFFF;
        // Half points to 16.16 fixed-point points: 21 << 15 is 0xA8000, which is 10.5 times 65536.
        s.pointSize = r.halfPoints << 15;
        m.pointSize = -1;
        pgOSToPgColor(r.color, &s.foreColor);
        std::memset(&m.foreColor, 0xFF, sizeof m.foreColor);
        SetStyle(o, r.start, r.end, s, m);
        SetFont(o, r.start, r.end, r.face);
    }
    const std::string rtf = Write(o, PgRtfLookupScreenFont);
    StreamInto(rtf);
    EXPECT_EQ(ControlText(), kRunText) << rtf;
    for (const PeerRun& r : kRuns) {
        SCOPED_TRACE(rtf);
        SCOPED_TRACE(r.start);
        // The run's inside: the control answers a selection that starts at the text's start
        // with the format of the run after it.
        const CHARFORMAT2A cf = FormatOf(r.start + 1, r.end - 1);
        // An attribute that varied inside the run would lose its mask bit, and the values compared
        // below would then describe just a part of it.
        EXPECT_EQ(cf.dwMask & (CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE |
                               CFM_FACE | CFM_COLOR),
                  static_cast<DWORD>(CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT |
                                     CFM_SIZE | CFM_FACE | CFM_COLOR));
        EXPECT_EQ((cf.dwEffects & CFE_BOLD) != 0, r.bold);
        EXPECT_EQ((cf.dwEffects & CFE_ITALIC) != 0, r.italic);
        EXPECT_EQ((cf.dwEffects & CFE_UNDERLINE) != 0, r.underline);
        EXPECT_EQ((cf.dwEffects & CFE_STRIKEOUT) != 0, r.strike);
        // One half point is 10 twips: 21 gives 210, or 10.5 points.
        EXPECT_EQ(cf.yHeight, r.halfPoints * 10);
        EXPECT_STREQ(cf.szFaceName, r.face);
        // With the automatic colour the control's colour field carries no set value, so a black
        // run may answer that way. The red run is compared in any case.
        if (!(cf.dwEffects & CFE_AUTOCOLOR) || r.color != 0) {
            EXPECT_EQ(cf.crTextColor, r.color);
        }
    }
}

TEST_F(RichEditPeer, WeReadTheControlsRtf) {
    SetWindowTextA(edit, kRunText);
    // Gives the whole text one known base first; the loop then sets each run over it with the same
    // mask.
    SetFormat(0, 43,
              CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT |
                  CFM_COLOR,
              0, 240, "Arial", 0);
    for (const PeerRun& r : kRuns) {
        const DWORD effects = (r.bold ? CFE_BOLD : 0) | (r.italic ? CFE_ITALIC : 0) |
                              (r.underline ? CFE_UNDERLINE : 0) | (r.strike ? CFE_STRIKEOUT : 0);
        SetFormat(r.start, r.end,
                  CFM_FACE | CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT |
                      CFM_COLOR,
                  effects, r.halfPoints * 10, r.face, r.color);
    }
    const std::string rtf = StreamOutOfControl();
    KitRef o = NewObject();
    ASSERT_EQ(Read(o, rtf), 0) << rtf;
    // The control ends its text with a paragraph mark, which its RTF carries.
    EXPECT_EQ(KitText(o), std::string(kRunText) + "\r") << rtf;
    // The first call, with no array, supplies the count for the vector; the second fills it.
    std::vector<KitFont> fonts(static_cast<size_t>(pgGetFontRecords(o, nullptr, 0)));
    pgGetFontRecords(o, fonts.data(), static_cast<int32_t>(fonts.size()));
    for (const PeerRun& r : kRuns) {
        SCOPED_TRACE(r.start);
        KitStyle s = ZeroStyle(), mask = ZeroStyle();
        const select_pair range{r.start, r.end};
        pgGetStyleInfo(o, &range, &s, &mask, 0);
        // A nonzero size mask shows that the size is the same over the whole range, so the single
        // style read here speaks for all of the run.
        EXPECT_NE(mask.pointSize, 0) << "one run";
        EXPECT_EQ(s.styles[0] != 0, r.bold);
        EXPECT_EQ(s.styles[1] != 0, r.italic);
        EXPECT_EQ(s.styles[2] != 0, r.underline);
        EXPECT_EQ(s.styles[11] != 0, r.strike);
        EXPECT_EQ(s.pointSize, r.halfPoints << 15);
        EXPECT_EQ(pgColorToOS(&s.foreColor), r.color);
        // Must hold before the index is used on the vector below, hence an assertion that ends the
        // test.
        ASSERT_LT(s.fontIndex, fonts.size());
        const KitFont& f = fonts[s.fontIndex];
        // A record's name is stored in one of two forms, told apart by the flag: ended by a NUL,
        // or led by a length byte with the characters after it.
        const std::string face =
            (f.flags & KIT_FONT_C_STRING)
                ? std::string(reinterpret_cast<const char*>(f.name))
                : std::string(reinterpret_cast<const char*>(f.name + 1), f.name[0]);
        EXPECT_EQ(face, r.face);
    }
}

} // namespace

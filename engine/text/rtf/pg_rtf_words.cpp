// What each control word does to the reader: header stages, tables, character and paragraph
// formatting, text, the system's own link words, document information and skipped groups.
#include "pg_rtf_words.h"

#include "pg_rtf_parser.h"

#include <cstring>
#include <memory>

namespace {

using P = PgRtfParser;

// "\b" and "\b1" switch on, "\b0" switches off. HasParameter is tested first because Parameter may
// still hold the number of an earlier word.
bool OnUnlessZero(P& p) {
    return !p.HasParameter() || p.Parameter() != 0;
}
// The reference points into the top state, so a change ends with the group. entry is not checked
// and must be below 32.
uint16_t& Flag(P& p, int entry) {
    return p.Top().style.styles[entry];
}

// Sends bytes through the current destination, as if they were text of the input.
void ThroughDestination(P& p, const char* text) {
    // The longest text sent here, "[table of contents removed]", takes 28 bytes with its NUL; a
    // longer one needs a larger buffer. The copy is writable because PgRtfParser::InsertText takes
    // a char*.
    char bytes[32];
    const size_t n = std::strlen(text);
    std::memcpy(bytes, text, n + 1);
    p.Top().handler->Text(p, bytes, n);
}

void Nothing(P&) {}

// --- document and header ---
void Rtf(P& p) {
    // The header words below carry the stages 1 "\rtf", 2 character set, 3 "\deff", 4 "\fonttbl",
    // 6 "\colortbl", 7 "\stylesheet", 9 "\info" and 11 "\sect". "\deff0\ansi" therefore fails with
    // code 2, as stage 3 is already past 2.
    p.AdvanceStage(1);
    p.SetRtfVersion(p.Parameter());
    if (p.Parameter() != 1)
        throw PgRtfFailure{1};
}
template <int CharSet> void CharacterSet(P& p) {
    p.AdvanceStage(2);
    p.Top().charSet = CharSet;
}
// Besides recording the default, this selects the font in the current group, and groups opened
// inside it later inherit it through Nested.
void Deff(P& p) {
    p.AdvanceStage(3);
    p.SetDefaultFont(p.Parameter());
    p.Top().font = p.Parameter();
}
// The destination belongs to the group that holds "\fonttbl". Groups nested in it share the
// handler, which is how F knows it is inside the table, and closing the group brings back the
// outer destination.
void FontTbl(P& p) {
    p.AdvanceStage(4);
    p.Top().SetHandler(std::make_unique<PgRtfFontTextHandler>());
}
// Index 0 is where the first "\red", "\green" or "\blue" of the table is stored.
void ColorTbl(P& p) {
    p.AdvanceStage(6);
    p.Top().colorIndex = 0;
    p.Top().SetHandler(std::make_unique<PgRtfColorTextHandler>());
}
void StyleSheet(P& p) {
    p.AdvanceStage(7);
    p.Top().SetHandler(std::make_unique<PgRtfUnsupportedTextHandler>());
}
// Only the stage changes here; the destination stays until a word such as "\title" installs its
// own. The information words need stage 9 exactly, so they fail with code 2 once "\sect" has
// raised it to 11.
void Info(P& p) {
    p.AdvanceStage(9);
}
void Sect(P& p) {
    p.AdvanceStage(11);
}

// --- font table ---
void F(P& p) {
    // Only inside the font table does "\f" define a font; elsewhere it selects one, so the
    // body of a document without a colour table cannot wipe its fonts.
    if (dynamic_cast<PgRtfFontTextHandler*>(p.Top().handler)) {
        // A font number defined again starts from a blank entry, so nothing of the earlier
        // definition is left. fontDefining tells the family, character set and pitch words which
        // entry to fill.
        p.Fonts().Add(p.Parameter(), std::make_unique<PgRtfFontEntry>());
        p.Top().fontDefining = p.Parameter();
    } else {
        p.Top().font = p.Parameter();
    }
}
// Raises code 2 outside stage 4. Before the first "\f" of the table fontDefining is -1, the lookup
// normally finds nothing, and the callers ignore their word.
PgRtfFontEntry* Defining(P& p) {
    p.RequireStage(4);
    return p.Fonts().Find(p.Top().fontDefining);
}
template <int Family> void FontFamily(P& p) {
    if (PgRtfFontEntry* e = Defining(p))
        e->family = Family;
}
void FCharset(P& p) {
    if (PgRtfFontEntry* e = Defining(p))
        e->charSet = p.Parameter();
}
void Cpg(P& p) {
    if (PgRtfFontEntry* e = Defining(p))
        e->codePage = p.Parameter();
}
void FPrq(P& p) {
    if (PgRtfFontEntry* e = Defining(p))
        e->pitch = p.Parameter();
}

// --- colour table ---
template <int Component> void ColorComponent(P& p) {
    p.RequireStage(6);
    const int32_t index = p.Top().colorIndex;
    PgRtfColorEntry* e = p.Colors().Find(index);
    if (!e)
        e = p.Colors().Add(index, std::make_unique<PgRtfColorEntry>());
    const uint8_t value = static_cast<uint8_t>(p.Parameter() & 0xFF);
    (Component == 0 ? e->red : Component == 1 ? e->green : e->blue) = value;
}

// --- character formatting ---
void Plain(P& p) {
    PgRtfStyle& s = p.Top().style;
    for (uint16_t& f : s.styles)
        f = 0;
    s.textColor = p.ColorOf(0);
    s.pointSize = 12 << 16;
}
// The style entry is a template argument, so one body serves every plain on/off word and the
// handler table names the entry.
template <int Entry> void Toggle(P& p) {
    Flag(p, Entry) = OnUnlessZero(p) ? 1 : 0;
}
void SCaps(P& p) {
    Flag(p, kPgRtfSmallCaps) = OnUnlessZero(p) ? 0xFFFF : 0;
}
void SetUnderlines(P& p, uint16_t single, uint16_t dbl, uint16_t word, uint16_t dotted) {
    Flag(p, kPgRtfUnderline) = single;
    Flag(p, kPgRtfDoubleUnderline) = dbl;
    Flag(p, kPgRtfWordUnderline) = word;
    Flag(p, kPgRtfDottedUnderline) = dotted;
}
void Ul(P& p) {
    SetUnderlines(p, OnUnlessZero(p) ? 1 : 0, 0, 0, 0);
}
void UlW(P& p) {
    SetUnderlines(p, 1, 0, 0, 0);
}
void UlDb(P& p) {
    SetUnderlines(p, 0, 1, 0, 0);
}
void UlD(P& p) {
    SetUnderlines(p, 0, 0, 0, 1);
}
void UlNone(P& p) {
    SetUnderlines(p, 0, 0, 0, 0);
}
// Superscript and subscript exclude each other: each clears the other's entry, so the later word
// wins.
void Super(P& p) {
    Flag(p, kPgRtfSuperscript) = 3;
    Flag(p, kPgRtfSubscript) = 0;
    p.Top().style.shift = 0;
}
void Sub(P& p) {
    Flag(p, kPgRtfSubscript) = 3;
    Flag(p, kPgRtfSuperscript) = 0;
    p.Top().style.shift = 0;
}
void NoSuperSub(P& p) {
    Flag(p, kPgRtfSuperscript) = 0;
    Flag(p, kPgRtfSubscript) = 0;
}
void Fs(P& p) {
    if (!p.HasParameter())
        return;
    // Half points into 16.16 points; kept within what 16.16 holds.
    int32_t half = p.Parameter();
    half = half < 0 ? 0 : (half > 0xFFFF ? 0xFFFF : half);
    // "\fs24" gives 24 << 15 = 786432, which equals 12 << 16, or 12 points. The largest value,
    // 0xFFFF << 15 = 2147450880, still fits in int32_t.
    p.Top().style.pointSize = half << 15;
}
// The colour is looked up now and stored as a value, so a later change to the table does not reach
// text already styled. A bare "\cf" means entry 0.
void Cf(P& p) {
    p.Top().style.textColor = p.ColorOf(p.HasParameter() ? p.Parameter() : 0);
}
void Cb(P& p) {
    p.Top().style.backColor = p.ColorOf(p.HasParameter() ? p.Parameter() : 0);
}
void Ct(P& p) {
    p.Top().style.backColor = kPgRtfNoColor;
}
void DefLang(P& p) {
    p.Top().language = p.Parameter();
}

// --- paragraph formatting ---
template <int Justification> void Justify(P& p) {
    p.Top().paragraph.justification = Justification;
    p.MarkParagraphChanged();
}
void Sl(P& p) {
    p.MarkParagraphChanged();
    if (!p.HasParameter())
        return;
    const int64_t n = p.Parameter();
    // The parameter is in twentieths of a point, and 240 is single spacing. "\sl360" gives 360 *
    // 65536 / 240 = 98304, which is 1.5 in 16.16, and below 360 / 20 = 18 points as the fixed
    // height. Both are stored because only a following "\slmult" tells which one is meant.
    p.Top().paragraph.spacing = static_cast<int32_t>(n * 65536 / 240);
    // A negative parameter gives the same fixed height as its positive twin. The sign is changed
    // in 64 bits, where the negation of INT32_MIN still fits.
    const int64_t points = (n < 0 ? -n : n) / 20;
    p.Top().paragraph.exactSpacing = p.Sink().PointsToUnits(static_cast<int32_t>(points));
}
void SlMult(P& p) {
    p.MarkParagraphChanged();
    if (!p.HasParameter())
        return;
    PgRtfParagraph& par = p.Top().paragraph;
    // 1 keeps the multiple, 0 keeps the fixed height, and other values clear both.
    // "\sl360\slmult1" ends with spacing 98304 and exactSpacing 0. The word must follow "\sl",
    // which sets both fields again.
    if (p.Parameter() != 1)
        par.spacing = 0;
    if (p.Parameter() != 0)
        par.exactSpacing = 0;
}

// --- text ---
void Par(P& p) {
    // Runs when "\par" begins a token. Inside a text run the tokenizer merges it as byte 13
    // instead, so "ab\par cd" is one run; both paths must produce the same byte.
    ThroughDestination(p, "\r");
}
void Tab(P& p) {
    ThroughDestination(p, "\t");
}
// Reached when the escaped brace begins a token, for example straight after a control word; within
// a text run the tokenizer has already merged it.
void OpenBrace(P& p) {
    ThroughDestination(p, "{");
}
void CloseBrace(P& p) {
    ThroughDestination(p, "}");
}
template <int Windows, int Macintosh> void Quote(P& p) {
    // Under "\mac" the quote is sent as its Macintosh code, otherwise as its Windows code:
    // "\lquote" gives 212 or 145.
    const char text[2] = {static_cast<char>(p.Top().charSet == 1 ? Macintosh : Windows), 0};
    ThroughDestination(p, text);
}
// The token ends at the apostrophe, so the hex digits have not been read yet. In "\'e9x" they
// arrive at the front of the next text run, "e9x", and the destination has to be told before that.
void Hex(P& p) {
    p.Top().handler->BeginHexEscape();
}

// --- hyperlinks ---
void Link(P& p) {
    // Must come first: it creates the link that kind is stored in, and finishes one this group had
    // already started. A bare "\vqlink" leaves kind at 0.
    p.StartHyperlink();
    if (p.HasParameter())
        p.Top().link->kind = static_cast<uint16_t>(p.Parameter());
}
// Redirects the text of the current group from here on, so the data belongs in a group nested in
// the link's group. That group still reaches the link through the pointer Nested copied.
template <int Mode> void LinkData(P& p) {
    p.Top().SetHandler(std::make_unique<PgRtfHyperlinkTextHandler>(Mode));
}
// Without an open link, or without a number, the word has no effect. A nested group colours the
// link of the group around it.
template <bool Visited, int Component> void LinkColor(P& p) {
    if (p.HasParameter() && p.Top().link)
        p.Top().link->SetColorComponent(Visited, Component,
                                        static_cast<uint8_t>(p.Parameter() & 0xFF));
}

// --- document information ---
template <int Item> void InfoString(P& p) {
    p.RequireStage(9);
    p.Top().SetHandler(std::make_unique<PgRtfInfoTextHandler>(Item));
}
template <int Date> void SelectDate(P& p) {
    p.RequireStage(9);
    p.Top().date = Date;
}
// "{\creatim\yr2001\mo5}" sets dates[0][0] to 2001 and dates[0][1] to 5. With no date selected the
// value goes to looseDate, and only then is the stage checked here, as SelectDate has checked it
// otherwise.
template <int Field> void DateField(P& p) {
    const int32_t date = p.Top().date;
    if (date >= 0 && date < 4) {
        p.Info().dates[date][Field] = p.Parameter();
    } else {
        p.RequireStage(9);
        p.Info().looseDate[Field] = p.Parameter();
    }
}
template <int Number> void InfoNumber(P& p) {
    p.RequireStage(9);
    p.Info().numbers[Number] = p.Parameter();
}

// --- unsupported destinations ---
template <int Kind> void Removed(P& p) {
    static const char* const kTexts[] = {"[picture removed]", "[object removed]", "[field removed]",
                                         "[index entry removed]", "[table of contents removed]"};
    // The placeholder must go out before the destination changes; afterwards it would reach the
    // unsupported-text handler along with the rest of the group.
    ThroughDestination(p, kTexts[Kind]);
    p.Top().SetHandler(std::make_unique<PgRtfUnsupportedTextHandler>());
}
// Text after "\*" goes to the unsupported-text handler unless a later word of the same group
// installs another destination, as "\vqlinkinfotxt" does in "{\*\vqlinkinfotxt ...}".
void Ignorable(P& p) {
    ++p.Top().ignorable;
    p.Top().SetHandler(std::make_unique<PgRtfUnsupportedTextHandler>());
}

} // namespace

// The position in this array is the word's number, so a new word must be added here and in
// PgRtfControlWordTable at the same place. Too few entries still compile and leave null at the
// end. DoControlWord skips a null handler, so a null entry and Nothing both leave the state
// unchanged.
const PgRtfWordHandler kPgRtfWordHandlers[PgRtfControlWordTable::kCount] = {
    Rtf,                       // 0 \rtf
    CharacterSet<0>,           // 1 \ansi
    CharacterSet<2>,           // 2 \pc
    CharacterSet<3>,           // 3 \pca
    CharacterSet<1>,           // 4 \mac
    ColorTbl,                  // 5 \colortbl
    StyleSheet,                // 6 \stylesheet
    Link,                      // 7 \vqlink
    LinkData<0>,               // 8 \vqlinkinfotxt
    LinkData<1>,               // 9 \vqlinkinfobin
    LinkData<2>,               // 10 \vqlinkdesctxt
    LinkData<3>,               // 11 \vqlinkdescbin
    LinkColor<false, 0>,       // 12 \vqlinkcred
    LinkColor<false, 1>,       // 13 \vqlinkcgreen
    LinkColor<false, 2>,       // 14 \vqlinkcblue
    LinkColor<true, 0>,        // 15 \vqlinkvred
    LinkColor<true, 1>,        // 16 \vqlinkvgreen
    LinkColor<true, 2>,        // 17 \vqlinkvblue
    Sect,                      // 18 \sect
    Sect,                      // 19 \sectd
    Par,                       // 20 \par
    Tab,                       // 21 \tab
    FontFamily<5>,             // 22 \fdecor
    FontFamily<3>,             // 23 \fmodern
    FontFamily<1>,             // 24 \froman
    FontFamily<4>,             // 25 \fscript
    FontFamily<2>,             // 26 \fswiss
    FontFamily<6>,             // 27 \ftech
    FontFamily<7>,             // 28 \fbidi
    FontFamily<0>,             // 29 \fnil
    Deff,                      // 30 \deff
    FontTbl,                   // 31 \fonttbl
    F,                         // 32 \f
    FCharset,                  // 33 \fcharset
    FPrq,                      // 34 \fprq
    Cpg,                       // 35 \cpg
    Nothing,                   // 36 \vqfonttbl
    Nothing,                   // 37 \vqfplat
    Nothing,                   // 38 \vqfenv
    Nothing,                   // 39 \vqftype
    Nothing,                   // 40 \vqffam
    Nothing,                   // 41 \vqfalt
    Nothing,                   // 42 \vqfct
    Nothing,                   // 43 \vqflang
    Nothing,                   // 44 \vqfmv
    Nothing,                   // 45 \vqfmvar
    DefLang,                   // 46 \deflang
    Plain,                     // 47 \plain
    Nothing,                   // 48 \cs
    Toggle<kPgRtfBold>,        // 49 \b
    Toggle<kPgRtfItalic>,      // 50 \i
    Ul,                        // 51 \ul
    Toggle<kPgRtfOutline>,     // 52 \outl
    Nothing,                   // 53 \shad
    UlNone,                    // 54 \ulnone
    UlDb,                      // 55 \uldb
    UlW,                       // 56 \ulw
    UlD,                       // 57 \uld
    Toggle<kPgRtfHidden>,      // 58 \v
    Toggle<kPgRtfStrike>,      // 59 \strike
    Super,                     // 60 \super
    Sub,                       // 61 \sub
    NoSuperSub,                // 62 \nosupersub
    Nothing,                   // 63 \up
    Nothing,                   // 64 \dn
    Toggle<kPgRtfCaps>,        // 65 \caps
    SCaps,                     // 66 \scaps
    Cf,                        // 67 \cf
    Cb,                        // 68 \cb
    Ct,                        // 69 \vqct
    Fs,                        // 70 \fs
    Justify<0>,                // 71 \ql
    Justify<1>,                // 72 \qc
    Justify<2>,                // 73 \qr
    Justify<3>,                // 74 \qj
    nullptr,                   // 75 \rtlpar
    nullptr,                   // 76 \ltrpar
    nullptr,                   // 77 \li
    nullptr,                   // 78 \ri
    nullptr,                   // 79 \fi
    Sl,                        // 80 \sl
    SlMult,                    // 81 \slmult
    nullptr,                   // 82 \sb
    nullptr,                   // 83 \sa
    ColorComponent<0>,         // 84 \red
    ColorComponent<1>,         // 85 \green
    ColorComponent<2>,         // 86 \blue
    Toggle<kPgRtfCondensed>,   // 87 \vqcscond
    Toggle<kPgRtfExtended>,    // 88 \vqcsext
    Toggle<kPgRtfLowerCase>,   // 89 \vqcslow
    Toggle<kPgRtfOverline>,    // 90 \vqcsover
    Toggle<kPgRtfBoxed>,       // 91 \vqcsbox
    Toggle<kPgRtfRelative>,    // 92 \vqcsrel
    Toggle<kPgRtfSuperimpose>, // 93 \vqcsimp
    Info,                      // 94 \info
    InfoString<0>,             // 95 \title
    InfoString<2>,             // 96 \subject
    InfoString<1>,             // 97 \author
    InfoString<3>,             // 98 \operator
    InfoString<4>,             // 99 \keywords
    InfoString<5>,             // 100 \comment
    InfoString<6>,             // 101 \doccomm
    SelectDate<0>,             // 102 \creatim
    SelectDate<1>,             // 103 \revtim
    SelectDate<2>,             // 104 \printim
    SelectDate<3>,             // 105 \buptim
    DateField<0>,              // 106 \yr
    DateField<1>,              // 107 \mo
    DateField<2>,              // 108 \dy
    DateField<3>,              // 109 \hr
    DateField<4>,              // 110 \min
    DateField<5>,              // 111 \sec
    InfoNumber<0>,             // 112 \version
    InfoNumber<1>,             // 113 \vern
    InfoNumber<2>,             // 114 \edmins
    InfoNumber<3>,             // 115 \nofpages
    InfoNumber<4>,             // 116 \nofwords
    InfoNumber<5>,             // 117 \nofchars
    InfoNumber<6>,             // 118 \id
    Removed<0>,                // 119 \pict
    Removed<1>,                // 120 \object
    Removed<2>,                // 121 \field
    Removed<3>,                // 122 \xe
    Removed<4>,                // 123 \tc
    Quote<145, 212>,           // 124 \lquote
    Quote<146, 213>,           // 125 \rquote
    Quote<147, 210>,           // 126 \ldblquote
    Quote<148, 211>,           // 127 \rdblquote
    Ignorable,                 // 128 \*
    OpenBrace,                 // 129 \{
    CloseBrace,                // 130 \}
    Hex,                       // 131 \'
};

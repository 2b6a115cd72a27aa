/*
 * Writes a text, or a range of it, as one RTF document. A first walk over the runs collects the
 * fonts and colours in use; the font and colour tables are written from these, and a second walk
 * writes the body, which refers to both tables by number, so the order in WriteDocument matters.
 * The body states only what changes from one run to the next. Superscript and subscript live in
 * brace groups, and savedStyles_ remembers the style to which the reader returns when such a group
 * closes.
 */
#include "pg_rtf_generator.h"

#include "pg_rtf_control_word_table.h"
#include "pg_rtf_style_walker.h"
#include "vq_exception.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace {

bool SameColor(const color_value& a, const color_value& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

bool SuperOrSub(const KitStyle& s) {
    return s.styles[kPgRtfSuperscript] != 0 || s.styles[kPgRtfSubscript] != 0;
}

KitStyle WithoutSuperSub(KitStyle s) {
    s.styles[kPgRtfSuperscript] = 0;
    s.styles[kPgRtfSubscript] = 0;
    return s;
}

// A face name as the font table can carry it: the bytes that would end or break the entry
// ("\", "{", "}", ";" and control bytes) are left out.
std::string FontName(const KitFont& font) {
    size_t n;
    const char* name;
    // A C string may fill the whole array without a terminator, hence strnlen. Otherwise the first
    // byte is the length, cut to 63, and the characters follow it.
    if (font.flags & KIT_FONT_C_STRING) {
        name = reinterpret_cast<const char*>(font.name);
        n = strnlen(name, sizeof font.name);
    } else {
        name = reinterpret_cast<const char*>(font.name + 1);
        n = font.name[0] > 63 ? 63 : font.name[0];
    }
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 32 || c == '\\' || c == '{' || c == '}' || c == ';')
            continue;
        out.push_back(static_cast<char>(c));
    }
    return out;
}

struct Toggle {
    int entry;
    int word;
};
// Styles that a word switches on and the same word with 0 switches off. Underlines and superscript
// or subscript are missing here because WriteCharacterFormat treats them separately.
constexpr Toggle kToggles[] = {{kPgRtfBold, kRtfWordB},           {kPgRtfItalic, kRtfWordI},
                               {kPgRtfOutline, kRtfWordOutl},     {kPgRtfShadow, kRtfWordShad},
                               {kPgRtfCondensed, kRtfWordCsCond}, {kPgRtfExtended, kRtfWordCsExt},
                               {kPgRtfHidden, kRtfWordV},         {kPgRtfStrike, kRtfWordStrike},
                               {kPgRtfCaps, kRtfWordCaps},        {kPgRtfLowerCase, kRtfWordCsLow},
                               {kPgRtfSmallCaps, kRtfWordSCaps},  {kPgRtfOverline, kRtfWordCsOver},
                               {kPgRtfBoxed, kRtfWordCsBox},      {kPgRtfRelative, kRtfWordCsRel},
                               {kPgRtfSuperimpose, kRtfWordCsImp}};

// Locks a kit block for a scope.
class MemoryUse {
public:
    explicit MemoryUse(KitRef ref) : ref_(ref), data_(UseMemory(ref)) {}
    // A copy would release the same lock a second time.
    MemoryUse(const MemoryUse&) = delete;
    MemoryUse& operator=(const MemoryUse&) = delete;
    ~MemoryUse() {
        if (data_)
            UnuseMemory(ref_);
    }
    void* Data() const { return data_; }

private:
    KitRef ref_;
    void* data_;
};

} // namespace

PgRtfGenerator::PgRtfGenerator(PgRtfKitText& text, std::optional<select_pair> range,
                               VqStream& target, PgRtfFontLookup lookup)
    : text_(text), range_(range), output_(target),
      lookup_(lookup ? lookup : PgRtfLookupScreenFont) {}

void PgRtfGenerator::Word(int index) {
    output_.WriteString(PgRtfControlWordTable::WordAt(index));
}

// Makes room for five more entries. WriteCharacterFormat calls this when the stack is full, so the
// push that follows does not reallocate.
void PgRtfGenerator::GrowStyleStack() {
    savedStyles_.reserve(savedStyles_.capacity() + 5);
}

void PgRtfGenerator::WriteDocument() {
    // Held until the document is finished; the helpers take further locks of their own inside it.
    MemoryUse lock(text_.Object());
    if (!lock.Data())
        throw VqNullObject();
    output_.WriteString("{");
    Word(kRtfWordRtf);
    output_.WriteNumber(1);
    Word(kRtfWordAnsi);
    // Must run before both tables: it fills usedFonts_ and colors_, from which they are written.
    CollectRunRecords();
    WriteFontTable();
    WriteColorTable();
    WriteBody();
    output_.WriteString("}");
    output_.Flush();
    // The closing report comes after the flush and passes 1 as its last argument, where the
    // reports at markers pass 0.
    if (progress_)
        progress_(progressUser_, 0, static_cast<uint32_t>(output_.Count()), 1);
}

void PgRtfGenerator::WriteFontTable() {
    const KitRef object = text_.Object();
    // The first call only asks for the number of records; the second fetches them.
    const int32_t count = pgGetFontRecords(object, nullptr, 0);
    if (count <= 0)
        return;
    std::vector<KitFont> fonts(static_cast<size_t>(count));
    pgGetFontRecords(object, fonts.data(), count);
    Word(kRtfWordDeff);
    output_.WriteString("0{");
    Word(kRtfWordFontTbl);
    std::unordered_map<std::string, PgRtfFontEnumInfo> looked; // one lookup per face
    for (int32_t i = 0; i < count; ++i) {
        // Unused fonts are skipped but the rest are not renumbered: an entry keeps its record
        // index, the same number that the body writes from fontIndex. Fonts 0, 3 and 5 stay 0, 3
        // and 5.
        if (!UsesFont(i))
            continue;
        const std::string name = FontName(fonts[static_cast<size_t>(i)]);
        auto it = looked.find(name);
        if (it == looked.end()) {
            PgRtfFontEnumInfo info;
            // The array starts zeroed and has 64 bytes, so copying at most 63 leaves a terminator.
            std::memcpy(info.name, name.data(), name.size() < 63 ? name.size() : 63);
            lookup_(info);
            it = looked.emplace(name, info).first;
        }
        const PgRtfFontEnumInfo& info = it->second;
        output_.WriteString("{");
        Word(kRtfWordF);
        output_.WriteNumber(i);
        if (info.found) {
            Word(info.familyWord);
            Word(kRtfWordFCharset);
            output_.WriteNumber(info.charSet);
            Word(kRtfWordFPrq);
            output_.WriteNumber(info.pitch);
        } else {
            Word(kRtfWordFNil);
        }
        // The space ends the control word; without it the face name would be read as part of the
        // word.
        output_.WriteString(" ");
        output_.WriteString(name.data(), name.size());
        output_.WriteString(";}");
    }
    output_.WriteString("}");
}

void PgRtfGenerator::AddColor(const color_value& color) {
    if (FindColor(color) < 0)
        colors_.push_back(color);
}

// The position in colors_ is the number the body writes, so entries may be appended but not
// reordered once the table is out. The answer is -1 for a colour that was not collected.
int32_t PgRtfGenerator::FindColor(const color_value& color) const {
    for (size_t i = 0; i < colors_.size(); ++i) {
        if (SameColor(colors_[i], color))
            return static_cast<int32_t>(i);
    }
    return -1;
}

void PgRtfGenerator::CollectRunRecords() {
    {
        MemoryUse head(text_.Object());
        // The page colour takes entry 0 without a search, as the list starts with it.
        colors_.push_back(static_cast<const KitObjectHead*>(head.Data())->pageColor);
    }
    color_value white;
    pgOSToPgColor(0xFFFFFF, &white);
    // WriteCharacterFormat writes white's number for a run without a background, so white must be
    // in the table even if no run uses it. On a white page it is entry 0 already and nothing is
    // added.
    AddColor(white);
    PgRtfKitStyleWalker walker(text_.Object(), range_ ? &*range_ : nullptr, false);
    while (walker.Next()) {
        const KitStyle& style = walker.Style();
        // The flags grow only as far as the highest font index met; UsesFont takes indices beyond
        // the end as unused.
        if (style.fontIndex >= usedFonts_.size())
            usedFonts_.resize(style.fontIndex + 1u, false);
        usedFonts_[style.fontIndex] = true;
        AddColor(style.foreColor);
        AddColor(style.backColor);
    }
}

bool PgRtfGenerator::UsesFont(int32_t index) const {
    // Font 0 is the default font that "\deff" names.
    return index == 0 || (static_cast<size_t>(index) < usedFonts_.size() &&
                          usedFonts_[static_cast<size_t>(index)]);
}

void PgRtfGenerator::WriteColorTable() {
    output_.WriteString("{");
    Word(kRtfWordColorTbl);
    for (const color_value& c : colors_) {
        // The system colour holds red in its low byte, then green, then blue: 0x0000FF becomes red
        // 255, green 0, blue 0. An entry's number is its place in the table, so the order of
        // colors_ is kept.
        const uint32_t os = pgColorToOS(&c);
        Word(kRtfWordRed);
        output_.WriteNumber(os & 0xFF);
        Word(kRtfWordGreen);
        output_.WriteNumber((os >> 8) & 0xFF);
        Word(kRtfWordBlue);
        output_.WriteNumber((os >> 16) & 0xFF);
        output_.WriteString(";");
    }
    output_.WriteString("}");
}

void PgRtfGenerator::WriteBody() {
    KitPar previousPar;
    KitStyle previousStyle;
    std::memset(&previousPar, 0, sizeof previousPar);
    std::memset(&previousStyle, 0, sizeof previousStyle);
    // A reader starts from no background and 12 points, not from the zero record: a first run
    // with a black background or a size of 0 would not come back unless stated. A colour no kit
    // colour has (components are byte x 257) and a negative size make the first run, and the
    // first run after a group opened there, state both.
    previousStyle.backColor.red = 1;
    previousStyle.pointSize = -1;
    PgRtfKitStyleWalker walker(text_.Object(), range_ ? &*range_ : nullptr, true);
    while (walker.Next()) {
        WriteParagraphFormat(previousPar, walker.Par());
        previousPar = walker.Par();
        // Formatting goes out before a link's group opens. Written inside the group, it would be
        // lost at the closing brace, while previousStyle would still count it as in force.
        WriteCharacterFormat(previousStyle, walker.Style());
        previousStyle = walker.Style();
        PgRtfHyperlink link;
        // A link that the text cannot describe is written as ordinary text.
        if (previousStyle.linkTag == 2 && text_.DescribeLink(previousStyle.linkValue, link))
            WriteHyperlinkRun(walker.GetRunRange(), link);
        else
            WriteTextRun(walker.GetRunRange());
    }
    // A last run in superscript or subscript leaves its group open, as only the next run would
    // have closed it; without this brace the document's own closing brace would be used up here.
    if (SuperOrSub(previousStyle)) {
        output_.WriteString("}");
        if (!savedStyles_.empty())
            savedStyles_.pop_back();
    }
}

// Line heights in RTF are in twips, twenty to a point, so a converted value of 12 becomes 240.
int32_t PgRtfGenerator::ConvertSpacing(int32_t value) const {
    return pgResolutionConvert(text_.Object(), value, 0, 72) * 20;
}

// Writes words only for the fields that differ from the previous paragraph. The body starts from a
// zeroed record, so a first paragraph with value 0 in a field writes nothing for it.
void PgRtfGenerator::WriteParagraphFormat(const KitPar& previous, const KitPar& next) {
    if (next.justification != previous.justification) {
        // Values 4 and 5 share the words of 0 and 2; an unknown value writes nothing and leaves
        // the alignment in force.
        switch (next.justification) {
        case 0:
        case 4:
            Word(kRtfWordQl);
            break;
        case 1:
            Word(kRtfWordQc);
            break;
        case 2:
        case 5:
            Word(kRtfWordQr);
            break;
        case 3:
            Word(kRtfWordQj);
            break;
        default:
            break;
        }
    }
    if (next.direction != previous.direction) {
        if (next.direction == -1)
            Word(kRtfWordRtlPar);
        else if (next.direction == 0 || next.direction == 1)
            Word(kRtfWordLtrPar);
    }
    const struct {
        int32_t before, after;
        int word;
    } indents[] = {{previous.leftIndent, next.leftIndent, kRtfWordLi},
                   {previous.rightIndent, next.rightIndent, kRtfWordRi},
                   {previous.firstIndent, next.firstIndent, kRtfWordFi}};
    for (const auto& indent : indents) {
        if (indent.before != indent.after) {
            Word(indent.word);
            // Indents are 16.16 fixed point and only the whole part is written: 47185920 gives
            // 720.
            output_.WriteNumber(indent.after >> 16);
        }
    }
    if (next.lineHeight != previous.lineHeight) {
        Word(kRtfWordSl);
        // A negative line spacing tells an RTF reader to use exactly this height, whatever the
        // size of the characters.
        output_.WriteNumber(-static_cast<int64_t>(ConvertSpacing(next.lineHeight)));
        Word(kRtfWordSlMult);
        output_.WriteString("0");
    } else if (next.spacing != previous.spacing) {
        Word(kRtfWordSl);
        // With the multiple flag set, 240 means single spacing. The 16.16 factor 1.5 is 98304, and
        // 98304 * 240 >> 16 gives 360; a factor of 0 is written as single. The product needs 64
        // bits.
        output_.WriteNumber(next.spacing == 0 ? 240
                                              : (static_cast<int64_t>(next.spacing) * 240) >> 16);
        Word(kRtfWordSlMult);
        output_.WriteString("1");
    }
    if (next.spaceBefore != previous.spaceBefore) {
        Word(kRtfWordSb);
        output_.WriteNumber(next.spaceBefore);
    }
    if (next.spaceAfter != previous.spaceAfter) {
        Word(kRtfWordSa);
        output_.WriteNumber(next.spaceAfter);
    }
}

// Going from 0 to 1 writes the bare word, from 1 to 0 the word with 0. A change between two
// non-zero values writes the word once more, which leaves the style on.
void PgRtfGenerator::WriteToggle(uint16_t previous, uint16_t next, int word) {
    if (previous == next)
        return;
    Word(word);
    if (next == 0)
        output_.WriteString("0");
}

// Takes the reader from the previous run's style to the next one's. An open superscript or
// subscript group is closed first, a new one is opened if needed, and then the remaining
// differences are written. A plain run, a bold superscript run and a bold run give "{",
// superscript and bold for the second; for the third "}", then bold again, because the brace went
// back to the plain style.
void PgRtfGenerator::WriteCharacterFormat(const KitStyle& previousStyle, const KitStyle& next) {
    KitStyle previous = previousStyle;
    if (SuperOrSub(previous)) {
        // Closing the group undoes everything set inside it: write back what the run before
        // the group had and the group did not.
        output_.WriteString("}");
        // With nothing saved, both sides of the call below are equal and it writes nothing.
        KitStyle saved = previous;
        if (!savedStyles_.empty()) {
            saved = savedStyles_.back();
            savedStyles_.pop_back();
        }
        previous = WithoutSuperSub(previous);
        // Neither argument has superscript or subscript, so this call opens or closes no group and
        // goes no deeper.
        WriteCharacterFormat(WithoutSuperSub(saved), previous);
    }
    if (SuperOrSub(next)) {
        if (savedStyles_.size() == savedStyles_.capacity())
            GrowStyleStack();
        // The style saved is the one in force outside the group, so it must be pushed before
        // anything is written inside. If a group has just been closed, previous already lacks
        // superscript and subscript.
        savedStyles_.push_back(previous);
        output_.WriteString("{");
        // Superscript wins when both are set.
        Word(next.styles[kPgRtfSuperscript] ? kRtfWordSuper : kRtfWordSub);
    }
    // The four underlines share one state in RTF, where a new underline word replaces the last. So
    // one word is written for the whole set, the first that applies in the order below, and only
    // when one of them goes on or off.
    const int lines[] = {kPgRtfUnderline, kPgRtfDoubleUnderline, kPgRtfWordUnderline,
                         kPgRtfDottedUnderline};
    bool underlineDiffers = false;
    for (int entry : lines)
        underlineDiffers |= (previous.styles[entry] != 0) != (next.styles[entry] != 0);
    if (underlineDiffers) {
        if (next.styles[kPgRtfUnderline])
            Word(kRtfWordUl);
        else if (next.styles[kPgRtfDoubleUnderline])
            Word(kRtfWordUlDb);
        else if (next.styles[kPgRtfWordUnderline])
            Word(kRtfWordUlW);
        else if (next.styles[kPgRtfDottedUnderline])
            Word(kRtfWordUlD);
        else
            Word(kRtfWordUlNone);
    }
    for (const Toggle& t : kToggles)
        WriteToggle(previous.styles[t.entry], next.styles[t.entry], t.word);
    if (next.fontIndex != previous.fontIndex) {
        Word(kRtfWordF);
        output_.WriteNumber(next.fontIndex);
    }
    if (!SameColor(next.foreColor, previous.foreColor)) {
        Word(kRtfWordCf);
        // Relies on CollectRunRecords having put the run's colour in the table; a colour missing
        // there would come out as -1.
        output_.WriteNumber(FindColor(next.foreColor));
    }
    if (!SameColor(next.backColor, previous.backColor)) {
        const bool none = pgColorToOS(&next.backColor) == kPgRtfNoColor;
        color_value white;
        pgOSToPgColor(0xFFFFFF, &white);
        Word(kRtfWordCb);
        output_.WriteNumber(FindColor(none ? white : next.backColor));
        if (none)
            Word(kRtfWordCt);
    }
    if (next.pointSize != previous.pointSize) {
        // Half points, so half-point sizes survive a save.
        Word(kRtfWordFs);
        // The size is 16.16 fixed point: 10.5 points is 688128, doubled and shifted it gives 21.
        // The doubling is done in 64 bits so that large sizes do not overflow.
        output_.WriteNumber((static_cast<int64_t>(next.pointSize) * 2) >> 16);
    }
}

// A run may cross several text blocks, each locked only while its share is written. With blocks
// ending at 100, 200 and 300, a run from 90 to 250 goes out as 90 to 100, 100 to 200 and 200 to
// 250.
void PgRtfGenerator::WriteTextRun(select_pair run) {
    int32_t offset = run.begin;
    while (offset < run.end) {
        text_block* block = pgFindTextBlock(text_.Object(), offset, nullptr, 0, 0);
        // The block must contain offset. This keeps the pointer arithmetic below inside the block
        // and makes every round advance, so the loop ends.
        if (!block || block->end <= offset || block->start > offset)
            throw VqNullObject();
        const text_block copy = *block;
        MemoryUse bytes(copy.text);
        if (!bytes.Data())
            throw VqNullObject();
        const char* base = static_cast<const char*>(bytes.Data());
        const int32_t a = offset;
        const int32_t b = copy.end < run.end ? copy.end : run.end;
        if (progress_)
            WriteMarkedText(copy, base, a, b);
        else
            WriteTextRange(base + (a - copy.start), b - a);
        offset = b;
    }
}

// Writes the text from a to b in pieces that end at the markers, so that the output count reported
// for a user marker includes all the text before it. Marker offsets are positions in the whole
// text, like a and b, hence the subtraction of block.start.
void PgRtfGenerator::WriteMarkedText(const text_block& block, const char* base, int32_t a,
                                     int32_t b) {
    int32_t at = a;
    if (block.markers) {
        MemoryUse markers(block.markers);
        const auto* records = static_cast<const KitMarker*>(markers.Data());
        const int32_t count = records ? GetMemorySize(block.markers) : 0;
        for (int32_t i = 0; i < count && !(records[i].flags & KIT_MARKER_END); ++i) {
            const KitMarker& m = records[i];
            // A marker at b is left to the piece that starts there. One that lies before text
            // already written is passed over, so nothing is written twice.
            if (m.offset < at || m.offset >= b)
                continue;
            WriteTextRange(base + (at - block.start), m.offset - at);
            at = m.offset;
            if (m.flags & KIT_MARKER_USER)
                progress_(progressUser_, m.userValue, static_cast<uint32_t>(output_.Count()), 0);
        }
    }
    WriteTextRange(base + (at - block.start), b - at);
}

// Copies plain stretches in one go and translates the bytes that RTF treats specially. Both 0 and
// CR become a paragraph end, and LF is dropped, so CR LF gives one paragraph and not two. A
// backslash or brace gets a backslash in front: "a{b" is written as "a\{b".
void PgRtfGenerator::WriteTextRange(const char* bytes, int32_t count) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes);
    int32_t i = 0;
    while (i < count) {
        int32_t j = i;
        while (j < count && p[j] != 0 && p[j] != 13 && p[j] != 9 && p[j] != 10 && p[j] != '\\' &&
               p[j] != '{' && p[j] != '}')
            ++j;
        if (j > i)
            output_.WriteText(p + i, static_cast<size_t>(j - i));
        if (j < count) {
            switch (p[j]) {
            case 0:
            case 13:
                Word(kRtfWordPar);
                break;
            case 9:
                Word(kRtfWordTab);
                break;
            case 10:
                break;
            default: {
                const char escaped[2] = {'\\', static_cast<char>(p[j])};
                output_.WriteString(escaped, 2);
                break;
            }
            }
            ++j;
        }
        i = j;
    }
}

// Writes one of a link's data strings as a group of its own, or nothing if it is empty. Only bytes
// from 32 to 126 go out as text: WriteTextRange would turn a CR into a paragraph word and drop an
// LF, so a string with other bytes is written in hex.
void PgRtfGenerator::WriteLinkBlock(const std::string& block, int textWord, int binaryWord) {
    if (block.empty())
        return;
    bool printable = true;
    for (unsigned char c : block)
        printable &= c >= 32 && c <= 126;
    // The "\*" lets a reader that does not know the word that follows skip the whole group.
    output_.WriteString("{\\*");
    if (printable) {
        Word(textWord);
        WriteTextRange(block.data(), static_cast<int32_t>(block.size()));
    } else {
        Word(binaryWord);
        output_.WriteHex(reinterpret_cast<const uint8_t*>(block.data()), block.size());
    }
    output_.WriteString("}");
}

void PgRtfGenerator::WriteHyperlinkRun(select_pair run, const PgRtfHyperlink& link) {
    output_.WriteString("{");
    Word(kRtfWordLink);
    output_.WriteNumber(link.kind);
    WriteTextRun(run);
    WriteLinkBlock(link.data1, kRtfWordLinkInfoTxt, kRtfWordLinkInfoBin);
    WriteLinkBlock(link.data2, kRtfWordLinkDescTxt, kRtfWordLinkDescBin);
    const struct {
        bool has;
        uint32_t color;
        int word;
    } colors[] = {{link.hasColor, link.color, kRtfWordLinkCRed},
                  {link.hasVisitedColor, link.visitedColor, kRtfWordLinkVRed}};
    for (const auto& c : colors) {
        if (!c.has)
            continue;
        for (int k = 0; k < 3; ++k) {
            // The three component words must stand next to each other in the control word table,
            // in the order red, green, blue, to match the shift that takes the low byte first.
            Word(c.word + k);
            output_.WriteNumber((c.color >> (8 * k)) & 0xFF);
        }
    }
    output_.WriteString("}");
}

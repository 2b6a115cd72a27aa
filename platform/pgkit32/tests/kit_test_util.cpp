/*
 * Gives each test its own kit memory and globals, and turns objects into strings that can be
 * compared. The setters build a zeroed value and mask, mark one field and apply both over a range.
 * Dump reads the object's internal run tables and resolves their record indexes to content, so it
 * must be updated when a record gains a field that tests should notice.
 */
#include "kit_test_util.h"

#include "kit_object.h"

#include <cstring>
#include <sstream>

namespace kittest {

// The globals are initialised on top of mem, so memory starts first here and shuts down last in
// TearDown.
void KitTest::SetUp() {
    pgMemStartup(&mem, 0);
    pgInit(&globals, &mem);
}

void KitTest::TearDown() {
    pgShutdown(&globals);
    pgMemShutdown(&mem);
}

// Inserting can move the caret, so the selection is set back to 0 afterwards. Empty text skips the
// insertion and leaves a fresh object.
KitRef KitTest::NewText(const std::string& text) {
    KitRef obj = pgNew(&globals, 0, 0, 0, 0, 0);
    EXPECT_NE(obj, 0u);
    if (!text.empty())
        pgInsert(obj, text.data(), static_cast<int32_t>(text.size()), 0, 2, 0, 0);
    pgSetSelection(obj, 0, 0, 0, 0);
    return obj;
}

KitStyle ZeroStyle() {
    KitStyle s;
    std::memset(&s, 0, sizeof s);
    return s;
}

KitStyle FullStyleMask() {
    KitStyle s;
    std::memset(&s, 0xFF, sizeof s);
    return s;
}

KitFont ZeroFont() {
    KitFont f;
    std::memset(&f, 0, sizeof f);
    return f;
}

KitPar ZeroPar() {
    KitPar p;
    std::memset(&p, 0, sizeof p);
    return p;
}

void KitTest::SetBold(KitRef obj, int32_t a, int32_t b, bool on) {
    KitStyle s = ZeroStyle(), m = ZeroStyle();
    s.styles[0] = on ? 1 : 0;
    m.styles[0] = 1;
    select_pair r{a, b};
    EXPECT_NE(pgSetStyleInfo(obj, &r, &s, &m, 0), 0);
}

void KitTest::SetJustification(KitRef obj, int32_t a, int32_t b, int16_t just) {
    KitPar p = ZeroPar(), m = ZeroPar();
    p.justification = just;
    m.justification = 1;
    select_pair r{a, b};
    EXPECT_NE(pgSetParInfo(obj, &r, &p, &m, 0), 0);
}

// Copies pgTextSize bytes from the block found at offset 0, so the whole text has to lie in that
// one block.
std::string Text(KitRef obj) {
    std::string out;
    int32_t n = pgTextSize(obj);
    text_block* block = pgFindTextBlock(obj, 0, nullptr, 0, 0);
    if (!block)
        return "<no block>";
    const char* bytes = static_cast<const char*>(UseMemory(block->text));
    out.assign(bytes, bytes + n);
    UnuseMemory(block->text);
    return out;
}

namespace {

// The font is reached through the style's fontIndex, and its name is read by its length byte. The
// size is shown in whole points, without the fraction.
std::string DescribeStyle(const pgkit::KitObject& o, uint32_t index) {
    const KitStyle& s = o.tables->styles.At(index);
    const KitFont& f = o.tables->fonts.At(s.fontIndex);
    std::ostringstream os;
    os << std::hex << KitToQDStyle(&s) << std::dec << "/"
       << std::string(reinterpret_cast<const char*>(f.name + 1), f.name[0]) << "/"
       << (s.pointSize >> 16) << "/" << pgColorToOS(&s.foreColor) << "/" << s.linkTag << ":"
       << s.linkValue << "/" << s.valueA << "," << s.valueB;
    return os.str();
}

// Only tab positions are written, so a change of a stop's kind or leader does not alter the dump.
std::string DescribePar(const pgkit::KitObject& o, uint32_t index) {
    const KitPar& p = o.tables->pars.At(index);
    std::ostringstream os;
    os << "j" << p.justification << "s" << p.spacing << "h" << p.lineHeight << "t";
    for (int i = 0; i < p.tabCount; ++i)
        os << p.tabs[i].position << ",";
    return os.str();
}

} // namespace

// Returns in the text print as a bar. Two paragraphs with justifications 1 and 2 end in " P
// 0:j1s0h0t 4:j2s0h0t sel 0-0", each run being its start offset and record.
std::string Dump(KitRef obj) {
    pgkit::KitObject& o = pgkit::KitObject::From(obj);
    std::ostringstream os;
    for (char c : Text(obj))
        os << (c == 13 ? '|' : c);
    os << " S";
    for (size_t i = 0; i < o.styles.Count(); ++i)
        os << " " << o.styles.StartAt(i) << ":" << DescribeStyle(o, o.styles.RecordAt(i));
    os << " P";
    for (size_t i = 0; i < o.pars.Count(); ++i)
        os << " " << o.pars.StartAt(i) << ":" << DescribePar(o, o.pars.RecordAt(i));
    os << " sel " << o.selStart << "-" << o.selEnd;
    return os.str();
}

bool Valid(KitRef obj) {
    return pgkit::KitObject::From(obj).CheckInvariants();
}

// Position -1 and mode 0 send the keys as typing at the caret, unlike the raw mode 2 insertion at
// a fixed offset in NewText.
void TypeKeys(KitRef obj, const std::string& keys, int16_t modifiers) {
    pgInsert(obj, keys.data(), static_cast<int32_t>(keys.size()), -1, 0, modifiers, 0);
}

} // namespace kittest

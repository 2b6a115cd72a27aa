// Paragraph indents, tab stops, the column break and reading a text's settings into a text
// settings record.
#include "vq_kit_text.h"

#include "pg_rtf_kit_text.h"
#include "text_defaults_record.h"
#include "text_redraw_janitor.h"
#include "vq_document.h"
#include "vq_engine_services.h"
#include "vq_text_commands.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr int32_t kSettingsSample = 20; // characters read for the settings of a whole text
constexpr int16_t kColumnBreakUndoName = 7;

// One kit memory block of records, disposed with the owner.
class KitBlock {
public:
    // count zeroed records; 0 when the kit has no memory for them.
    KitBlock(int32_t recordSize, int32_t count, int32_t growth) {
        KitMemGlobals* mem = GetEngineServices().GetKitMemGlobals();
        if (!mem)
            throw VqNullObject();
        ref_ = pgAllocateNewRef(mem, recordSize, count, growth, 1);
    }
    KitBlock(const KitBlock&) = delete;
    KitBlock& operator=(const KitBlock&) = delete;
    ~KitBlock() {
        if (ref_)
            DisposeMemory(ref_);
    }
    KitRef Ref() const { return ref_; }
    int32_t Count() const { return ref_ ? GetMemorySize(ref_) : 0; }
    // Copies bytes into or out of the block (which holds at least that many).
    void Fill(const void* source, size_t bytes) {
        if (bytes > 0)
            std::memcpy(Lock(), source, bytes), UnuseMemory(ref_);
    }
    void Read(void* target, size_t bytes) const {
        if (bytes > 0)
            std::memcpy(target, Lock(), bytes), UnuseMemory(ref_);
    }

private:
    uint8_t* Lock() const {
        auto* data = static_cast<uint8_t*>(UseMemory(ref_));
        if (!data)
            throw VqNullObject();
        return data;
    }

    KitRef ref_ = 0;
};

// The kit notes failures but never clears them: a call whose answer may be 0 on success is
// checked against a note cleared just before it.
void ClearKitError(KitRef object) {
    VqKitText::PgRecUser head(object, 1);
    if (KitGlobals* globals = head->globals) {
        globals->lastError = KIT_ERR_NONE;
        if (globals->mem)
            globals->mem->lastError = KIT_ERR_NONE;
    }
}

bool KitFailed(KitRef object) {
    VqKitText::PgRecUser head(object, 1);
    KitGlobals* globals = head->globals;
    return globals && globals->lastError != KIT_ERR_NONE;
}

int32_t KitPar::*IndentField(uint16_t selector) {
    switch (selector) {
    case 2:
        return &KitPar::rightIndent;
    case 3:
        return &KitPar::firstIndent;
    default:
        return &KitPar::leftIndent;
    }
}

bool SameColor(const color_value& mask) {
    return mask.red != 0 && mask.green != 0 && mask.blue != 0;
}

// Puts the text's selection back when the reading ends, whichever way it ends. Selecting
// anew gives a caret the style of the character before it, so a caret's own insertion style
// (set by a style change at the caret) is put back with it.
class SelectionKeeper {
public:
    explicit SelectionKeeper(KitRef object) : object_(object) {
        pgGetSelection(object_, &start_, &end_);
        if (start_ == end_)
            caretStyle_ = pgGetStyleInfo(object_, nullptr, &style_, nullptr, 0) != 0;
    }
    SelectionKeeper(const SelectionKeeper&) = delete;
    SelectionKeeper& operator=(const SelectionKeeper&) = delete;
    ~SelectionKeeper() {
        pgSetSelection(object_, start_, end_, 0, 0);
        if (caretStyle_) {
            KitStyle all;
            std::memset(&all, 0xFF, sizeof all);
            pgSetStyleInfo(object_, nullptr, &style_, &all, 0);
        }
    }

private:
    KitRef object_;
    int32_t start_ = 0;
    int32_t end_ = 0;
    bool caretStyle_ = false;
    KitStyle style_{};
};

} // namespace

// ---- Indents ----

void VqKitText::SetIndent(uint16_t selector, int32_t value, int32_t redraw, int32_t undoable) {
    RtfUser user(*this, 1);
    if (undoable)
        RunStyleCommand();
    const auto field = IndentField(selector);
    KitPar par{};
    KitPar mask{};
    par.*field = value;
    mask.*field = -1;
    {
        TextRedrawJanitor janitor(*this, redraw);
        if (!pgSetParInfo(user.KitObject(), nullptr, &par, &mask, janitor.DrawMode()))
            PgRtfRaiseKitFailure(user.KitObject());
    }
    ReportStyle();
}

int32_t VqKitText::GetIndent(uint16_t selector, int32_t* same) {
    RtfUser user(*this, 1);
    const auto field = IndentField(selector);
    KitPar par{};
    KitPar mask{};
    if (!pgGetParInfo(user.KitObject(), nullptr, &par, &mask, 0))
        PgRtfRaiseKitFailure(user.KitObject());
    if (same)
        *same = mask.*field != 0 ? 1 : 0;
    return par.*field;
}

// ---- Tabs ----

void VqKitText::SetTab(const KitTab* tab, int32_t redraw, int32_t undoable) {
    RtfUser user(*this, 1);
    if (!tab)
        throw VqNullObject();
    if (undoable)
        RunStyleCommand();
    TextRedrawJanitor janitor(*this, redraw);
    if (!pgSetTab(user.KitObject(), nullptr, tab, janitor.DrawMode()))
        PgRtfRaiseKitFailure(user.KitObject());
}

int32_t VqKitText::TabCount() {
    RtfUser user(*this, 1);
    KitBlock tabs(sizeof(KitTab), 0, 2);
    if (!tabs.Ref())
        throw VqMemoryException();
    ClearKitError(user.KitObject());
    pgGetTabList(user.KitObject(), nullptr, tabs.Ref(), 0, 0);
    if (KitFailed(user.KitObject()))
        PgRtfRaiseKitFailure(user.KitObject());
    return tabs.Count();
}

void VqKitText::SetTabList(int32_t count, const KitTab* tabs, const int32_t* masks) {
    RtfUser user(*this, 1);
    // The blocks hold count records of 16 bytes: their size must fit the kit's 32-bit sizes.
    if (count < 0 || count > std::numeric_limits<int32_t>::max() / int32_t{sizeof(KitTab)})
        throw VqException();
    if (count > 0 && !tabs)
        throw VqNullObject();
    KitBlock tabBlock(sizeof(KitTab), count, 0);
    if (!tabBlock.Ref())
        throw VqAllocationException(0, static_cast<size_t>(count) * sizeof(KitTab));
    tabBlock.Fill(tabs, static_cast<size_t>(count) * sizeof(KitTab));
    KitRef maskRef = 0;
    std::unique_ptr<KitBlock> maskBlock;
    if (masks) {
        maskBlock = std::make_unique<KitBlock>(int32_t{sizeof(int32_t)}, count, 0);
        if (!maskBlock->Ref())
            throw VqAllocationException(0, static_cast<size_t>(count) * sizeof(int32_t));
        maskBlock->Fill(masks, static_cast<size_t>(count) * sizeof(int32_t));
        maskRef = maskBlock->Ref();
    }
    TextRedrawJanitor janitor(*this, 1);
    if (!pgSetTabList(user.KitObject(), nullptr, tabBlock.Ref(), maskRef, janitor.DrawMode()))
        PgRtfRaiseKitFailure(user.KitObject());
}

int32_t VqKitText::GetTabList(KitTab* tabs, int32_t* masks) {
    RtfUser user(*this, 1);
    KitBlock tabBlock(sizeof(KitTab), 0, 2);
    KitBlock maskBlock(sizeof(int32_t), 0, 2);
    if (!tabBlock.Ref() || !maskBlock.Ref())
        throw VqAllocationException();
    ClearKitError(user.KitObject());
    pgGetTabList(user.KitObject(), nullptr, tabBlock.Ref(), maskBlock.Ref(), 0);
    if (KitFailed(user.KitObject()))
        PgRtfRaiseKitFailure(user.KitObject());
    const int32_t count = tabBlock.Count();
    if (count > 0) {
        if (tabs)
            tabBlock.Read(tabs, static_cast<size_t>(count) * sizeof(KitTab));
        if (masks)
            maskBlock.Read(masks, static_cast<size_t>(count) * sizeof(int32_t));
    }
    return count;
}

// ---- Column breaks ----

void VqKitText::InsertColumnBreak(int32_t, int32_t redraw) {
    char character = 0;
    int16_t drawMode = 0;
    {
        RtfUser user(*this, 1);
        KitGlobals* globals = GetEngineServices().GetKitGlobals();
        if (!globals)
            throw VqNullObject();
        character = static_cast<char>(globals->columnBreakChar);
        drawMode = redraw ? user->editDrawMode : 0;
    }
    if (VqDocument* document = GetDocument(0)) {
        const TextInsertion insertion{1, -1, 2, 0, drawMode, &character};
        VqKitTextRef alive(this);
        document->ExecuteCommand(
            GetTextCommands().NewTextInsertionCommand(this, insertion, kColumnBreakUndoName));
        if (!alive.Get())
            return;
    }
    AutoGrow(1, 1, 1);
}

// ---- Reading the settings ----

void VqKitText::GetTextInfo(TextDefaultsRecord& out, int32_t useSelection) {
    GetDefaultTextInfo(out);
    RtfUser user(*this, 0);
    const KitRef object = user.KitObject();
    if (!object)
        return;
    std::unique_ptr<SelectionKeeper> keeper;
    if (!useSelection) {
        keeper = std::make_unique<SelectionKeeper>(object);
        pgSetSelection(object, 0, std::min(pgTextSize(object), kSettingsSample), 0, 0);
    }
    using F = TextDefaultsRecord;
    out.sameFlags = 0;
    out.filledFlags = 0;
    auto mark = [&out](uint32_t filled, uint32_t sameBit, bool same) {
        out.filledFlags |= filled;
        if (same)
            out.sameFlags |= sameBit;
    };

    // The style word's own same-word says what is uniform; bit 0x0001 stays clear.
    out.styleWord = GetTextStyles(&out.styleSame);
    mark(F::kStyles, 0, false);
    std::memset(out.faceName, 0, sizeof out.faceName);
    mark(F::kFace, F::kFace, GetTextFace(out.faceName, F::kFaceSize) != 0);
    int16_t points = 0;
    int32_t same = 0;
    GetTypeSize(&points, &same);
    out.typeSize = static_cast<uint16_t>(points);
    mark(F::kTypeSize, F::kTypeSize, same != 0);
    GetJustification(&out.justification, &same);
    mark(F::kJustification, F::kJustification, same != 0);
    GetLineSpacing(&out.lineSpacing, &same);
    mark(F::kLineSpacing, F::kLineSpacing, same != 0);
    // Leading shares the spacing's filled bit and has a same bit of its own; both are set
    // so that a merge sees the leading as filled too.
    GetLeading(&out.leading, &same);
    mark(F::kLineSpacing | F::kLeading, F::kLeading, same != 0);

    KitStyle style{};
    KitStyle styleMask{};
    pgGetStyleInfo(object, nullptr, &style, &styleMask, 0);
    out.styleValueA = static_cast<uint32_t>(style.valueA);
    out.styleValueB = static_cast<uint32_t>(style.valueB);
    mark(F::kStyleValueA | F::kStyleValueB, F::kStyleValueA | F::kStyleValueB, true);
    int32_t count = 1;
    int32_t gap = 0;
    GetColumns(count, gap);
    out.columnCount = count;
    out.columnGap = gap;
    mark(F::kColumnCount | F::kColumnGap, F::kColumnCount | F::kColumnGap, true);
    out.textColor = pgColorToOS(&style.foreColor);
    mark(F::kTextColor, F::kTextColor, SameColor(styleMask.foreColor));
    out.backColor = pgColorToOS(&style.backColor);
    mark(F::kBackColor, F::kBackColor, SameColor(styleMask.backColor));
    GetColumnStyle(out.columnStyle);
    mark(F::kColumnStyle, F::kColumnStyle, true);
}

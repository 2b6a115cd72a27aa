/*
 * Runs a text item on a kit object, while many display and formatting calls are only logged.
 * KitScope starts the kit and publishes its globals, and it must exist before a FakeKitText is
 * constructed. BuildObject moves the characters from kept_ into a kit object referenced by the
 * text record; DisposeTextObject moves them back, and Text() reads whichever holds them. Going the
 * other way, the kit calls the hooks, which find the text and its document through a back pointer
 * and forward exclusion events.
 */
#include "fake_kit_text.h"

#include "fake_item_commands.h"
#include "fo_document.h"
#include "vq_archive.h"
#include "vq_class_info.h"
#include "vq_command.h"
#include "vq_exception.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {
// Both point into the active KitScope and are null outside one. gGlobals also serves as the test
// for whether kit calls are possible.
KitMemGlobals* gMem = nullptr;
KitGlobals* gGlobals = nullptr;
// Limit of 1048576 bytes for a text length read from an archive.
constexpr uint32_t kMaxStoredText = 1u << 20;

// The kit answers a failing call with 0 and says why in its globals; both are cleared before a
// call whose failure is checked.
void ClearKitError() {
    if (gMem)
        gMem->lastError = KIT_ERR_NONE;
    if (gGlobals)
        gGlobals->lastError = KIT_ERR_NONE;
}

// The error may stand in either block, so both are checked; outside a KitScope the answer is
// false.
bool KitOutOfMemory() {
    return (gMem && gMem->lastError == KIT_ERR_MEMORY) ||
           (gGlobals && gGlobals->lastError == KIT_ERR_MEMORY);
}

// A kit call failed: memory running out is the engine's no-memory error, as a text item reports
// it (a read must fail, not lose the text); any other failure leaves no usable kit object.
[[noreturn]] void RaiseKitFailure(bool outOfMemory) {
    if (outOfMemory)
        throw VqAllocationException();
    throw VqNullObject();
}

// Answers null outside a KitScope, where the constructor would throw. The nothrow form covers only
// the allocation of the item itself; a kit failure inside the constructor still leaves as an
// exception.
VqObject* CreateFakeKitText(uint16_t* version) {
    *version = 0;
    if (!gGlobals)
        return nullptr;
    return new (std::nothrow) FakeKitText();
}
const ClassInfo gFakeKitTextClass(ClassKey(FakeKitText::kClassId), CreateFakeKitText);

// The kit puts top before left and bottom before right: engine (10, 20, 110, 70) becomes kit {20,
// 10, 70, 110}.
KitRect ToKit(const VqRect& r) {
    return KitRect{r.top, r.left, r.bottom, r.right};
}

VqRect FromKit(const KitRect& r) {
    return VqRect(r.left, r.top, r.right, r.bottom);
}

// ---- The kit's exclusion hooks, as the engine installs them ----

// The text whose kit object this is, through the back pointer the text stored in it.
VqKitText* TextOfKitObject(KitRef object) {
    auto* head = static_cast<KitObjectHead*>(UseMemory(object));
    if (!head)
        return nullptr;
    // BuildObject stored a VqKitText pointer, so the number must be cast back to exactly that
    // type. The value is copied out before UnuseMemory, after which head must not be used.
    auto* text = reinterpret_cast<VqKitText*>(head->userItem);
    UnuseMemory(object);
    return text;
}

// The result is null when the text has no document or one that isn't a foDocument; text is filled
// in either way.
foDocument* DocumentOfKitObject(KitRef object, VqKitText*& text) {
    text = TextOfKitObject(object);
    return text ? dynamic_cast<foDocument*>(text->GetDocument(0)) : nullptr;
}

// The hooks run inside kit calls: nothing may leave them but their answer.
void HookExclusionChanged(KitRef object, int32_t offset, int32_t delta) {
    try {
        VqKitText* text = nullptr;
        foDocument* document = DocumentOfKitObject(object, text);
        if (document && !document->HasFlag(foDocument::kArchivePass))
            document->ExclusionTextChanged(text, offset, delta);
    } catch (...) {
        // The kit can't pass an exception on, so the count is the trace a test can look at.
        FakeKitText::hookFailures++;
    }
}

void HookPlaceExclusion(KitRef object, KitExclusion* exclusion, void* record, intptr_t n,
                        void* pointer) {
    // Declared outside the try block so that the handler can still reset it.
    auto* adjust = static_cast<int32_t*>(pointer);
    try {
        VqKitText* text = nullptr;
        foDocument* document = DocumentOfKitObject(object, text);
        if (!document || document->HasFlag(foDocument::kHitTesting) || !exclusion || !adjust)
            return;
        const auto* line = static_cast<const KitLine*>(record);
        VqRect lineRect = line ? FromKit(line->rect) : VqRect();
        document->PlaceAttachedExclusionItem(text, exclusion, &lineRect, static_cast<int16_t>(n),
                                             adjust, line);
    } catch (...) {
        FakeKitText::hookFailures++;
        // A value half computed before the exception must not reach the kit.
        if (adjust)
            *adjust = 0;
    }
}

int32_t HookCanWrap(KitRef object, intptr_t n) {
    try {
        VqKitText* text = nullptr;
        foDocument* document = DocumentOfKitObject(object, text);
        if (document)
            return document->CanWrapAroundExclusion(text, static_cast<int16_t>(n));
    } catch (...) {
        FakeKitText::hookFailures++;
    }
    // Wrapping is allowed when no foDocument is found and when the document raises.
    return 1;
}

VqKitText* NewFakeCaption() {
    return new FakeKitText();
}

// Deletes a text's selected range; undo puts the characters and the selection back.
class FakeTextDeletion : public VqCommand {
public:
    FakeTextDeletion(VqKitText* text, int16_t id) : VqCommand(id), text_(text) {}
    void Do() override {
        // Looked up again on each Do and Undo; a null reference or another kind of text raises
        // VqNullObject.
        auto* text = dynamic_cast<FakeKitText*>(text_.Get());
        if (!text)
            throw VqNullObject();
        // Range and characters have to be taken before the deletion. With "abcdef" and 2 to 4
        // selected, removed_ becomes "cd"; Undo inserts it at 2 and selects 2 to 4 again.
        text->GetSelection(start_, end_);
        removed_ = text->Text().substr(start_, end_ - start_);
        text->DeleteSelection();
    }
    void Undo() override {
        auto* text = dynamic_cast<FakeKitText*>(text_.Get());
        if (!text)
            throw VqNullObject();
        // start_ is a plain offset, so the text must be as Do left it for the characters to land
        // in their old place.
        text->InsertAt(start_, removed_);
        text->SetSelection(start_, end_);
    }

private:
    VqKitTextRef text_;
    int32_t start_ = 0;
    int32_t end_ = 0;
    std::string removed_;
};
} // namespace

FakeKitText::KitScope::KitScope() {
    // The kit is initialized on top of the memory globals, so memory starts first and is shut down
    // last.
    pgMemStartup(&mem, 0);
    pgInit(&globals, &mem);
    // Filled before any pgNew copies them.
    globals.hooks.exclusionChanged = HookExclusionChanged;
    globals.hooks.placeExclusion = HookPlaceExclusion;
    globals.hooks.canWrap = HookCanWrap;
    hookFailures = 0;
    gMem = &mem;
    gGlobals = &globals;
    VqKitText::SetCaptionTextCreator(NewFakeCaption);
    FakeItemCommands::textDeletionMaker = [](VqKitText* text, int16_t id) -> VqCommand* {
        return new FakeTextDeletion(text, id);
    };
}

FakeKitText::KitScope::~KitScope() {
    FakeItemCommands::textDeletionMaker = nullptr;
    VqKitText::SetCaptionTextCreator(nullptr);
    // Cleared before the shutdown, so a FakeKitText destroyed after the scope skips its own kit
    // calls.
    gMem = nullptr;
    gGlobals = nullptr;
    pgShutdown(&globals);
    pgMemShutdown(&mem);
}

// A column count below 1 is raised to 1, which keeps the later divisions by columns_ defined.
FakeKitText::FakeKitText(const std::string& text, int32_t columns)
    : columns_(std::max(columns, 1)), kept_(text) {
    if (!gGlobals)
        throw VqNullObject();
    BuildObject();
    // Counted last: a constructor that throws gets no destructor call, so counting earlier would
    // leave liveCount too high.
    ++liveCount;
}

// The copy gets a kit object of its own, filled through kept_ with the other text's bytes. Its
// selection starts at 0, whatever the source had selected.
FakeKitText::FakeKitText(const FakeKitText& other)
    : VqKitText(other), columns_(other.columns_), kept_(other.Text()) {
    if (!gGlobals)
        throw VqNullObject();
    BuildObject();
    ++liveCount;
}

FakeKitText::~FakeKitText() {
    --liveCount;
    if (gGlobals) {
        // The object goes before the record, because KitObject() finds it through the record.
        if (KitRef object = KitObject())
            pgDispose(object);
        if (textRecord)
            DisposeMemory(textRecord);
    }
    // Cleared in every case, so code running in the base destructor finds no record.
    textRecord = 0;
}

const ClassInfo& FakeKitText::GetClassInfo() const {
    return gFakeKitTextClass;
}

// Answers 0 with no record, with no running kit, or after DisposeTextObject has cleared the
// record's object. Text() and IsEmpty() then turn to kept_.
KitRef FakeKitText::KitObject() const {
    if (!textRecord || !gGlobals)
        return 0;
    RtfUser user(*this, 0);
    return user.KitObject();
}

// Uses window coordinates while there is a paint window and document coordinates otherwise. The
// kit's area can therefore become outdated without a move of the item, until SyncAreaBounds runs
// again.
VqRect FakeKitText::AreaRect() const {
    VqRect bounds;
    GetBounds(bounds);
    if (VqWindow* window = const_cast<FakeKitText*>(this)->GetPaintWindow(0))
        return RectToWindow(bounds, *window);
    return RectToDocument(bounds);
}

void FakeKitText::BuildObject() {
    ClearKitError();
    // A record left by DisposeTextObject is reused, and a failure then must not free it.
    const bool madeRecord = !textRecord;
    if (madeRecord) {
        textRecord = pgAllocateNewRef(gMem, sizeof(VqKitTextRecord), 1, 0, 1);
        if (!textRecord)
            RaiseKitFailure(KitOutOfMemory());
    }
    // Fails with the kit's reason, leaving the text as it was before the call.
    auto fail = [&](KitRef object) {
        // Read before the cleanup, whose kit calls could change the recorded error.
        const bool outOfMemory = KitOutOfMemory();
        if (object)
            pgDispose(object);
        if (madeRecord) {
            DisposeMemory(textRecord);
            textRecord = 0;
        }
        RaiseKitFailure(outOfMemory);
    };
    const KitRect area = ToKit(AreaRect());
    KitRef shape = pgRectToShape(gMem, &area);
    if (!shape && KitOutOfMemory())
        fail(0);
    KitRef object = pgNew(gGlobals, 0, shape, shape, 0, 0);
    pgDisposeShape(shape);
    if (!object)
        fail(0);
    // The back pointer goes in before the text, since a hook called during pgInsert can find the
    // text only through it.
    if (auto* head = static_cast<KitObjectHead*>(UseMemory(object))) {
        // The cast to VqKitText comes first because the hooks read the number back as that type.
        head->userItem = reinterpret_cast<intptr_t>(static_cast<VqKitText*>(this));
        UnuseMemory(object);
    }
    // Empty text skips the insertion, so a zero answer here counts as a failure.
    if (!kept_.empty() &&
        !pgInsert(object, kept_.data(), static_cast<int32_t>(kept_.size()), 0, 2, 0, 0))
        fail(object);
    pgSetSelection(object, 0, 0, 0, 0);
    // Emptied only once the kit has the characters, so a failed build can be tried again with the
    // same text.
    kept_.clear();
    RtfUser user(*this);
    user->kitObject = object;
    user->editDrawMode = 1;
    user->displayDrawMode = 1;
    user->columnCount = static_cast<int16_t>(columns_);
    user->columnGap = 4;
    // Has to follow the kitObject assignment, as SyncAreaBounds looks the object up through the
    // record.
    SyncAreaBounds();
}

std::string FakeKitText::Text() const {
    KitRef object = KitObject();
    if (!object)
        return kept_;
    const int32_t size = pgTextSize(object);
    std::string out;
    if (size <= 0)
        return out;
    select_pair all{0, size};
    KitRef copy = pgCopyText(object, &all, 0);
    if (!copy)
        return out;
    const auto* bytes = static_cast<const char*>(UseMemory(copy));
    if (bytes)
        out.assign(bytes, static_cast<size_t>(std::max(GetMemorySize(copy), 0)));
    UnuseMemory(copy);
    DisposeMemory(copy);
    // Cuts off surplus bytes when the copied block is larger than the text: 6 bytes for a text
    // size of 5 leave 5. The minimum keeps a shorter block from being padded.
    out.resize(std::min<size_t>(out.size(), static_cast<size_t>(size)));
    return out;
}

void FakeKitText::GetSelection(int32_t& start, int32_t& end) const {
    start = end = 0;
    if (KitRef object = KitObject())
        pgGetSelection(object, &start, &end);
}

void FakeKitText::SetSelection(int32_t start, int32_t end) {
    if (KitRef object = KitObject())
        pgSetSelection(object, start, end, 0, 0);
}

// Works on the kit object only; without one kept_ stays as it is.
void FakeKitText::InsertAt(int32_t offset, const std::string& bytes) {
    if (KitRef object = KitObject())
        pgInsert(object, bytes.data(), static_cast<int32_t>(bytes.size()), offset, 2, 0, 0);
}

// Searching from position 0 backwards can match only at the start. The prefix "draw" therefore
// also finds "draw reversed".
bool FakeKitText::Logged(const std::string& prefix) const {
    return std::any_of(log.begin(), log.end(),
                       [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
}

// ---- Archive ----

void FakeKitText::SerializeBody(VqArchive& archive, uint32_t version) {
    // The layout is the base data, the column count, the byte count and the raw bytes; reading
    // must keep this order.
    VqKitText::SerializeBody(archive, version);
    if (!archive.IsLoading()) {
        const std::string text = Text();
        archive.WriteVarInt(columns_, 0);
        archive.WriteVarInt(static_cast<int32_t>(text.size()), 0);
        archive.Write(text.data(), static_cast<uint32_t>(text.size()));
        return;
    }
    const int32_t columns = archive.ReadVarInt(0);
    // A negative count turns into a huge unsigned one, -1 into 4294967295, so the upper limit
    // below rejects it too. The checks come before the buffer is allocated.
    const auto length = static_cast<uint32_t>(archive.ReadVarInt(0));
    if (columns < 1 || columns > 16 || length > kMaxStoredText)
        throw VqCorruptArchive();
    std::string text(length, '\0');
    archive.Read(text.data(), length);
    columns_ = columns;
    if (KitRef object = KitObject()) {
        select_pair all{0, pgTextSize(object)};
        pgDelete(object, &all, 0);
        // An error left by the deletion would otherwise be taken for the insertion's.
        ClearKitError();
        if (!text.empty() &&
            !pgInsert(object, text.data(), static_cast<int32_t>(text.size()), 0, 2, 0, 0))
            RaiseKitFailure(KitOutOfMemory());
        // The column count may have changed with the read, so the page area is laid out again.
        SyncAreaBounds();
    } else {
        kept_ = text;
    }
}

// ---- Item ----

void FakeKitText::MoveAndResize(const VqPoint* location, const VqPoint* size, int invalidate,
                                int updateRule) {
    // Calls VqItem's version directly, so nothing VqKitText might add is run. The kit keeps its
    // own copy of the area and must be told of the new bounds.
    VqItem::MoveAndResize(location, size, invalidate, updateRule);
    SyncAreaBounds();
}

void FakeKitText::OnAttachedToParent() {
    VqItem::OnAttachedToParent();
    // BuildObject overwrites the record's object without disposing of the old one, so it may run
    // only when there is none.
    if (!IsAttached())
        BuildObject();
}

void FakeKitText::Draw(VqWindow&) {
    log.push_back("draw");
}

void FakeKitText::DrawReversed(VqWindow&, VqItemUpdateInfo*) {
    log.push_back("draw reversed");
}

void FakeKitText::AdjustChildLayoutRect(VqRect& rect, VqItem*, int32_t) {
    log.push_back("adjust");
    if (columns_ < 2)
        return;
    // Leaves the child the first column's share: a width of 400 in 3 columns becomes 133, with the
    // left edge unchanged.
    const int32_t width = rect.Width() / columns_;
    rect.right = rect.left + width;
}

// ---- Kit operations ----

int32_t FakeKitText::CharOffsetAtPoint(const VqPoint& point) {
    KitRef object = KitObject();
    if (!object)
        return 0;
    // KitPoint takes the vertical coordinate first.
    const KitPoint p{point.y, point.x};
    const int32_t offset = pgPtToChar(object, &p, 0);
    return std::clamp(offset, 0, pgTextSize(object));
}

// With 10 characters, (12, -3) is clamped to (10, 0) and swapped to (0, 10). Without a kit object
// both ends become 0.
void FakeKitText::ClampRange(int32_t& start, int32_t& end) {
    KitRef object = KitObject();
    const int32_t size = object ? pgTextSize(object) : 0;
    start = std::clamp(start, 0, size);
    end = std::clamp(end, 0, size);
    if (end < start)
        std::swap(start, end);
}

void FakeKitText::InvalidateRange(int32_t start, int32_t end) {
    log.push_back("invalidate " + std::to_string(start) + " " + std::to_string(end));
    // A negative end stands for the end of the text; the log keeps the number as passed.
    if (KitRef object = KitObject())
        pgInvalSelect(object, start, end < 0 ? pgTextSize(object) : end);
}

void FakeKitText::ClearText(int32_t) {
    log.push_back("clear");
    if (KitRef object = KitObject()) {
        select_pair all{0, pgTextSize(object)};
        pgDelete(object, &all, 0);
    }
}

int FakeKitText::IsAttached() {
    return KitObject() != 0;
}

int FakeKitText::IsEmpty() {
    KitRef object = KitObject();
    return object ? pgTextSize(object) == 0 : kept_.empty();
}

void FakeKitText::DisposeTextObject() {
    log.push_back("dispose");
    KitRef object = KitObject();
    if (!object)
        return;
    // Text() needs the object, so the characters are saved before it is disposed of. Only the
    // bytes survive; the rebuilt object starts with its selection at 0.
    kept_ = Text();
    pgDispose(object);
    RtfUser user(*this);
    user->kitObject = 0;
}

void FakeKitText::RebuildTextObject() {
    log.push_back("rebuild");
    if (!IsAttached())
        BuildObject();
}

void FakeKitText::SetAutoGrow(int32_t on) {
    autoGrow = on;
}

// Only enlarges the item, and only when growDirection is nonzero. growBusy stops a nested call,
// should SetBounds lead back here.
void FakeKitText::AutoGrow() {
    KitRef object = KitObject();
    if (!object || growBusy || growDirection == 0)
        return;
    growBusy = 1;
    try {
        int32_t total = pgTotalTextHeight(object, 1);
        // Without a usable total height, the height of the line at offset 0 is taken, and at least
        // 1.
        if (total <= 0) {
            select_pair caret{0, 0};
            KitRect line{};
            pgTextRect(object, &caret, 0, 0, &line);
            total = std::max(line.bottom - line.top, 1);
        }
        VqRect bounds;
        GetBounds(bounds);
        if (total > bounds.Height()) {
            // The direction picks the edge that stays put. With top 100, bottom 120 and a total of
            // 50, direction 1 moves the top to 70; another nonzero direction moves the bottom to
            // 150.
            if (growDirection == 1)
                bounds.top = bounds.bottom - total;
            else
                bounds.bottom = bounds.top + total;
            SetBounds(bounds, 0, 0);
        }
    } catch (...) {
        // Left set, the flag would make each later call return at once.
        growBusy = 0;
        throw;
    }
    growBusy = 0;
}

void FakeKitText::GetDefaultTextInfo(TextDefaultsRecord& out) {
    log.push_back("defaults");
    out = TextDefaultsRecord();
}

// A null text or a length below 1 leaves the text empty, with or without a kit object.
void FakeKitText::SetText(const char* text, int32_t length) {
    log.push_back("set text");
    KitRef object = KitObject();
    if (!object) {
        kept_.assign(text ? text : "", text ? static_cast<size_t>(std::max(length, 0)) : 0);
        return;
    }
    select_pair all{0, pgTextSize(object)};
    pgDelete(object, &all, 0);
    if (text && length > 0)
        pgInsert(object, text, length, 0, 2, 0, 0);
}

void FakeKitText::ApplyTextInfo(const TextDefaultsRecord&) {
    log.push_back("apply info");
}

void FakeKitText::ApplyTextInfoToAll(const TextDefaultsRecord&) {
    log.push_back("apply info to all");
}

void FakeKitText::SyncAreaBounds() {
    KitRef object = KitObject();
    if (!object)
        return;
    const VqRect area = AreaRect();
    const KitRect whole = ToKit(area);
    pgSetAreaBounds(object, &whole, &whole);
    if (columns_ > 1) {
        auto* head = static_cast<KitObjectHead*>(UseMemory(object));
        if (head) {
            // The same gap as the columnGap BuildObject writes to the record; the two have to
            // agree.
            const int32_t gap = 4;
            // Gaps lie only between columns. A width of 408 in 3 columns gives (408 - 8) / 3 =
            // 133, with columns starting 0, 137 and 274 from the left; the division's remainder
            // stays unused at the right.
            const int32_t width = (area.Width() - gap * (columns_ - 1)) / columns_;
            for (int32_t i = 0; i < columns_; ++i) {
                const int32_t left = area.left + i * (width + gap);
                const KitRect column{area.top, left, area.bottom, left + width};
                // The first column replaces the full-area rectangle set above and the others are
                // added to it. Adding the first as well would keep the full area in the shape.
                if (i == 0)
                    pgSetShapeRect(head->pageArea, &column);
                else
                    pgAddRectToShape(head->pageArea, &column);
            }
            UnuseMemory(object);
        }
        // The shape was edited directly in the object's memory, so bounds the kit derived from it
        // have to be reset.
        pgResetDocBounds(object);
    }
}

void FakeKitText::SetPageColor(uint32_t color, int32_t) {
    log.push_back("page color " + std::to_string(color));
    // Kept even without a kit object, so a test can read the color in either state.
    pageColor = color;
    if (KitRef object = KitObject()) {
        color_value value;
        pgOSToPgColor(color, &value);
        pgSetPageColor(object, &value);
    }
}

// Only logged, like the two setters after it; the kit object stays untouched.
void FakeKitText::SetInvisiblesVisibility(int32_t visible) {
    log.push_back("invisibles " + std::to_string(visible));
}

void FakeKitText::SetTextKitFlag40(int32_t on) {
    log.push_back("flag40 " + std::to_string(on));
}

void FakeKitText::SetScalingFactor(int32_t numerator, int32_t denominator) {
    log.push_back("scaling " + std::to_string(numerator) + "/" + std::to_string(denominator));
}

void FakeKitText::SelectAll(int32_t) {
    if (KitRef object = KitObject())
        pgSetSelection(object, 0, pgTextSize(object), 0, 0);
}

void FakeKitText::DeleteSelection() {
    log.push_back("delete selection");
    // The null range makes the kit delete its current selection.
    if (KitRef object = KitObject())
        pgDelete(object, nullptr, 0);
}

void FakeKitText::GetParagraphRange(int32_t& start, int32_t& end) {
    KitRef object = KitObject();
    if (!object)
        return;
    // The range goes in as given and comes back as paragraph boundaries. Without a kit object
    // start and end keep their values.
    select_pair range{start, end};
    pgParBoundaryProc(object, &range);
    start = range.begin;
    end = range.end;
}

// The rectangle is in the coordinates of AreaRect, so it refers to the window or the document
// depending on the paint window.
VqRect FakeKitText::GetTextRect(int32_t start, int32_t end) {
    KitRef object = KitObject();
    if (!object)
        return VqRect();
    select_pair range{start, end};
    KitRect rect{};
    pgTextRect(object, &range, 0, 0, &rect);
    return FromKit(rect);
}

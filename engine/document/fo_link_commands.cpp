#include "fo_link_commands.h"

#include "fo_command_support.h"
#include "fo_document.h"
#include "text_redraw_janitor.h"
#include "vq_exception.h"
#include "vq_hyper_link.h"
#include "vq_kit_text.h"
#include "vq_text_hyper_link.h"

#include <memory>

namespace {
bool IsLinkKind(int32_t kind) {
    return kind >= 0 && kind <= 3;
}

// The document's link defaults by kind: 4 and 5 the link colour, 6 and 7 the visited colour,
// 8 and 9 the link style.
int HasDocumentValue(foDocument& document, int32_t kind) {
    if (kind <= 5)
        return document.HasHyperlinkColor();
    if (kind <= 7)
        return document.HasVisitedHyperlinkColor();
    return document.HasHyperlinkStyle();
}

uint32_t GetDocumentValue(foDocument& document, int32_t kind) {
    if (kind <= 5)
        return document.GetHyperlinkColor();
    if (kind <= 7)
        return document.GetVisitedHyperlinkColor();
    return document.GetHyperlinkStyle();
}

void SetDocumentValue(foDocument& document, int32_t kind, uint32_t value) {
    if (kind <= 5)
        document.SetHyperlinkColor(&value);
    else if (kind <= 7)
        document.SetVisitedHyperlinkColor(&value);
    else
        document.SetHyperlinkStyle(static_cast<int32_t>(value));
}

void RemoveDocumentValue(foDocument& document, int32_t kind) {
    if (kind <= 5)
        document.RemoveHyperlinkColor();
    else if (kind <= 7)
        document.RemoveVisitedHyperlinkColor();
    else
        document.RemoveHyperlinkStyle();
}
// Replaces record with a new kit record of the text's runs (kit verb 6), so that undo can give
// the characters the marks and looks they have now.
void TakeRunsRecord(const VqKitText& text, KitRef& record) {
    const KitTextLock lock(text);
    if (record) {
        pgDisposeUndo(record);
        record = 0;
    }
    record = pgPrepareUndo(lock.Object(), KIT_UNDO_FORMAT, nullptr);
    if (!record)
        throw VqAllocationException();
}

// Gives the text the runs record holds (text may be gone: nothing) and drops the record.
void RestoreRuns(VqKitText* text, KitRef& record) {
    if (!text || !record || !text->GetKitObject())
        return;
    const KitTextLock lock(*text);
    const TextRedrawJanitor redraw(*text, 1);
    pgUndo(lock.Object(), record, 0, redraw.DrawMode());
    pgDisposeUndo(record);
    record = 0;
}

} // namespace

// ---- PgCmdHyperlinkStyle ----

PgCmdHyperlinkStyle::PgCmdHyperlinkStyle(VqHyperLink* link, int32_t kind, uint32_t color,
                                         int16_t undoNameId)
    : VqCommand(undoNameId), link_(link), kind_(kind >= 0 && kind <= 9 ? kind : kUnknownKind),
      newValue_(color) {
    TakeOldValue();
}

PgCmdHyperlinkStyle::PgCmdHyperlinkStyle(foDocument* document, int32_t kind, uint32_t value,
                                         int16_t undoNameId)
    : VqCommand(undoNameId), document_(document),
      kind_(kind >= 0 && kind <= 9 ? kind : kUnknownKind), newValue_(value) {
    TakeOldValue();
}

void PgCmdHyperlinkStyle::TakeOldValue() {
    if (kind_ == kUnknownKind)
        return;
    if (IsLinkKind(kind_)) {
        VqHyperLink& link = Link();
        const bool visited = kind_ == 1 || kind_ == 3;
        hadOld_ = visited ? link.HasOwnVisitedColor() : link.HasOwnColor();
        if (hadOld_)
            oldValue_ = visited ? link.GetVisitedColor() : link.GetColor();
        return;
    }
    foDocument& document = Document();
    hadOld_ = HasDocumentValue(document, kind_) ? 1 : 0;
    if (hadOld_)
        oldValue_ = GetDocumentValue(document, kind_);
}

VqHyperLink& PgCmdHyperlinkStyle::Link() const {
    auto* link = dynamic_cast<VqHyperLink*>(link_.Get());
    if (!link)
        throw VqNullObject();
    return *link;
}

foDocument& PgCmdHyperlinkStyle::Document() const {
    auto* document = dynamic_cast<foDocument*>(document_.Get());
    if (!document)
        throw VqNullObject();
    return *document;
}

bool PgCmdHyperlinkStyle::CanRedo() {
    if (kind_ == kUnknownKind)
        return true; // Do raises the kind's own failure
    return IsLinkKind(kind_) ? dynamic_cast<VqHyperLink*>(link_.Get()) != nullptr
                             : dynamic_cast<foDocument*>(document_.Get()) != nullptr;
}

bool PgCmdHyperlinkStyle::CanUndo() {
    return CanRedo();
}

void PgCmdHyperlinkStyle::Do() {
    VqCommand::Do();
    switch (kind_) {
    case 0:
        Link().SetOwnColor(newValue_);
        break;
    case 1:
        Link().SetOwnVisitedColor(newValue_);
        break;
    case 2:
        Link().ClearOwnColor();
        break;
    case 3:
        Link().ClearOwnVisitedColor();
        break;
    case 4:
    case 6:
    case 8:
        SetDocumentValue(Document(), kind_, newValue_);
        break;
    case 5:
    case 7:
    case 9:
        RemoveDocumentValue(Document(), kind_);
        break;
    default:
        throw PgCmdException(6);
    }
}

void PgCmdHyperlinkStyle::Undo() {
    VqCommand::Undo();
    if (kind_ == kUnknownKind)
        throw PgCmdException(6);
    if (IsLinkKind(kind_)) {
        VqHyperLink& link = Link();
        const bool visited = kind_ == 1 || kind_ == 3;
        if (hadOld_) {
            if (visited)
                link.SetOwnVisitedColor(oldValue_);
            else
                link.SetOwnColor(oldValue_);
        } else if (kind_ <= 1) {
            // Only a set leaves a value behind to clear.
            if (visited)
                link.ClearOwnVisitedColor();
            else
                link.ClearOwnColor();
        }
        return;
    }
    foDocument& document = Document();
    if (hadOld_)
        SetDocumentValue(document, kind_, oldValue_);
    else if (kind_ == 4 || kind_ == 6 || kind_ == 8)
        RemoveDocumentValue(document, kind_);
}

uint32_t PgCmdHyperlinkStyle::GetSize() {
    return 72;
}

// ---- CreateAndInsertHyperlink ----

CreateAndInsertHyperlink::CreateAndInsertHyperlink(VqItem* item, const HyperlinkInfo& target)
    : VqSingleItemCommand(item, -1) {
    target_ = target;
}

CreateAndInsertHyperlink::CreateAndInsertHyperlink(VqItem* item, const HyperlinkInfoHolder& target)
    : VqSingleItemCommand(item, -1), target_(target) {}

CreateAndInsertHyperlink::~CreateAndInsertHyperlink() {
    DropLink();
}

VqHyperLink* CreateAndInsertHyperlink::GetLink() const {
    return dynamic_cast<VqHyperLink*>(link_.Get());
}

void CreateAndInsertHyperlink::AdoptNewLink(std::unique_ptr<VqHyperLink> link) {
    try {
        link_.Set(link.get());
    } catch (...) {
        // The reference may already name the link, which goes with the caller's pointer.
        link_.Set(nullptr);
        throw;
    }
    owns_ = 1;
    link.release();
}

void CreateAndInsertHyperlink::DropLink() {
    if (owns_)
        delete link_.Get();
    owns_ = 0;
    link_.Set(nullptr);
}

bool CreateAndInsertHyperlink::CanRedo() {
    return VqSingleItemCommand::CanRedo() && (!link_.IsSet() || GetLink());
}

bool CreateAndInsertHyperlink::CanUndo() {
    return VqSingleItemCommand::CanUndo() && (!link_.IsSet() || GetLink());
}

uint32_t CreateAndInsertHyperlink::GetSize() {
    return 44 + (owns_ && link_.IsSet() ? target_.Length1() + target_.Length2() : 0);
}

// ---- CreateAndInsertTextHyperlink ----

CreateAndInsertTextHyperlink::CreateAndInsertTextHyperlink(VqKitText* text,
                                                           const HyperlinkInfo& target)
    : CreateAndInsertHyperlink(text, target) {}

CreateAndInsertTextHyperlink::CreateAndInsertTextHyperlink(VqKitText* text,
                                                           const HyperlinkInfoHolder& target)
    : CreateAndInsertHyperlink(text, target) {}

CreateAndInsertTextHyperlink::~CreateAndInsertTextHyperlink() {
    if (record_)
        pgDisposeUndo(record_);
}

void CreateAndInsertTextHyperlink::SetRange(int32_t start, int32_t end) {
    rangeGiven_ = 1;
    rangeStart_ = start;
    rangeEnd_ = end;
}

void CreateAndInsertTextHyperlink::Do() {
    auto* text = dynamic_cast<VqKitText*>(GetItem(true));
    if (!text)
        throw VqException();
    VqCommand::Do();
    if (!link_.IsSet()) {
        int32_t start = rangeStart_;
        int32_t end = rangeEnd_;
        if (!rangeGiven_ && !GetTextHyperlinkRange(*text, start, end))
            return;
        auto link = std::make_unique<VqTextHyperLink>(text);
        link->SetInfo(target_);
        link->SetRange(start, end);
        AdoptNewLink(std::move(link));
    }
    auto* link = dynamic_cast<VqTextHyperLink*>(link_.Get());
    if (!link)
        throw VqNullObject();
    if (!owns_)
        return; // already in the text
    TakeRunsRecord(*text, record_);
    // The link stays the command's when the text refuses it. The text reports its settings to
    // the host, which may delete the text meanwhile: nothing of it is touched after.
    text->AddHyperlink(link);
    owns_ = 0;
}

void CreateAndInsertTextHyperlink::Undo() {
    if (!link_.IsSet() || owns_)
        return;
    auto* text = dynamic_cast<VqKitText*>(GetItem(true));
    auto* link = dynamic_cast<VqTextHyperLink*>(link_.Get());
    if (!text || !link)
        throw VqNullObject();
    VqCommand::Undo();
    text->RemoveHyperlink(link);
    owns_ = 1;
    // The report of the removal may have let the host delete the text.
    RestoreRuns(dynamic_cast<VqKitText*>(GetItem(false)), record_);
}

// ---- RemoveTextHyperlink ----

RemoveTextHyperlink::RemoveTextHyperlink(VqTextHyperLink* link) : VqSingleItemCommand(link, -1) {}

RemoveTextHyperlink::~RemoveTextHyperlink() {
    if (record_)
        pgDisposeUndo(record_);
    if (owns_)
        delete GetItem(false);
}

VqTextHyperLink& RemoveTextHyperlink::Link() const {
    auto* link = dynamic_cast<VqTextHyperLink*>(GetItem(true));
    if (!link)
        throw VqException();
    return *link;
}

bool RemoveTextHyperlink::CanRedo() {
    auto* link = dynamic_cast<VqTextHyperLink*>(GetItem(false));
    return link && link->GetText();
}

bool RemoveTextHyperlink::CanUndo() {
    return CanRedo();
}

void RemoveTextHyperlink::Do() {
    VqTextHyperLink& link = Link();
    VqKitText* text = link.GetText();
    if (!text)
        throw VqNullObject();
    if (owns_)
        return;
    VqCommand::Do();
    TakeRunsRecord(*text, record_);
    position_ = text->RemoveHyperlink(&link);
    owns_ = 1;
}

void RemoveTextHyperlink::Undo() {
    VqTextHyperLink& link = Link();
    VqKitText* text = link.GetText();
    if (!text)
        throw VqNullObject();
    if (!owns_)
        return;
    VqCommand::Undo();
    // The link stays the command's when the text refuses it. It goes back where it stood, so
    // that the links keep their order (and a saved document its bytes).
    text->AddHyperlink(&link, position_);
    owns_ = 0;
    // Attaching put the look on the link's first stretch of characters only; the runs as they
    // were give every character its mark and look back, also where the link had been split
    // or partly restyled. The report of the adding may have let the host delete the text.
    auto* alive = dynamic_cast<VqTextHyperLink*>(GetItem(false));
    RestoreRuns(alive ? alive->GetText() : nullptr, record_);
}

uint32_t RemoveTextHyperlink::GetSize() {
    auto* link = dynamic_cast<VqTextHyperLink*>(GetItem(false));
    return 36 + (owns_ && link ? link->Info().Length1() + link->Info().Length2() : 0);
}

// ---- GetTextHyperlinkRange ----

bool GetTextHyperlinkRange(VqKitText& text, int32_t& start, int32_t& end) {
    start = end = 0;
    if (!text.GetKitObject())
        return false;
    text.GetSelection(start, end);
    bool usable = start < end;
    if (usable) {
        const KitGlobals* globals = text.KitCodes();
        const uint8_t mark = static_cast<uint8_t>(globals ? globals->parChar : 13);
        char last = 0;
        if (text.GetText(1, &last, end - 1) == 1 && static_cast<uint8_t>(last) == mark) {
            --end;
            usable = start < end;
        }
    }
    if (usable) {
        VqTList<VqTextHyperLink> found(10);
        text.FindHyperlinksInRange(found, start, end);
        VqTListIterator<VqTextHyperLink> it(&found);
        for (VqTextHyperLink* link = it.First(); usable && link; link = it.Next()) {
            int32_t a = 0;
            int32_t b = 0;
            link->GetRange(a, b);
            if (a != end && b != start)
                usable = false;
        }
        found.RemoveAll();
    }
    if (!usable)
        start = end = 0;
    return usable;
}

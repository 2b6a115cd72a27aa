// The hyperlink commands: colours and style of links and of the document's link defaults
// (PgCmdHyperlinkStyle), making a link over a range of text (CreateAndInsertTextHyperlink on
// the shared base CreateAndInsertHyperlink) and taking a text link away (RemoveTextHyperlink).
//
// Every command holds its link, text or document through a reference. Once what a command
// needs is gone, CanUndo and CanRedo answer false and the command touches nothing; Do or Undo
// called anyway raise VqNullObject. A command that holds a link out of the tree owns it and
// deletes it with itself. Threads: the user-interface thread.
#pragma once

#include "hyperlink_info.h"
#include "hyperlink_info_holder.h"
#include "pgkit.h"
#include "vq_item_command_bases.h"
#include "vq_kit_text.h"

#include <cstdint>
#include <memory>

class foDocument;
class VqHyperLink;
class VqKitText;
class VqTextHyperLink;

// Sets or clears one value of a link (kinds 0 to 3: own colour, own visited colour, dropping
// either) or of the document's link defaults (4 to 9: link colour, visited colour, link style,
// each set and removed). The old value is taken at construction; Undo puts it back, or removes
// the value when there was none. A kind outside 0 to 9 is kept as 10, whose Do and Undo raise
// PgCmdException 6.
class PgCmdHyperlinkStyle : public VqCommand {
public:
    static constexpr int32_t kUnknownKind = 10;

    // Kinds 0 to 3.
    PgCmdHyperlinkStyle(VqHyperLink* link, int32_t kind, uint32_t color, int16_t undoNameId);
    // Kinds 4 to 9: value is the colour for 4 to 7 and the style for 8 and 9.
    PgCmdHyperlinkStyle(foDocument* document, int32_t kind, uint32_t value, int16_t undoNameId);
    void Do() override;
    void Undo() override;
    // True while the link (kinds 0 to 3) or the document (4 to 9) is there.
    bool CanRedo() override;
    bool CanUndo() override;
    // 72.
    uint32_t GetSize() override;

    int32_t GetKind() const { return kind_; }
    int32_t HadOldValue() const { return hadOld_; }

private:
    VqHyperLink& Link() const;
    foDocument& Document() const;
    void TakeOldValue();

    VqItem::VqItemRef link_;
    VqItem::VqItemRef document_;
    int32_t kind_;
    int32_t hadOld_ = 0;
    uint32_t newValue_;
    uint32_t oldValue_ = 0;
};

// The base of the link-making commands: the item that receives the link, a copy of the target
// and the link the first Do made (owned while it is out of the tree). Undo name -1.
class CreateAndInsertHyperlink : public VqSingleItemCommand {
public:
    CreateAndInsertHyperlink(VqItem* item, const HyperlinkInfo& target);
    CreateAndInsertHyperlink(VqItem* item, const HyperlinkInfoHolder& target);
    // Deletes the link while it owns it.
    ~CreateAndInsertHyperlink() override;
    // The item's answer, and the link is there once it was made.
    bool CanRedo() override;
    bool CanUndo() override;
    // 44, and the target's two blocks while the command owns the link.
    uint32_t GetSize() override;

    VqHyperLink* GetLink() const;
    int32_t Owns() const { return owns_; }
    const HyperlinkInfoHolder& GetTarget() const { return target_; }

protected:
    // Takes over a new link (owns 1); on failure the link is deleted with the pointer.
    void AdoptNewLink(std::unique_ptr<VqHyperLink> link);
    // Forgets the link (deleting it while owned).
    void DropLink();

    HyperlinkInfoHolder target_;
    VqItem::VqItemRef link_; // set once the first Do made the link
    int32_t owns_ = 0;
};

// A new text link over a range of the text: the range SetRange fixed, else the one
// GetTextHyperlinkRange finds at the first Do (none: the command does nothing on Do and Undo).
// Attaching the link styles its range; the kit record taken before that lets Undo give the
// characters their formatting back.
class CreateAndInsertTextHyperlink : public CreateAndInsertHyperlink {
public:
    CreateAndInsertTextHyperlink(VqKitText* text, const HyperlinkInfo& target);
    CreateAndInsertTextHyperlink(VqKitText* text, const HyperlinkInfoHolder& target);
    // Disposes a kit record still held.
    ~CreateAndInsertTextHyperlink() override;
    void Do() override;
    void Undo() override;

    // Fixes the range the first Do links.
    void SetRange(int32_t start, int32_t end);
    KitRef GetKitRecord() const { return record_; }

private:
    int32_t rangeGiven_ = 0;
    int32_t rangeStart_ = 0;
    int32_t rangeEnd_ = 0;
    KitRef record_ = 0;
};

// Takes a text link out of its text (Do) and puts it back (Undo) where it stood in the text's
// list, with the text's runs as they were before the removal (a kit record). Undo name -1.
class RemoveTextHyperlink : public VqSingleItemCommand {
public:
    explicit RemoveTextHyperlink(VqTextHyperLink* link);
    // Deletes the link while it owns it.
    ~RemoveTextHyperlink() override;
    void Do() override;
    void Undo() override;
    // The link is there and so is its text.
    bool CanRedo() override;
    bool CanUndo() override;
    // 36, and the link target's two blocks while the command owns the link.
    uint32_t GetSize() override;

    int32_t Owns() const { return owns_; }

private:
    VqTextHyperLink& Link() const;

    int32_t owns_ = 0;
    size_t position_ = VqKitText::kAppendLink; // where the link stood in its text's list
    KitRef record_ = 0;                        // the text's runs before the removal, until undone
};

// Where a new text link may go: the text's selection, less a final paragraph mark, when it is
// not empty and overlaps no link of the text (touching one at either end is fine). Answers
// whether it is usable; when not, start = end = 0.
bool GetTextHyperlinkRange(VqKitText& text, int32_t& start, int32_t& end);

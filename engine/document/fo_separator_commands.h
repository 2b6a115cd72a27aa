// foInsertSeparatorCommand: inserts a separator into the flow of a text. The first Do puts one
// paragraph mark at the selection (two when the selection is at the text's end or the next
// paragraph already carries an attached item, so the separator always gets a paragraph of its
// own) and adds a new separator anchored to the paragraph after the mark. One Undo takes back
// the separator and the marks; a redo applies the kept kit records again and re-adds the same
// separator.
//
// The command holds its text and separator through references. It does nothing for a
// container's text, nor on the first Do unless the text is the only selected item of its
// document; once the text or the separator is gone, CanUndo and CanRedo answer false.
// Threads: the user-interface thread.
#pragma once

#include "pgkit.h"
#include "vq_command.h"
#include "vq_item.h"
#include "vq_item_edit_commands.h"
#include "vq_kit_text.h"

#include <memory>

class VqSeparator;

class foInsertSeparatorCommand : public VqCommand {
public:
    static constexpr int32_t kInset = 8;
    static constexpr int32_t kHeight = 34;

    foInsertSeparatorCommand(VqKitText* text, int16_t undoNameId);
    // Disposes the kit records; the adopt command goes, and with it a separator it holds.
    ~foInsertSeparatorCommand() override;

    void Do() override;
    void Undo() override;
    bool CanRedo() override;
    bool CanUndo() override;
    // 580, and the adopt command's size once it exists.
    uint32_t GetSize() override;

    // The separator made by the first Do (null before, or once gone).
    VqSeparator* GetSeparator() const;
    int32_t GetAnchorStart() const { return anchorStart_; }
    int32_t GetAnchorEnd() const { return anchorEnd_; }
    int HasSecondMark() const { return second_ != 0; }

private:
    VqKitText& Text() const;
    void Settle(VqKitText& text);
    void InsertParagraphMarks(VqKitText& text);
    void InsertMark(VqKitText& text, KitRef& record);
    void PlaceSeparator(VqKitText& text, VqSeparator& separator);

    VqKitTextRef text_;
    VqItem::VqItemRef document_;
    VqItem::VqItemRef separator_;
    std::unique_ptr<VqAdoptItemCommand> adopt_; // holds the separator while it is out
    KitRef first_ = 0;
    KitRef second_ = 0;
    int32_t firstPending_ = 1;
    int32_t anchorStart_ = -1;
    int32_t anchorEnd_ = -1;
};

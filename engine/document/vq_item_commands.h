// VqItemCommands: the makers of the commands that items hand to their document's
// ExecuteCommand. Each maker answers a new command owned by the caller (usually passed straight
// to ExecuteCommand, which takes it over).
//
// The makers are installed process-wide (like the engine services); the engine installs the
// real ones, tests install fakes. Without makers, GetItemCommands raises VqNullObject. Whoever
// installs them keeps them alive until they are replaced or cleared. Threads: the user-interface
// thread.
#pragma once

#include "vq_point.h"
#include "vq_rect.h"

#include <cstdint>

struct ContainerStyle;
class foContainer;
class foDocument;
class VqCommand;
class VqDocument;
class VqKitText;
class VqGeometryProp;
class VqHyperLink;
class VqTextHyperLink;
class VqItem;
class VqItemList;

class VqItemCommands {
public:
    // The undo names the base item's keys use.
    static constexpr int16_t kUndoDelete = 2002;
    static constexpr int16_t kUndoMove = 2004;
    static constexpr int16_t kUndoResize = 2005;

    virtual ~VqItemCommands() = default;
    // Takes item (or, when item is null, every item of items) out of parent; undo puts them back.
    virtual VqCommand* NewOrphanItemCommand(VqItem* parent, VqItem* item, const VqItemList* items,
                                            int16_t undoNameId) = 0;
    // Moves item by offset.
    virtual VqCommand* NewItemMoveCommand(VqItem* item, const VqPoint& offset,
                                          int16_t undoNameId) = 0;
    // Sets item's bounds to rect.
    virtual VqCommand* NewSetItemBoundsCommand(VqItem* item, const VqRect& rect, int16_t undoNameId,
                                               int32_t flag) = 0;
    // Applies the block's four hints and flags to item.
    virtual VqCommand* NewSetItemGeometryCommand(VqDocument* document, VqItem* item,
                                                 const VqGeometryProp& block,
                                                 int16_t undoNameId) = 0;
    // Applies the style block to a frame (foFrameStyleChange) or a separator
    // (PgCmdSeparatorStyleChange); undo applies the style the container had.
    virtual VqCommand* NewFrameStyleChange(foContainer* frame, const ContainerStyle& style,
                                           int16_t undoNameId);
    virtual VqCommand* NewSeparatorStyleChange(foContainer* separator, const ContainerStyle& style,
                                               int16_t undoNameId);
    // Deletes the text's selected range (foTextDeletionCommand).
    virtual VqCommand* NewTextDeletionCommand(VqKitText* text, int16_t undoNameId);
    // Hyperlinks. Changes one link's own colours (PgCmdHyperlinkStyle): kind 0 sets the link
    // colour, 1 the visited colour, 2 and 3 drop them; undo restores the colour the link had.
    // Takes a text link out of its text and keeps it (RemoveTextHyperlink); undo puts it back,
    // and the command deletes a link it still holds.
    virtual VqCommand* NewHyperlinkStyleCommand(VqHyperLink* link, int32_t kind, uint32_t color,
                                                int16_t undoNameId);
    virtual VqCommand* NewRemoveTextHyperlinkCommand(VqTextHyperLink* link);

    // ---- What the document's paste, delete and import make ----
    // Deletes the listed frames of parent (PgCmdFrameDelete); undo puts them back. The command
    // keeps its own copy of the list.
    virtual VqCommand* NewFrameDeleteCommand(VqItem* parent, const VqItemList& items,
                                             int16_t undoNameId);
    // Sets the document's size (PgCmdDocStyleChange of kind 30, under the given undo name);
    // undo sets the size it had.
    virtual VqCommand* NewDocumentSizeCommand(foDocument* document, const VqPoint& size,
                                              int16_t undoNameId);
};

// Installs the process-wide makers (null: none); answers the ones installed before.
VqItemCommands* SetItemCommands(VqItemCommands* commands);
// The installed makers; VqNullObject when none are installed.
VqItemCommands& GetItemCommands();

// Test doubles of the item command makers and the trackers.
//
// FakeItemCommands installs itself as the process-wide makers for its lifetime (and puts back
// the ones it found). Every command it makes logs "<kind> <undo name>" when made, performs its
// change on Do (RemoveChild, MoveBy, SetBounds, SetGeometryHints) and reverses it on Undo.
// FakeTracker logs its class and item and answers a scripted result or raises.
#pragma once

#include "vq_command.h"
#include "vq_container_style.h"
#include "vq_geometry_prop.h"
#include "vq_item_commands.h"
#include "vq_tracker.h"

#include <functional>
#include <string>
#include <vector>

class FakeItemCommands : public VqItemCommands {
public:
    struct Made {
        Made(const char* kind, int16_t undoNameId, VqItem* item)
            : kind(kind), undoNameId(undoNameId), item(item) {}
        std::string kind; // "orphan", "move", "bounds", "geometry", "frameStyle",
                          // "separatorStyle", "textDeletion", "hyperlinkStyle",
                          // "removeTextHyperlink"
        int16_t undoNameId;
        VqItem* item;
        VqPoint offset;       // move
        VqRect rect;          // bounds
        int32_t flag = 0;     // bounds
        VqGeometryProp block; // geometry
        ContainerStyle style; // frameStyle, separatorStyle
        int32_t linkKind = 0; // hyperlinkStyle
        uint32_t color = 0;   // hyperlinkStyle
    };

    FakeItemCommands();
    FakeItemCommands(const FakeItemCommands&) = delete;
    FakeItemCommands& operator=(const FakeItemCommands&) = delete;
    ~FakeItemCommands() override;

    VqCommand* NewOrphanItemCommand(VqItem* parent, VqItem* item, const VqItemList* items,
                                    int16_t undoNameId) override;
    VqCommand* NewItemMoveCommand(VqItem* item, const VqPoint& offset, int16_t undoNameId) override;
    VqCommand* NewSetItemBoundsCommand(VqItem* item, const VqRect& rect, int16_t undoNameId,
                                       int32_t flag) override;
    VqCommand* NewSetItemGeometryCommand(VqDocument* document, VqItem* item,
                                         const VqGeometryProp& block, int16_t undoNameId) override;
    // The real style-change commands, logged.
    VqCommand* NewFrameStyleChange(foContainer* frame, const ContainerStyle& style,
                                   int16_t undoNameId) override;
    VqCommand* NewSeparatorStyleChange(foContainer* separator, const ContainerStyle& style,
                                       int16_t undoNameId) override;
    // Logged, then made by textDeletionMaker (VqNullObject without one).
    VqCommand* NewTextDeletionCommand(VqKitText* text, int16_t undoNameId) override;

    // Logged as "hyperlinkStyle" (kind, colour) and "removeTextHyperlink" (the link as item),
    // then made by the real makers.
    VqCommand* NewHyperlinkStyleCommand(VqHyperLink* link, int32_t kind, uint32_t color,
                                        int16_t undoNameId) override;
    VqCommand* NewRemoveTextHyperlinkCommand(VqTextHyperLink* link) override;

    std::vector<Made> made; // in order of making
    // The maker of text deletions; the text fakes install one.
    static inline std::function<VqCommand*(VqKitText*, int16_t)> textDeletionMaker;

private:
    VqItemCommands* previous_;
};

class FakeTracker : public VqTracker {
public:
    FakeTracker(const char* kind, VqItem* item, std::vector<std::string>* log);
    ~FakeTracker() override;
    int32_t Track(VqWindow* window, const VqPoint& point) override;

    // Scripted for the next trackers made.
    static inline int32_t result = 7;
    static inline int raise = 0;
    static inline int liveCount = 0;

private:
    std::string kind_;
    VqItem* item_;
    std::vector<std::string>* log_;
};

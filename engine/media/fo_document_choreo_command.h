// foDocumentChoreoCommand: makes a change of a document's choreography settings undoable.
//
// It holds its document through an item reference, so once the document is gone it can neither
// be undone nor redone (and touches nothing). GetSize answers 16.
// Threads: the user-interface thread.
#pragma once

#include "choreography_settings.h"
#include "vq_command.h"
#include "vq_item.h"

#include <cstdint>

class foDocument;

class foDocumentChoreoCommand : public VqCommand {
public:
    // Copies the settings; nothing changes until Do.
    foDocumentChoreoCommand(foDocument* document, const ChoreographySettings& settings,
                            int16_t undoNameId);

    // Keeps the document's settings as the old ones and stores the new ones.
    void Do() override;
    // Stores the old ones again.
    void Undo() override;
    // Whether the document still exists.
    bool CanRedo() override;
    bool CanUndo() override;
    uint32_t GetSize() override { return 16; }

    const ChoreographySettings& GetNewSettings() const { return new_; }
    const ChoreographySettings& GetOldSettings() const { return old_; }

private:
    foDocument* Document() const;

    VqItem::VqItemRef document_;
    ChoreographySettings new_;
    ChoreographySettings old_;
};

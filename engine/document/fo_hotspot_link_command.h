// CreateAndInsertHotspotHyperlink: a new hotspot link on an engine media item (a media item
// that answers requests with kind bit 128).
//
// The first Do makes the link, adds it to the picture and lets the picture give it its default
// place; Undo takes it out again (the command then owns it) and a redo adds the same link back
// where it was, so undo and redo keep the place the user gave it. Any other item class raises
// VqException at Do. Undo name -1. Threads: the user-interface thread.
#pragma once

#include "fo_link_commands.h"

class CreateAndInsertHotspotHyperlink : public CreateAndInsertHyperlink {
public:
    static constexpr int32_t kMediaItemKind = 128;

    CreateAndInsertHotspotHyperlink(VqItem* picture, const HyperlinkInfo& target);
    void Do() override;
    void Undo() override;
};

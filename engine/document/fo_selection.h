// foSelection: the engine document's selection rules. The main text, separators and the
// texts inside frames are always selected alone; a frame counts as selected while its text is
// being edited; every change is reported to the host (event 503, no data).
// Threads: the user-interface thread.
#pragma once

#include "vq_selection.h"

class foDocument;

class foSelection : public VqSelection {
public:
    // Starts with the document's main text selected (the document itself without one). The
    // document owns the selection and outlives it.
    explicit foSelection(foDocument* document);
    ~foSelection() override;

    // Before an item joins an existing selection: the main text is refused (item null); a
    // selected main text makes the item selected alone (extend 0); a separator, or a frame's
    // text, on either side is refused. Answers true when it changed the request.
    bool AdjustSelect(VqItem*& item, int32_t& extend) override;
    // A frame whose embedded text is selected (or an ancestor of the first selected item)
    // counts as selected.
    bool AdjustIsSelected(VqItem* item, int& answer) override;
    // Event 503 to the host; its answer is not used.
    void NotifyChanged() override;
    // The document is going away: no rules and no events from now on.
    void ForgetDocument() { document_ = nullptr; }

private:
    foDocument* document_; // not owned
};

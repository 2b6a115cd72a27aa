// NoticedDocument: an engine document that also keeps the exclusion notices its items send it,
// for the tests of what an item tells its document. Every notice still reaches the document's
// own handling (its exclusion manager).
#pragma once

#include "fo_document.h"

#include <cstdint>
#include <vector>

class NoticedDocument : public foDocument {
public:
    using foDocument::foDocument;

    struct Notice {
        VqItem* item;
        int32_t kind;
        int32_t argument;
        bool hasRect;
        VqRect rect;
    };

    void NotifyExclusionItemChanged(VqItem* item, int32_t kind, int32_t argument,
                                    const VqRect* rect) override {
        notices.push_back({item, kind, argument, rect != nullptr, rect ? *rect : VqRect()});
        foDocument::NotifyExclusionItemChanged(item, kind, argument, rect);
    }
    // The notices of one kind, in order.
    std::vector<Notice> NoticesOf(int32_t kind) const {
        std::vector<Notice> out;
        for (const Notice& n : notices)
            if (n.kind == kind)
                out.push_back(n);
        return out;
    }

    std::vector<Notice> notices;
};

// Walks the style runs of a text range through the kit, with the kit object locked for the
// walker's lifetime. In paragraph mode a run also ends where the paragraph record changes.
#pragma once

#include "pgkit.h"

class PgRtfKitStyleWalker {
public:
    // range: null for the whole text; clamped to the text.
    PgRtfKitStyleWalker(KitRef object, const select_pair* range, bool paragraphs);
    PgRtfKitStyleWalker(const PgRtfKitStyleWalker&) = delete;
    PgRtfKitStyleWalker& operator=(const PgRtfKitStyleWalker&) = delete;
    virtual ~PgRtfKitStyleWalker();

    // Moves to the next run; false when it would start at or after the range end.
    bool Next();
    // The current run, clipped to the range.
    select_pair GetRunRange() const;
    const KitStyle& Style() const { return walk_.style; }
    const KitPar& Par() const { return walk_.par; }

private:
    KitRef object_;
    bool locked_;
    KitStyleWalk walk_{};
    int32_t start_;
    int32_t end_;
};

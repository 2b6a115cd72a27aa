// Scoped helpers over one text's kit object: KitFlagJanitor sets or clears flag bits for its
// lifetime, VqKitWalker walks the style runs of a range. Neither destructor throws.
// Threads: the user-interface thread.
#pragma once

#include "pgkit.h"
#include "vq_kit_text.h"

#include <cstdint>

class KitFlagJanitor {
public:
    // The word a janitor holds bits of: the object's own flag word, or the kit's first or
    // second attribute word.
    enum Kind : int32_t { kObjectFlags = 0, kAttributes = 1, kAttributes2 = 2 };

    // Reads the word, remembers whether any bit of mask was set, sets (set nonzero) or clears
    // the mask. Without a kit object the janitor does nothing.
    KitFlagJanitor(VqKitText& text, uint32_t mask, int set, int32_t kind);
    KitFlagJanitor(const KitFlagJanitor&) = delete;
    KitFlagJanitor& operator=(const KitFlagJanitor&) = delete;
    // Sets the whole mask when a bit was set before, else clears it.
    ~KitFlagJanitor();

private:
    static uint32_t Read(KitRef object, int32_t kind);
    static void Write(KitRef object, int32_t kind, uint32_t word);

    KitRef object_;
    uint32_t mask_;
    int32_t kind_;
    bool wasSet_ = false;
};

// Walks the style runs of [start, end) (the whole text without a range). The kit ends a walk
// itself when the text changes; NextStyle then answers none.
class VqKitWalker {
public:
    // The kit object stays locked for the walk. A text without a kit object walks nothing.
    VqKitWalker(VqKitText& text, const select_pair* range, int32_t include);
    VqKitWalker(const VqKitWalker&) = delete;
    VqKitWalker& operator=(const VqKitWalker&) = delete;
    virtual ~VqKitWalker();

    // The next run: its walk record (valid until the next call), and its style index in
    // *styleIndex when given; null at the end of the range.
    const KitStyleWalk* NextStyle(int32_t* styleIndex);
    int32_t Start() const { return start_; }
    int32_t End() const { return end_; }

private:
    KitStyleWalk walk_{};
    VqKitText::PgRecUser user_;
    int32_t include_;
    int32_t start_ = 0;
    int32_t end_ = 0;
    bool prepared_ = false;
};

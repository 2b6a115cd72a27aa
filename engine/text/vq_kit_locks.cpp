/*
 * Ties flag changes and style walks on a kit object to a C++ scope. The janitor's constructor and
 * destructor share Read and Write, which choose the word by kind; the destructor reads the word
 * afresh, so other bits changed meanwhile survive. The walker prepares its walk record on
 * construction, advances it with each NextStyle and ends the walk on destruction.
 */
#include "vq_kit_locks.h"

#include <algorithm>

// ---- KitFlagJanitor ----

uint32_t KitFlagJanitor::Read(KitRef object, int32_t kind) {
    switch (kind) {
    case kAttributes:
        return pgGetAttributes(object);
    case kAttributes2:
        return pgGetAttributes2(object);
    default: {
        VqKitText::PgRecUser head(object, 0);
        return head.Get() ? head->flags : 0;
    }
    }
}

void KitFlagJanitor::Write(KitRef object, int32_t kind, uint32_t word) {
    switch (kind) {
    case kAttributes:
        pgSetAttributes(object, word);
        break;
    case kAttributes2:
        pgSetAttributes2(object, word);
        break;
    default: {
        VqKitText::PgRecUser head(object, 0);
        if (head.Get())
            head->flags = word;
        break;
    }
    }
}

KitFlagJanitor::KitFlagJanitor(VqKitText& text, uint32_t mask, int set, int32_t kind)
    : object_(text.GetKitObject()), mask_(mask), kind_(kind) {
    if (!object_)
        return;
    const uint32_t word = Read(object_, kind_);
    // One bit is enough: mask 6 over word 2 remembers true, and the destructor then sets both
    // bits.
    wasSet_ = (word & mask_) != 0;
    Write(object_, kind_, set ? word | mask_ : word & ~mask_);
}

KitFlagJanitor::~KitFlagJanitor() {
    if (!object_)
        return;
    // A stale object (disposed meanwhile) is refused by the kit; nothing to put back then.
    const uint32_t word = Read(object_, kind_);
    Write(object_, kind_, wasSet_ ? word | mask_ : word & ~mask_);
}

// ---- VqKitWalker ----

VqKitWalker::VqKitWalker(VqKitText& text, const select_pair* range, int32_t include)
    : user_(text.GetKitObject(), 0), include_(include) {
    const KitRef object = user_.Ref();
    if (!object || !user_.Get())
        return;
    const int32_t size = pgTextSize(object);
    // With size 10, a range of 8 to 20 becomes 8 to 10, and 8 to 3 becomes the empty 8 to 8.
    start_ = range ? std::clamp(range->begin, 0, size) : 0;
    end_ = range ? std::clamp(range->end, start_, size) : size;
    pgPrepareStyleWalk(object, start_, &walk_, include_);
    prepared_ = true;
}

VqKitWalker::~VqKitWalker() {
    // This runs before user_ is destroyed, so the object is still held here.
    if (prepared_)
        pgPrepareStyleWalk(user_.Ref(), 0, nullptr, include_);
}

const KitStyleWalk* VqKitWalker::NextStyle(int32_t* styleIndex) {
    if (!prepared_ || walk_.next >= end_)
        return nullptr;
    const int32_t index = pgWalkNextStyle(&walk_);
    if (index < 0)
        return nullptr;
    if (styleIndex)
        *styleIndex = index;
    return &walk_;
}

// VqItemChangeLog: a short record of the item subtrees whose shape changed lately (an item
// moved, resized or scaled, or a child list that gained or lost an item), so that a cache of
// a document's children can refresh the few children that changed instead of walking them all.
//
// Each note names the topmost ancestor of the changed item below its tree's root (the item
// itself when it is a root's child or has no parent): the document child whose subtree
// changed. Notes are numbered from 1; the last kSize of them are kept. A reader that finds a
// note gone from the ring, or a note whose top could not be told, must rebuild what it caches.
// The named items are keys only: a note may outlive its item.
// Threads: items live on the user-interface thread; a note made on another thread at worst
// makes a reader rebuild.
#pragma once

#include <cstddef>
#include <cstdint>

class VqItem;

class VqItemChangeLog {
public:
    static constexpr size_t kSize = 1024;

    // Notes a change in item's subtree. Never raises.
    static void Note(const VqItem* item) noexcept;
    // The number of the last note (0 before any).
    static uint64_t Stamp() noexcept;
    // The top item of note number stamp. False when that note has left the ring or its top is
    // unknown: the reader then rebuilds.
    static bool Get(uint64_t stamp, const VqItem*& top) noexcept;
    // Also the top's parent when the note was made (the tree's root; null for an item without a
    // parent), a key only, so that a reader can tell its own children from other trees' items
    // without touching items that may be gone.
    static bool Get(uint64_t stamp, const VqItem*& top, const VqItem*& root) noexcept;
};

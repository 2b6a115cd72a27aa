// VqNodePool<Node>: the free list of unused nodes that each list and map of the foundation keeps
// over its VqNodeBlockChain. A node is taken when an element is added and given back when the
// element goes; nodes are only ever freed all together, with their blocks.
//
// Node is a struct whose `next` member is its link (Node*). While a node is free only that link
// is written; nothing else of it is constructed, so the owner builds the rest when it takes the
// node and destroys it before giving the node back.
//
// Not thread-safe: the owning container serialises use.
#pragma once

#include "vq_node_block.h"

#include <cstddef>
#include <unordered_set>

template <class Node> class VqNodePool {
public:
    // blockSize: nodes in the first block.
    explicit VqNodePool(size_t blockSize) : blockSize_(blockSize) {}
    VqNodePool(const VqNodePool&) = delete;
    VqNodePool& operator=(const VqNodePool&) = delete;

    // The node the next Take answers; it stays free until then, so an owner whose filling of the
    // node may raise takes it only once that has succeeded. Adds a block when no node is free,
    // raising VqAllocationException when the block is refused (the pool is then unchanged).
    Node* NextFree() {
        if (!free_) {
            size_t n = 0;
            auto* nodes = static_cast<Node*>(blocks_.AddBlock(blockSize_, sizeof(Node), &n));
            // Threaded in address order, so consecutive additions use consecutive nodes.
            for (size_t i = 0; i < n; ++i)
                nodes[i].next = i + 1 < n ? &nodes[i + 1] : nullptr;
            free_ = nodes;
        }
        return free_;
    }

    // Takes a node off the free list (see NextFree); only its `next` is set.
    Node* Take() {
        Node* node = NextFree();
        free_ = node->next;
        return node;
    }

    // Puts back a node of this pool whose contents the owner has destroyed.
    void Give(Node* node) {
        node->next = free_;
        free_ = node;
    }

    // Forgets the free list and frees every block; the owner has destroyed every node first.
    void FreeAll() {
        free_ = nullptr;
        blocks_.FreeAll();
    }

    // Nodes in all blocks, free or in use.
    size_t Capacity() const { return blocks_.Capacity(); }

    // Null when the free list ends, shares no node with `used` (the owner's inUse nodes) and
    // with them accounts for every node of the blocks; else what is wrong.
    const char* CheckFreeList(size_t inUse, const std::unordered_set<const Node*>& used) const {
        size_t freeCount = 0;
        for (const Node* node = free_; node; node = node->next) {
            if (used.count(node))
                return "a free node is in use";
            if (++freeCount > blocks_.Capacity())
                return "free list loops";
        }
        if (inUse + freeCount != blocks_.Capacity())
            return "nodes lost from the blocks";
        return nullptr;
    }

private:
    Node* free_ = nullptr; // unused nodes, linked through next
    VqNodeBlockChain blocks_;
    size_t blockSize_;
};

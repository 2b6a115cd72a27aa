// VqNodePool<Node>: the unused nodes that each list and map of the foundation keeps over its
// VqNodeBlockChain. A node is taken when an element is added and given back when the element
// goes; nodes are only ever freed all together, with their blocks.
//
// Unused nodes are of two kinds: those given back, on a free chain (most recent first), and
// those never handed out since the blocks were last reset, carved in address order from the
// block being carved and then from the newer blocks. Take prefers the free chain, then carves,
// then adds a block. Reset, which the owner calls when it holds no node, forgets the free chain
// and starts carving the oldest block again: a container filled anew after it was emptied gets
// the nodes of its first filling back, in address order, without going to the heap, so walking
// it follows memory.
//
// Node is a struct whose `next` member is its link (Node*). While a node is free only that link
// may be written; nothing else of it is constructed, so the owner builds the rest when it takes
// the node and destroys it before giving the node back.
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
        if (free_)
            return free_;
        if (carved_ == carveEnd_)
            CarveNextBlock();
        return carved_;
    }

    // Takes a node (see NextFree); nothing of it is set.
    Node* Take() {
        if (Node* node = free_) {
            free_ = node->next;
            return node;
        }
        if (carved_ == carveEnd_)
            CarveNextBlock();
        return carved_++;
    }

    // Puts back a node of this pool whose contents the owner has destroyed.
    void Give(Node* node) {
        node->next = free_;
        free_ = node;
    }

    // Makes every node of the blocks unused again, to be carved from the newest block on. The
    // owner holds no node of this pool.
    void Reset() {
        free_ = nullptr;
        carved_ = carveEnd_ = nullptr;
        uncarved_ = blocks_.Oldest();
    }

    // Forgets every unused node and frees every block; the owner has destroyed every node first.
    void FreeAll() {
        free_ = nullptr;
        carved_ = carveEnd_ = nullptr;
        uncarved_ = nullptr;
        blocks_.FreeAll();
    }

    // Nodes in all blocks, free or in use.
    size_t Capacity() const { return blocks_.Capacity(); }

    // Null when the free chain ends, no unused node is in `used` (the owner's inUse nodes) and
    // the unused and used nodes together account for every node of the blocks; else what is
    // wrong.
    const char* CheckFreeList(size_t inUse, const std::unordered_set<const Node*>& used) const {
        size_t unused = 0;
        for (const Node* node = free_; node; node = node->next) {
            if (used.count(node))
                return "a free node is in use";
            if (++unused > blocks_.Capacity())
                return "free list loops";
        }
        for (const Node* node = carved_; node != carveEnd_; ++node) {
            if (used.count(node))
                return "an uncarved node is in use";
            ++unused;
        }
        for (Block* block = uncarved_; block; block = VqNodeBlockChain::Newer(block)) {
            auto* nodes = static_cast<const Node*>(VqNodeBlockChain::Nodes(block));
            for (size_t i = 0; i < VqNodeBlockChain::Count(block); ++i)
                if (used.count(nodes + i))
                    return "a node of an uncarved block is in use";
            unused += VqNodeBlockChain::Count(block);
        }
        if (inUse + unused != blocks_.Capacity())
            return "nodes lost from the blocks";
        return nullptr;
    }

private:
    using Block = VqNodeBlockChain::Header;

    // Starts carving the next block not carved yet, or a new block.
    void CarveNextBlock() {
        size_t n = 0;
        Node* nodes = nullptr;
        if (uncarved_) {
            n = VqNodeBlockChain::Count(uncarved_);
            nodes = static_cast<Node*>(VqNodeBlockChain::Nodes(uncarved_));
            uncarved_ = VqNodeBlockChain::Newer(uncarved_);
        } else {
            nodes = static_cast<Node*>(blocks_.AddBlock(blockSize_, sizeof(Node), &n));
        }
        carved_ = nodes;
        carveEnd_ = nodes + n;
    }

    Node* free_ = nullptr;      // nodes given back, linked through next
    Node* carved_ = nullptr;    // the next node to carve from the block being carved
    Node* carveEnd_ = nullptr;  // the end of that block
    Block* uncarved_ = nullptr; // the oldest block not carved at all since the last Reset
    VqNodeBlockChain blocks_;
    size_t blockSize_;
};

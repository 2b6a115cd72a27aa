// The chain of node blocks behind the lists and maps of the foundation. Nodes are never freed
// one by one: a container keeps unused nodes on its free list (VqNodePool) and frees all blocks
// together.
//
// Each block is one heap block: a header (next block, node count, a reserved 32-bit word that
// stays 0) followed by count nodes. The first block holds the container's block size in nodes;
// later blocks grow with the container (as many nodes as the chain holds already) up to 64 KiB,
// so a large container costs few heap requests and keeps its nodes close together, while a
// small one stays small.
//
// Not thread-safe: the owning container serialises use.
#pragma once

#include <cstddef>
#include <cstdint>

class VqNodeBlockChain {
public:
    VqNodeBlockChain() = default;
    VqNodeBlockChain(const VqNodeBlockChain&) = delete;
    VqNodeBlockChain& operator=(const VqNodeBlockChain&) = delete;
    ~VqNodeBlockChain() { FreeAll(); }

    // Allocates one block for nodes of nodeSize bytes (a multiple of the nodes' alignment, which
    // must not exceed a pointer's) and answers its nodes, uninitialised, and their count in
    // *count. blockSize (0 counts as 1) is the container's block size. Raises
    // VqAllocationException when refused; the chain is then unchanged.
    void* AddBlock(size_t blockSize, size_t nodeSize, size_t* count);

    // Frees every block. Nodes must have been destroyed by the owner first.
    void FreeAll();

    // Total nodes in all blocks.
    size_t Capacity() const { return capacity_; }
    // Number of blocks.
    size_t BlockCount() const;

    // The blocks, oldest first: Oldest(), then Newer() of each until null. A block's nodes
    // start at Nodes(block) and number Count(block).
    struct Header {
        Header* next; // the next newer block
        uint32_t count;
        uint32_t reserved; // always 0
    };
    Header* Oldest() const { return first_; }
    static Header* Newer(const Header* block) { return block->next; }
    static void* Nodes(Header* block) { return block + 1; }
    static size_t Count(const Header* block) { return block->count; }

private:
    Header* first_ = nullptr; // the oldest block
    Header* last_ = nullptr;  // the newest block
    size_t capacity_ = 0;
};

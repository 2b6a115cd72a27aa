#include "vq_node_block.h"

#include "vq_alloc.h"
#include "vq_checked_alloc.h"

#include <cstdint>
#include <algorithm>

namespace {
constexpr size_t kLargestBlockBytes = 64 * 1024;
}

void* VqNodeBlockChain::AddBlock(size_t blockSize, size_t nodeSize, size_t* count) {
    size_t n = std::max<size_t>(blockSize, 1);
    size_t cap = std::max<size_t>(kLargestBlockBytes / (nodeSize ? nodeSize : 1), 1);
    if (capacity_ > n)
        n = std::max(n, std::min(capacity_, cap));
    n = std::min<size_t>(n, UINT32_MAX);
    size_t bytes = VqCheckedSize(n, nodeSize);
    if (bytes > SIZE_MAX - sizeof(Header))
        VqRaiseAllocation(SIZE_MAX);
    auto* header = static_cast<Header*>(VqAllocChecked(sizeof(Header) + bytes));
    header->next = nullptr;
    header->count = static_cast<uint32_t>(n);
    header->reserved = 0;
    if (last_)
        last_->next = header;
    else
        first_ = header;
    last_ = header;
    capacity_ += n;
    *count = n;
    return header + 1;
}

void VqNodeBlockChain::FreeAll() {
    // Oldest first: freed newest first, each block would join the free space at the heap's top
    // and the heap would give its pages back to the system block by block, faulting the same
    // pages in again for the next container.
    while (first_) {
        Header* next = first_->next;
        VqFree(first_);
        first_ = next;
    }
    last_ = nullptr;
    capacity_ = 0;
}

size_t VqNodeBlockChain::BlockCount() const {
    size_t n = 0;
    for (Header* h = first_; h; h = h->next)
        ++n;
    return n;
}

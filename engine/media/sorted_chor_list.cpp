/*
 * Keeps stream nodes sorted by key as they are inserted, and frees them with the list.
 */
#include "sorted_chor_list.h"

#include "vq_stream_surrogate.h"

#include <memory>

SortedChorList::~SortedChorList() {
    DeleteAll();
}

XrtNode_t* SortedChorList::Insert(VqSharedStream* stream, uint32_t key, int32_t start,
                                  int32_t length, int32_t flag) {
    if (stream)
        stream->SetMark(0);
    auto node = std::make_unique<XrtNode_t>(XrtNode_t{stream, flag, key, start, length});
    Node* before = nullptr;
    for (Node* at = GetHead(); at; at = at->next) {
        // Only a greater key stops the search: inserting 5 into 3, 5, 9 puts it before 9, after
        // the equal one.
        if (DataOf(at)->key > key) {
            before = at;
            break;
        }
    }
    if (before)
        InsertBeforeNode(before, node.get());
    else
        Append(node.get());
    return node.release();
}

// Following the `next` link of a node of a list whose nodes were mostly carved one after
// another from a block (VqNodePool), so that a node's successor usually lies right after it.
//
// A walk that loads each link before it can load the next node waits out the whole load on
// every step. VqNextNode instead steps to the neighbour in memory at once and only checks the
// link when it arrives: when the two agree, as they do for a list filled in order, the walk runs
// ahead of its loads; when they differ, the branch is taken back and the link is used. The
// answer is always the link itself.
#pragma once

template <class Node> inline Node* VqNextNode(const Node* node) {
    Node* next = node->next;
#if defined(__GNUC__)
    Node* neighbour = const_cast<Node*>(node) + 1; // one past the node: never read unless linked
    if (__builtin_expect(next == neighbour, 1)) {
        // Hidden from the optimiser, which would otherwise answer `next` here (the two are
        // equal) and make the walk wait for the load again.
        __asm__("" : "+r"(neighbour));
        return neighbour;
    }
#endif
    return next;
}

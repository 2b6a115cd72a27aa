// The tree checker that tests call after every step of a random sequence.
#include "odb_inode.h"

#include <cstdio>
#include <vector>

namespace {

// State of one depth-first walk: the leaves in tree order and the last entry seen, so that order
// is checked across leaf boundaries too. The first failure fills error and ends the walk.
struct Walker {
    OdbEntryLess less = nullptr;
    std::vector<COdbNode*> leaves;
    COdbNode* lastLeaf = nullptr;
    int32_t lastIndex = -1;
    std::string error;

    // Answers false so that a check can report and stop in one return statement; snprintf cuts the
    // text to fit the buffer.
    bool fail(const char* what, COdbNode* node) {
        char text[200];
        std::snprintf(text, sizeof text, "%s (node mark %u, id %d, count %d)", what, node->fMark,
                      int32_t(node->fID), node->entryCount());
        error = text;
        return false;
    }

    bool walk(COdbNode* node, int32_t depth) {
        if (depth > kOdbMaxTreeDepth)
            return fail("tree too deep", node);
        if (node->entryCount() > node->maxCount())
            return fail("count above capacity", node);
        if (!node->COdbPersist::root() && node->entryCount() == 0)
            return fail("empty non-root node", node);
        if (node->leaf()) {
            for (int32_t i = 0; i < node->entryCount(); ++i) {
                // The later entry must not sort before the earlier one, so equal neighbours pass.
                // A null less skips the order check.
                if (lastLeaf != nullptr && less != nullptr && less(node, i, lastLeaf, lastIndex))
                    return fail("entries out of order", node);
                lastLeaf = node;
                lastIndex = i;
            }
            leaves.push_back(node);
            return true;
        }
        auto* inode = static_cast<COdbInode*>(node);
        for (int32_t i = 0; i < inode->entryCount(); ++i) {
            COdbNode* child = inode->child(i);
            if (child->fParent != inode)
                return fail("child's parent link is wrong", child);
            // A child's fID has to be its index in the parent, so code that shifts entries must
            // renumber the children.
            if (child->fID != uint32_t(i))
                return fail("child's index is wrong", child);
            if (child->COdbPersist::root())
                return fail("child marked as root", child);
            if (inode->fEntries[i].fMark != child->fMark)
                return fail("child mark differs from its entry", child);
            if (!walk(child, depth + 1))
                return false;
        }
        return true;
    }
};

} // namespace

// Answers an empty string when every check passes or the root is null, otherwise the first fault
// found.
std::string OdbCheckTree(COdbNode* root, OdbEntryLess less) {
    if (root == nullptr)
        return "";
    Walker w;
    w.less = less;
    if (!root->COdbPersist::root())
        return "root not marked as root";
    if (!w.walk(root, 0))
        return w.error;
    // The leaf walk must visit the same leaves in the same order.
    size_t k = 0;
    for (COdbNode* leaf = root->firstLeaf(); leaf != nullptr; leaf = leaf->nextLeaf(), ++k) {
        if (k >= w.leaves.size() || w.leaves[k] != leaf)
            return "leaf walk differs from the tree";
    }
    // With three leaves found and a walk that stops after two, k is 2 and the tree is refused. A
    // root that is itself a leaf is exempt.
    if (!root->leaf() && k != w.leaves.size())
        return "leaf walk ends early";
    return "";
}

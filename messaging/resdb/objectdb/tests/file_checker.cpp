#include "file_checker.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

constexpr uint32_t kHeader = 256;
constexpr uint32_t kNodeHead = 8;                 // flags 2, version 4, count 2
constexpr uint32_t kWideLeaf = kNodeHead + 256;   // 32 entries of 8 bytes
constexpr uint32_t kInner = kNodeHead + 128;      // 32 marks of 4 bytes
constexpr uint32_t kIDListLeaf = kNodeHead + 128; // 32 IDs of 4 bytes

uint32_t Round8(uint32_t n) {
    return (n + 7) & ~7u;
}

struct Block {
    uint32_t start, length;
    std::string what;
};

class Checker {
public:
    Checker(const std::vector<uint8_t>& file, FileCheck& out) : fFile(file), fOut(out) {}

    uint32_t be32(uint32_t at) const {
        return uint32_t(fFile[at]) << 24 | uint32_t(fFile[at + 1]) << 16 |
               uint32_t(fFile[at + 2]) << 8 | fFile[at + 3];
    }
    bool fail(const std::string& what) {
        if (fOut.error.empty())
            fOut.error = what;
        return false;
    }
    bool inside(uint32_t mark, uint32_t length) const {
        return mark >= kHeader && uint64_t(mark) + length <= fFile.size();
    }

    // Reads the node at mark; answers its count and whether it is a leaf.
    bool node(uint32_t mark, uint32_t leafLength, bool& leaf, uint32_t& count, int depth) {
        char text[120];
        if (depth > 16)
            return fail("tree deeper than 16 levels");
        if (!inside(mark, kNodeHead)) {
            std::snprintf(text, sizeof text, "node mark %u outside the file", mark);
            return fail(text);
        }
        if (!fVisited.insert(mark).second) {
            std::snprintf(text, sizeof text, "node %u reached twice", mark);
            return fail(text);
        }
        leaf = (fFile[mark] & 0x80) != 0;
        uint32_t length = leaf ? leafLength : kInner;
        if (!inside(mark, length)) {
            std::snprintf(text, sizeof text, "node %u ends past the file", mark);
            return fail(text);
        }
        count = (uint32_t(fFile[mark + 6]) << 8 | fFile[mark + 7]) & 0xFF;
        if (count > 32) {
            std::snprintf(text, sizeof text, "node %u holds %u entries", mark, count);
            return fail(text);
        }
        fBlocks.push_back({mark, Round8(length), leaf ? "leaf" : "inner node"});
        fOut.liveBytes += Round8(length);
        return true;
    }

    bool freeTree(uint32_t mark, int depth) {
        bool leaf;
        uint32_t count;
        if (!node(mark, kWideLeaf, leaf, count, depth))
            return false;
        uint32_t at = mark + kNodeHead;
        for (uint32_t i = 0; i < count; ++i) {
            if (leaf) {
                uint32_t p = be32(at + 8 * i), n = be32(at + 8 * i + 4);
                fFree.push_back({p, n, "free"});
            } else if (!freeTree(be32(at + 4 * i), depth + 1)) {
                return false;
            }
        }
        return true;
    }

    bool tree(const CheckedTree& t, uint32_t mark, int depth) {
        bool leaf;
        uint32_t count;
        uint32_t leafLength = t.kind == CheckedTree::kIDList ? kIDListLeaf : kWideLeaf;
        if (!node(mark, leafLength, leaf, count, depth))
            return false;
        uint32_t at = mark + kNodeHead;
        for (uint32_t i = 0; i < count; ++i) {
            if (!leaf) {
                if (!tree(t, be32(at + 4 * i), depth + 1))
                    return false;
            } else if (t.kind == CheckedTree::kIDIndex) {
                uint32_t objectMark = be32(at + 8 * i);
                if (objectMark == 0)
                    continue;
                if (!inside(objectMark, t.objectLength))
                    return fail("object record outside the file");
                fBlocks.push_back({objectMark, Round8(t.objectLength), "object"});
                fOut.liveBytes += Round8(t.objectLength);
                fOut.objectMarks.push_back(objectMark);
                if (t.blobPartAt >= 0 && !blobPart(objectMark + uint32_t(t.blobPartAt)))
                    return false;
            }
        }
        return true;
    }

    // A blob part: its block lies inside the file and holds length bytes.
    bool blobPart(uint32_t at) {
        uint32_t mark = be32(at), length = be32(at + 4);
        if (length == 0)
            return true;
        if (!inside(mark, length))
            return fail("blob block outside the file");
        fBlocks.push_back({mark, Round8(length), "blob"});
        fOut.liveBytes += Round8(length);
        ++fOut.blobBlocks;
        return true;
    }

    bool finish() {
        char text[160];
        // Free entries: ascending, never touching, never reaching the end.
        for (size_t i = 0; i < fFree.size(); ++i) {
            const Block& b = fFree[i];
            if (b.length == 0 || (b.length & 7) || b.start < kHeader)
                return fail("bad free entry");
            if (uint64_t(b.start) + b.length >= fFile.size()) {
                std::snprintf(text, sizeof text, "free entry (%u, %u) reaches the end", b.start,
                              b.length);
                return fail(text);
            }
            if (i > 0 && uint64_t(fFree[i - 1].start) + fFree[i - 1].length >= b.start) {
                std::snprintf(text, sizeof text, "free entries at %u and %u overlap or touch",
                              fFree[i - 1].start, b.start);
                return fail(text);
            }
            fOut.freeBytes += b.length;
        }
        std::vector<Block> all = fBlocks;
        all.insert(all.end(), fFree.begin(), fFree.end());
        std::sort(all.begin(), all.end(),
                  [](const Block& a, const Block& b) { return a.start < b.start; });
        uint64_t covered = kHeader, end = kHeader;
        for (const Block& b : all) {
            if (b.start < end) {
                std::snprintf(text, sizeof text, "%s at %u overlaps what ends at %llu",
                              b.what.c_str(), b.start, (unsigned long long)end);
                return fail(text);
            }
            end = uint64_t(b.start) + b.length;
            covered += b.length;
        }
        if (covered != fFile.size()) {
            std::snprintf(text, sizeof text, "records and free blocks cover %llu of %zu bytes",
                          (unsigned long long)covered, fFile.size());
            return fail(text);
        }
        return true;
    }

    std::vector<Block> fBlocks;
    std::vector<Block> fFree;

private:
    const std::vector<uint8_t>& fFile;
    FileCheck& fOut;
    std::set<uint32_t> fVisited;
};

} // namespace

FileCheck CheckDatabaseFile(const std::vector<uint8_t>& file, const std::vector<CheckedTree>& trees,
                            const std::vector<std::pair<uint32_t, uint32_t>>& extraBlocks) {
    FileCheck out;
    if (file.size() < kHeader) {
        out.error = "file shorter than its header";
        return out;
    }
    Checker c(file, out);
    uint32_t freeRoot = c.be32(4);
    if (freeRoot != 0 && !c.freeTree(freeRoot, 0))
        return out;
    for (const CheckedTree& t : trees)
        if (t.rootMark != 0 && !c.tree(t, t.rootMark, 0))
            return out;
    for (const auto& [mark, length] : extraBlocks) {
        if (!c.inside(mark, length)) {
            out.error = "extra block outside the file";
            return out;
        }
        c.fBlocks.push_back({mark, Round8(length), "block"});
        out.liveBytes += Round8(length);
    }
    c.finish();
    return out;
}

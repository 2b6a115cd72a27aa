/*
 * Checks a database file held in memory by accounting for each of its bytes. The header's version
 * gives the record sizes, then a checker walks the free-block tree and the index trees, noting the
 * blocks it meets, and at the end sorts them and demands that they fill the file without gap or
 * overlap. One entry point is handed the tree roots and any extra blocks; the other finds the
 * roots through the class index. The layout must be read before any walk, and the final comparison
 * makes sense only after all walks. The first error found is kept and ends the check.
 */
#include "file_checker.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace {

// Least size of a file. Both entry points test it first, which keeps the fixed header offsets read
// later inside the buffer.
constexpr uint32_t kHeader = 256;

// The record layout of one format version, as the file's header gives it. Marks, IDs and tags
// are 4 bytes in every version (the mark size a header states moves only the header's own
// fields); the versions differ in the class entries, in the pad after an inner node's marks up
// to 0x200, and in the figures of the layout record from 0x500 on.
struct Layout {
    uint32_t version = 0x501;
    uint32_t headerSize = kHeader;
    bool storesVersions = true;
    uint32_t classesPerNode = 16, indexesPerClass = 6;

    // 8 bytes with a stored version, 4 without. The count takes the last two bytes in both cases.
    uint32_t nodeHead() const { return (storesVersions ? 6 : 2) + 2; } // flags, version, count
    uint32_t wideLeaf() const { return nodeHead() + 32 * 8; } // (mark, ID) or (mark, length)
    // Room for 32 marks whatever the count: 8 + 128 = 136 bytes, or 8 + 256 = 264 up to 0x200,
    // where 4 pad bytes follow each mark.
    uint32_t inner() const { return nodeHead() + 32 * (version <= 0x200 ? 8 : 4); }
    uint32_t innerStep() const { return version <= 0x200 ? 8 : 4; }
    uint32_t idListLeaf() const { return nodeHead() + 32 * 4; }
    uint32_t keyLeaf() const { return nodeHead() + 32 * 8; }
    // A class entry without its descriptors, and one descriptor.
    uint32_t entryBytes() const {
        // The 7 covers three single bytes and one of the four longs; the other three longs are
        // added separately. That makes 20 bytes for 0x200, 19 up to 0x500 and 27 for 0x501.
        // classTree reads fields by the same arithmetic, so the two must change together.
        return 7 + 4 + 4 + 4 + (version >= 0x501 ? 8 : 0) + (version <= 0x200 ? 1 : 0);
    }
    uint32_t descriptorBytes() const {
        // Index class and root mark, then the pad of 0x200, the owner from 0x301 and one more long
        // from 0x400: 12 bytes for 0x200, 8 for 0x300, 12 for 0x301 and 16 after that.
        return 4 + 4 + (version <= 0x200 ? 4 : 0) + (version >= 0x301 ? 4 : 0) +
               (version >= 0x400 ? 4 : 0);
    }
};

uint32_t Be32(const std::vector<uint8_t>& f, uint32_t at) {
    // Makes no range check; callers test the range first. The casts matter because a byte of 0x80
    // or more, shifted by 24 as a plain int, would run into the sign bit.
    return uint32_t(f[at]) << 24 | uint32_t(f[at + 1]) << 16 | uint32_t(f[at + 2]) << 8 | f[at + 3];
}

uint32_t Be16(const std::vector<uint8_t>& f, uint32_t at) {
    return uint32_t(f[at]) << 8 | f[at + 1];
}

// The layout of the file's version; an empty answer when the header names no known version or
// its layout record is out of range.
std::string ReadLayout(const std::vector<uint8_t>& file, Layout& layout) {
    // An empty string means success, with the layout filled in; any other text is the reason for
    // refusing the file.
    uint32_t version = Be32(file, 20);
    // Any low half is accepted with this high half, so 0x03010002 is treated as 0x301.
    if (version >> 16 == 0x0301)
        version = 0x301;
    switch (version) {
    case 0x200:
    case 0x300:
    case 0x301:
    case 0x400:
    case 0x500:
    case 0x501:
        break;
    default:
        return "unknown format version";
    }
    layout.version = version;
    layout.indexesPerClass = version < 0x400 ? 4 : 6;
    // Versions before 0x500 have no layout record, so the defaults stand: a 256-byte header,
    // stored versions and 16 classes per node.
    if (version < 0x500)
        return "";
    // The record starts at byte 30, or at 38 when the header states marks wider than 4 bytes.
    uint32_t at = 30 + (Be16(file, 24) > 4 ? 8 : 0);
    layout.headerSize = Be16(file, at);
    layout.storesVersions = file[at + 2] != 0;
    layout.indexesPerClass = Be16(file, at + 3);
    uint32_t idSize = Be16(file, at + 5), tagSize = Be16(file, at + 7);
    layout.classesPerNode = Be16(file, at + 9);
    // The header must have room for the layout record itself, at least 50 bytes when it starts at
    // 30, and must not be longer than the file.
    if (layout.headerSize < at + 20 || layout.headerSize > file.size())
        return "header size out of range";
    // The walks read IDs and tags as 4-byte values at fixed steps, so any other size would shift
    // each field after them.
    if (idSize != 4 || tagSize != 4)
        return "ID or tag size other than 4";
    // These figures are multiplied into the length of a class leaf, so they are bounded before
    // they are used.
    if (layout.classesPerNode < 1 || layout.classesPerNode > 16 || layout.indexesPerClass < 1 ||
        layout.indexesPerClass > 6)
        return "class node figures out of range";
    return "";
}

uint32_t Round8(uint32_t n) {
    // Rounds up to the next multiple of 8: 264 stays 264 and 13 becomes 16.
    return (n + 7) & ~7u;
}

// A stretch of the file in use or free. The name in what appears only in error messages.
struct Block {
    uint32_t start, length;
    std::string what;
};

// Each walking method answers false once something is wrong, and its callers pass that straight
// up. The file and the result are held by reference and must outlive the checker.
class Checker {
public:
    Checker(const std::vector<uint8_t>& file, FileCheck& out, const Layout& layout)
        : fFile(file), fOut(out), fLayout(layout) {}

    uint32_t be32(uint32_t at) const { return Be32(fFile, at); }
    bool fail(const std::string& what) {
        // Keeps the first error, the one closest to the cause. The constant false lets callers
        // fail and return in one statement.
        if (fOut.error.empty())
            fOut.error = what;
        return false;
    }
    bool inside(uint32_t mark, uint32_t length) const {
        // The sum is taken in 64 bits because mark 0xFFFFFFF0 plus length 0x20 would wrap to 0x10
        // and seem to fit. Marks within the header are refused, a mark of 0 among them.
        return mark >= fLayout.headerSize && uint64_t(mark) + length <= fFile.size();
    }

    // Reads the node at mark; answers its count and whether it is a leaf.
    bool node(uint32_t mark, uint32_t leafLength, bool& leaf, uint32_t& count, int depth) {
        char text[120];
        // Roots enter at depth 0. The limit bounds the recursion when a damaged file holds a very
        // long chain of nodes.
        if (depth > 16)
            return fail("tree deeper than 16 levels");
        uint32_t head = fLayout.nodeHead();
        // The head is checked on its own first, since the leaf bit in it decides how long the
        // whole node is.
        if (!inside(mark, head)) {
            std::snprintf(text, sizeof text, "node mark %u outside the file", mark);
            return fail(text);
        }
        // One set serves all trees of a file, so it catches loops as well as a node shared by two
        // trees, the free tree included.
        if (!fVisited.insert(mark).second) {
            std::snprintf(text, sizeof text, "node %u reached twice", mark);
            return fail(text);
        }
        leaf = (fFile[mark] & 0x80) != 0;
        uint32_t length = leaf ? leafLength : fLayout.inner();
        if (!inside(mark, length)) {
            std::snprintf(text, sizeof text, "node %u ends past the file", mark);
            return fail(text);
        }
        count = fFile[mark + head - 1]; // the stored count's high byte is not used
        // All node kinds have room for at most 32 entries. This bound keeps the callers' entry
        // reads inside the length just checked; class leaves hold fewer and get a tighter test of
        // their own.
        if (count > 32) {
            std::snprintf(text, sizeof text, "node %u holds %u entries", mark, count);
            return fail(text);
        }
        // Blocks are counted at their length rounded up to 8, the unit in which the file's space
        // is accounted for.
        fBlocks.push_back({mark, Round8(length), leaf ? "leaf" : "inner node"});
        fOut.liveBytes += Round8(length);
        return true;
    }

    bool freeTree(uint32_t mark, int depth) {
        bool leaf;
        uint32_t count;
        if (!node(mark, fLayout.wideLeaf(), leaf, count, depth))
            return false;
        uint32_t at = mark + fLayout.nodeHead();
        for (uint32_t i = 0; i < count; ++i) {
            if (leaf) {
                uint32_t p = be32(at + 8 * i), n = be32(at + 8 * i + 4);
                // Entries are gathered in tree order and not judged yet. finish tests that order,
                // so nothing may sort this list before then.
                fFree.push_back({p, n, "free"});
            } else if (!freeTree(be32(at + fLayout.innerStep() * i), depth + 1)) {
                return false;
            }
        }
        return true;
    }

    bool tree(const CheckedTree& t, uint32_t mark, int depth) {
        bool leaf;
        uint32_t count;
        // The kind changes only the leaf length; inner nodes have one shape for all kinds. Leaves
        // of lists and key indexes count as blocks, but their entries aren't followed.
        uint32_t leafLength = t.kind == CheckedTree::kIDList     ? fLayout.idListLeaf()
                              : t.kind == CheckedTree::kKeyIndex ? fLayout.keyLeaf()
                                                                 : fLayout.wideLeaf();
        if (!node(mark, leafLength, leaf, count, depth))
            return false;
        uint32_t at = mark + fLayout.nodeHead();
        for (uint32_t i = 0; i < count; ++i) {
            if (!leaf) {
                if (!tree(t, be32(at + fLayout.innerStep() * i), depth + 1))
                    return false;
            } else if (t.kind == CheckedTree::kIDIndex) {
                uint32_t objectMark = be32(at + 8 * i);
                // An ID entry with mark 0 has no record in the file, so there is nothing to count.
                if (objectMark == 0)
                    continue;
                if (!inside(objectMark, t.objectLength))
                    return fail("object record outside the file");
                fBlocks.push_back({objectMark, Round8(t.objectLength), "object"});
                fOut.liveBytes += Round8(t.objectLength);
                fOut.objectMarks.push_back(objectMark);
                // A negative offset means that the class has no such part. Otherwise the part must
                // lie within objectLength, because only that range has been tested.
                if (t.blobPartAt >= 0 && !blobPart(objectMark + uint32_t(t.blobPartAt)))
                    return false;
                if (t.treePartAt >= 0 && !treePart(objectMark + uint32_t(t.treePartAt)))
                    return false;
            }
        }
        return true;
    }

    // A tree part: count, root mark, node class; the root's tree by its node class.
    bool treePart(uint32_t at) {
        uint32_t root = be32(at + 4), nodeClass = be32(at + 8);
        // A root of 0 is an empty part, and its node class isn't looked at.
        if (root == 0)
            return true;
        CheckedTree t;
        t.rootMark = root;
        // Index class 7 isn't accepted here, so a tree inside an object never leads to further
        // objects and the nesting ends at this level.
        if (nodeClass == 11)
            t.kind = CheckedTree::kIDList;
        else if (nodeClass == uint32_t(-7) || nodeClass == uint32_t(-8))
            t.kind = CheckedTree::kKeyIndex;
        else
            return fail("tree part of an unknown node class");
        return tree(t, root, 0);
    }

    // A blob part: its block lies inside the file and holds length bytes.
    bool blobPart(uint32_t at) {
        uint32_t mark = be32(at), length = be32(at + 4);
        // An empty blob owns no block, so its mark is ignored.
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
            if (b.length == 0 || (b.length & 7) || b.start < fLayout.headerSize)
                return fail("bad free entry");
            // Reaching the very end is an error too: free space may lie only between records,
            // never behind the last one.
            if (uint64_t(b.start) + b.length >= fFile.size()) {
                std::snprintf(text, sizeof text, "free entry (%u, %u) reaches the end", b.start,
                              b.length);
                return fail(text);
            }
            // Entries must come in ascending order with something between them. After (256, 8) a
            // start of 264 touches and fails, since the two should be one entry, while 272 passes.
            if (i > 0 && uint64_t(fFree[i - 1].start) + fFree[i - 1].length >= b.start) {
                std::snprintf(text, sizeof text, "free entries at %u and %u overlap or touch",
                              fFree[i - 1].start, b.start);
                return fail(text);
            }
            fOut.freeBytes += b.length;
        }
        // Live blocks were noted in the order of the walks, so both lists are joined and sorted by
        // start. After that, comparing each block with the end of the one before is enough to find
        // an overlap.
        std::vector<Block> all = fBlocks;
        all.insert(all.end(), fFree.begin(), fFree.end());
        std::sort(all.begin(), all.end(),
                  [](const Block& a, const Block& b) { return a.start < b.start; });
        uint64_t covered = fLayout.headerSize, end = fLayout.headerSize;
        for (const Block& b : all) {
            if (b.start < end) {
                std::snprintf(text, sizeof text, "%s at %u overlaps what ends at %llu",
                              b.what.c_str(), b.start, (unsigned long long)end);
                return fail(text);
            }
            end = uint64_t(b.start) + b.length;
            covered += b.length;
        }
        // Overlaps are excluded by now, so a sum below the file size means a gap: bytes that
        // belong to no record and aren't listed as free.
        if (covered != fFile.size()) {
            std::snprintf(text, sizeof text, "records and free blocks cover %llu of %zu bytes",
                          (unsigned long long)covered, fFile.size());
            return fail(text);
        }
        return true;
    }

    // The class index: inner nodes as every tree's, leaves as class nodes in the entry layout
    // of the file's version.
    bool classTree(uint32_t mark, int depth, const std::map<uint32_t, CheckedClass>& classes,
                   uint32_t perNode, uint32_t perClass) {
        const uint32_t v = fLayout.version;
        const uint32_t entryBytes = fLayout.entryBytes(),
                       descriptorBytes = fLayout.descriptorBytes();
        bool leaf;
        uint32_t count;
        // The leaf is measured at full room even though its entries may be packed. For 0x501 with
        // 16 classes and 6 indexes that is 8 + 16 * (27 + 6 * 16) = 1976 bytes.
        uint32_t leafLength =
            fLayout.nodeHead() + perNode * (entryBytes + perClass * descriptorBytes);
        if (!node(mark, leafLength, leaf, count, depth))
            return false;
        uint32_t at = mark + fLayout.nodeHead();
        if (!leaf) {
            for (uint32_t i = 0; i < count; ++i)
                if (!classTree(be32(at + fLayout.innerStep() * i), depth + 1, classes, perNode,
                               perClass))
                    return false;
            return true;
        }
        // Entries are packed: from 0x301 each holds only its descriptors in use; up to 0x200 each
        // holds the format's full set whatever its count.
        if (count > perNode)
            return fail("class node count above the classes per node");
        for (uint32_t i = 0; i < count; ++i) {
            // Skips the entry's first byte and, from 0x501 on, 8 more bytes that aren't checked.
            uint32_t p = at + 1 + (v >= 0x501 ? 8 : 0);
            uint32_t subclassCount = fFile[p], descriptors = fFile[p + 1];
            p += 2;
            if (v <= 0x200) {
                if (fFile[p] != 0)
                    return fail("class entry pad byte not zero");
                ++p;
            }
            uint32_t cls = be32(p), objects = be32(p + 4), subclassMark = be32(p + 8),
                     spare = be32(p + 12);
            if (descriptors > perClass)
                return fail("descriptor count above the indexes per class");
            // The set spans the whole class index, so a class repeated in another leaf is found
            // too.
            if (!fClasses.insert(cls).second)
                return fail("class entered twice");
            if (spare != 0)
                return fail("class entry with a spare record");
            if (int32_t(objects) < 0)
                return fail("negative object count");
            // A mark of 0 means there is no list to walk, and the count beside it isn't checked
            // then.
            if (subclassMark != 0 && !subclassList(subclassMark, subclassCount, 0))
                return false;
            at += entryBytes;
            uint32_t stored = v <= 0x200 ? perClass : descriptors;
            // at advances in the loop header, so each continue below still moves on to the next
            // descriptor. Advancing it at the end of the body would break the position of all
            // later entries.
            for (uint32_t k = 0; k < stored; ++k, at += descriptorBytes) {
                if (k >= descriptors)
                    continue; // room of the older layout, not in use
                uint32_t indexClass = be32(at), root = be32(at + 4);
                uint32_t d = at + 8;
                if (v <= 0x200) {
                    if (be32(d) != 0)
                        return fail("descriptor pad not zero");
                    d += 4;
                }
                // The owner is stored from 0x301 on; before that an index belongs to the class it
                // is listed under.
                uint32_t owner = v >= 0x301 ? be32(d) : cls;
                if (k == 0 && indexClass != 7)
                    return fail("first descriptor is not the object-ID index");
                // Walking a shared index again from a class that doesn't own it would make node
                // report its root as reached twice.
                if (root == 0 || owner != cls)
                    continue; // shared: walked from its owner
                if (!fRoots.insert(root).second)
                    return fail("index root named by two owners");
                CheckedTree t;
                t.rootMark = root;
                if (indexClass == 7) {
                    // Record lengths aren't in the file, so the caller must supply them for each
                    // class whose ID index has a root. Classes without objects can be left out.
                    auto found = classes.find(cls);
                    if (found == classes.end()) {
                        char text[80];
                        std::snprintf(text, sizeof text, "no record layout for class %d",
                                      int32_t(cls));
                        return fail(text);
                    }
                    t.kind = CheckedTree::kIDIndex;
                    t.objectLength = found->second.recordLength;
                    t.blobPartAt = found->second.blobPartAt;
                    t.treePartAt = found->second.treePartAt;
                } else if (indexClass == uint32_t(-7) || indexClass == uint32_t(-8)) {
                    t.kind = CheckedTree::kKeyIndex;
                } else if (indexClass == 11) {
                    t.kind = CheckedTree::kIDList;
                } else {
                    return fail("unknown index class");
                }
                if (!tree(t, root, 0))
                    return false;
            }
        }
        return true;
    }

    // A subclass list: 8 IDs per leaf; a list of more classes than a leaf holds grows inner
    // nodes like any tree. Its leaves together hold the entry's count.
    bool subclassList(uint32_t mark, uint32_t expected, int depth) {
        // Only leaves add to the total; inner nodes count children, not classes.
        uint32_t total = 0;
        if (!subclassTree(mark, depth, total))
            return false;
        if (total != expected)
            return fail("subclass list count differs from its entry's");
        return true;
    }
    bool subclassTree(uint32_t mark, int depth, uint32_t& total) {
        bool leaf;
        uint32_t count;
        // A leaf has room for 8 IDs of 4 bytes after the head, 40 bytes with a stored version.
        if (!node(mark, fLayout.nodeHead() + 8 * 4, leaf, count, depth))
            return false;
        if (leaf) {
            total += count;
            return true;
        }
        for (uint32_t i = 0; i < count; ++i)
            if (!subclassTree(be32(mark + fLayout.nodeHead() + fLayout.innerStep() * i), depth + 1,
                              total))
                return false;
        return true;
    }

    std::vector<Block> fBlocks;
    std::vector<Block> fFree;
    // Class IDs and index roots already met, kept for the whole walk of the class index.
    std::set<uint32_t> fClasses, fRoots;

private:
    const std::vector<uint8_t>& fFile;
    FileCheck& fOut;
    const Layout fLayout;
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
    Layout layout;
    out.error = ReadLayout(file, layout);
    if (!out.error.empty())
        return out;
    Checker c(file, out, layout);
    uint32_t freeRoot = c.be32(4);
    // The free tree's root is at byte 4 of the header; 0 means that nothing is free. On failure
    // the reason is already in out, along with whatever had been counted until then.
    if (freeRoot != 0 && !c.freeTree(freeRoot, 0))
        return out;
    for (const CheckedTree& t : trees)
        if (t.rootMark != 0 && !c.tree(t, t.rootMark, 0))
            return out;
    // These are blocks that the given trees don't lead to. Left out, they would show up as a gap
    // in the final sum; given twice, as an overlap.
    for (const auto& [mark, length] : extraBlocks) {
        if (!c.inside(mark, length)) {
            out.error = "extra block outside the file";
            return out;
        }
        c.fBlocks.push_back({mark, Round8(length), "block"});
        out.liveBytes += Round8(length);
    }
    // The answer can be dropped because a failure has already been written to out.error.
    c.finish();
    return out;
}

FileCheck CheckWholeDatabase(const std::vector<uint8_t>& file,
                             const std::map<uint32_t, CheckedClass>& classes,
                             uint32_t classesPerNode, uint32_t indexesPerClass) {
    FileCheck out;
    if (file.size() < kHeader) {
        out.error = "file shorter than its header";
        return out;
    }
    Layout layout;
    out.error = ReadLayout(file, layout);
    if (!out.error.empty())
        return out;
    out.version = layout.version;
    // A figure of 0 means the one from the file's layout; any other value overrides it, and the
    // class leaves are then measured with it.
    if (classesPerNode == 0)
        classesPerNode = layout.classesPerNode;
    if (indexesPerClass == 0)
        indexesPerClass = layout.indexesPerClass;
    Checker c(file, out, layout);
    // The class index has its root at byte 8, next to the free tree's at 4. A root of 0 skips the
    // walk, and the rest of the file must then be free blocks or nothing.
    uint32_t freeRoot = c.be32(4), classRoot = c.be32(8);
    if (freeRoot != 0 && !c.freeTree(freeRoot, 0))
        return out;
    if (classRoot != 0 && !c.classTree(classRoot, 0, classes, classesPerNode, indexesPerClass))
        return out;
    c.finish();
    return out;
}

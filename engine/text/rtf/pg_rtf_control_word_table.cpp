/*
 * Holds the RTF control words in a fixed order and finds a word's index or handler by hashing it.
 * The handler array is read with the same index as the word list, so the two must stay in step.
 * The first call that needs the entries or a search builds one lookup object with the public entry
 * array and the hash slots, and later calls share it read-only. A search goes from word to hash,
 * to slot, to index, and from there to the handler. Taking a word by its index reads the list
 * directly and needs no lookup object.
 */
#include "pg_rtf_control_word_table.h"

#include "pg_rtf_words.h"

#include <cstring>

namespace {

// PgRtfWord repeats these positions: \par stands at 20, which is kRtfWordPar. A word put in the
// middle would shift those after it away from their enum values and handlers. Too many strings do
// not compile, but too few leave null pointers at the end, which the Lookup constructor would
// dereference.
const char* const kWords[PgRtfControlWordTable::kCount] = {"\\rtf",
                                                           "\\ansi",
                                                           "\\pc",
                                                           "\\pca",
                                                           "\\mac",
                                                           "\\colortbl",
                                                           "\\stylesheet",
                                                           "\\vqlink",
                                                           "\\vqlinkinfotxt",
                                                           "\\vqlinkinfobin",
                                                           "\\vqlinkdesctxt",
                                                           "\\vqlinkdescbin",
                                                           "\\vqlinkcred",
                                                           "\\vqlinkcgreen",
                                                           "\\vqlinkcblue",
                                                           "\\vqlinkvred",
                                                           "\\vqlinkvgreen",
                                                           "\\vqlinkvblue",
                                                           "\\sect",
                                                           "\\sectd",
                                                           "\\par",
                                                           "\\tab",
                                                           "\\fdecor",
                                                           "\\fmodern",
                                                           "\\froman",
                                                           "\\fscript",
                                                           "\\fswiss",
                                                           "\\ftech",
                                                           "\\fbidi",
                                                           "\\fnil",
                                                           "\\deff",
                                                           "\\fonttbl",
                                                           "\\f",
                                                           "\\fcharset",
                                                           "\\fprq",
                                                           "\\cpg",
                                                           "\\vqfonttbl",
                                                           "\\vqfplat",
                                                           "\\vqfenv",
                                                           "\\vqftype",
                                                           "\\vqffam",
                                                           "\\vqfalt",
                                                           "\\vqfct",
                                                           "\\vqflang",
                                                           "\\vqfmv",
                                                           "\\vqfmvar",
                                                           "\\deflang",
                                                           "\\plain",
                                                           "\\cs",
                                                           "\\b",
                                                           "\\i",
                                                           "\\ul",
                                                           "\\outl",
                                                           "\\shad",
                                                           "\\ulnone",
                                                           "\\uldb",
                                                           "\\ulw",
                                                           "\\uld",
                                                           "\\v",
                                                           "\\strike",
                                                           "\\super",
                                                           "\\sub",
                                                           "\\nosupersub",
                                                           "\\up",
                                                           "\\dn",
                                                           "\\caps",
                                                           "\\scaps",
                                                           "\\cf",
                                                           "\\cb",
                                                           "\\vqct",
                                                           "\\fs",
                                                           "\\ql",
                                                           "\\qc",
                                                           "\\qr",
                                                           "\\qj",
                                                           "\\rtlpar",
                                                           "\\ltrpar",
                                                           "\\li",
                                                           "\\ri",
                                                           "\\fi",
                                                           "\\sl",
                                                           "\\slmult",
                                                           "\\sb",
                                                           "\\sa",
                                                           "\\red",
                                                           "\\green",
                                                           "\\blue",
                                                           "\\vqcscond",
                                                           "\\vqcsext",
                                                           "\\vqcslow",
                                                           "\\vqcsover",
                                                           "\\vqcsbox",
                                                           "\\vqcsrel",
                                                           "\\vqcsimp",
                                                           "\\info",
                                                           "\\title",
                                                           "\\subject",
                                                           "\\author",
                                                           "\\operator",
                                                           "\\keywords",
                                                           "\\comment",
                                                           "\\doccomm",
                                                           "\\creatim",
                                                           "\\revtim",
                                                           "\\printim",
                                                           "\\buptim",
                                                           "\\yr",
                                                           "\\mo",
                                                           "\\dy",
                                                           "\\hr",
                                                           "\\min",
                                                           "\\sec",
                                                           "\\version",
                                                           "\\vern",
                                                           "\\edmins",
                                                           "\\nofpages",
                                                           "\\nofwords",
                                                           "\\nofchars",
                                                           "\\id",
                                                           "\\pict",
                                                           "\\object",
                                                           "\\field",
                                                           "\\xe",
                                                           "\\tc",
                                                           "\\lquote",
                                                           "\\rquote",
                                                           "\\ldblquote",
                                                           "\\rdblquote",
                                                           "\\*",
                                                           "\\{",
                                                           "\\}",
                                                           "\\'"};

// An open-addressed hash of the words: a lookup hashes the word once and compares at most a
// few entries, instead of scanning all of them.
constexpr size_t kSlots = 512; // a power of two, about four times the word count

// This is the 32-bit FNV-1a hash: each byte is mixed in by exclusive or before the multiplication,
// so the order of the letters counts. The product wraps modulo 2^32, which is well defined for
// unsigned types.
uint32_t Hash(std::string_view word) {
    uint32_t h = 2166136261u;
    // Reading the bytes as unsigned char keeps values above 127 from being sign-extended where
    // plain char is signed.
    for (unsigned char c : word)
        h = (h ^ c) * 16777619u;
    // Callers keep the low nine bits. For \b these are 475 after the backslash and 59 after the
    // letter, so its probing starts at slot 59.
    return h;
}

// The entries keep the list order for callers that use indexes, while the slots hold those indexes
// scattered by hash. No word is removed after construction, so probe chains have no gaps and a
// search may stop at the first free slot.
struct Lookup {
    PgRtfControlWordTable::Entry entries[PgRtfControlWordTable::kCount + 1];
    // Indexes up to 131 fit in 16 bits, and a negative value marks a free slot. Zero cannot mark
    // one because it is the index of \rtf.
    int16_t slots[kSlots];

    Lookup() {
        // The slots must be free before the first word goes in: the array has no initial values,
        // and the probing below would take leftover ones for occupied slots.
        for (int16_t& s : slots)
            s = -1;
        for (int i = 0; i < PgRtfControlWordTable::kCount; ++i) {
            int32_t sum = 0;
            // The sum includes the backslash: \b gives 92 + 98 = 190. Words with the same letters
            // in another order share a sum, so it cannot identify a word by itself, and Find does
            // not use it.
            for (const char* c = kWords[i]; *c; ++c)
                sum += static_cast<unsigned char>(*c);
            // A null handler is stored as it is, and its word still gets a slot below, so IndexOf
            // finds words that have no effect.
            entries[i] = {kWords[i], sum, kPgRtfWordHandlers[i]};
            // The mask is 511, which gives the remainder of the hash by 512. This works only while
            // kSlots is a power of two.
            size_t slot = Hash(kWords[i]) & (kSlots - 1);
            // On a collision the word moves to the next free slot, wrapping from 511 to 0. The 132
            // words leave 380 of the 512 slots free, so the loop ends.
            while (slots[slot] >= 0)
                slot = (slot + 1) & (kSlots - 1);
            slots[slot] = static_cast<int16_t>(i);
        }
        // The extra element at index 132 lets a caller of Get walk the entries up to the null word
        // without using the count.
        entries[PgRtfControlWordTable::kCount] = {nullptr, 0, nullptr};
    }

    // Follows the probe path the constructor used, so the hash, the mask and the step must stay
    // the same in both.
    int Find(std::string_view word) const {
        // The loop needs no end condition of its own, because the free slots make sure that a
        // missing word reaches one.
        for (size_t slot = Hash(word) & (kSlots - 1);; slot = (slot + 1) & (kSlots - 1)) {
            const int i = slots[slot];
            // The constructor would have put the word here at the latest, so a free slot proves
            // that it is not in the table.
            if (i < 0)
                return -1;
            // Different words can share a probe path, so the text decides. The comparison covers
            // the length too: \f does not match \fs, and the view needs no terminating null.
            if (word == kWords[i])
                return i;
        }
    }
};

const Lookup& TheLookup() {
    // The language builds a local static when control first passes here and makes other threads
    // wait until it is complete. It is const, so later searches need no lock.
    static const Lookup lookup;
    return lookup;
}

} // namespace

// The array belongs to the static lookup object, so the pointer stays valid until static
// destruction at program exit and must not be freed.
const PgRtfControlWordTable::Entry* PgRtfControlWordTable::Get() {
    return TheLookup().entries;
}

const char* PgRtfControlWordTable::WordAt(int index) {
    // The bounds are tested before the array is read: -1 and 132 give null, while 131 gives the
    // last word.
    return index >= 0 && index < kCount ? kWords[index] : nullptr;
}

// The word must carry its backslash: \par gives 20, but par gives -1.
int PgRtfControlWordTable::IndexOf(std::string_view word) {
    return TheLookup().Find(word);
}

PgRtfWordHandler PgRtfControlWordTable::FindHandler(std::string_view word) {
    const int i = TheLookup().Find(word);
    // Null covers both an unknown word and a known one without a handler; a caller that must tell
    // them apart needs IndexOf. The test also keeps -1 from being used as an array index.
    return i < 0 ? nullptr : kPgRtfWordHandlers[i];
}

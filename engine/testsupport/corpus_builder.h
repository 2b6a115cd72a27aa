// Writes valid kind-1 test documents for the corrupt-input suite and the benchmarks.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class TestDocument;
class VqExceptionAware;
class VqStream;

// What a corpus hook makes for one write; freed once the document is written.
using CorpusKeep = std::vector<std::unique_ptr<VqExceptionAware>>;

struct CorpusShape {
    size_t objectCount = 10; // test objects in the document
    size_t targetBytes = 0;  // the strings are padded so the document takes about this many
                             // bytes (0: no padding)
    size_t streamEvery = 4;  // every n-th object refers to the shared stream (0: none does)
    size_t streamBytes = 0;  // nonzero: each of those objects gets a stream of its own with
                             // this many bytes instead
    size_t tempStreams = 0;  // members that are temporary file streams of a few bytes each
    // Adds members of kinds the builder does not know (item lists, say) after the test
    // objects; null: none.
    void (*addMembers)(TestDocument& document, CorpusKeep& keep) = nullptr;
};

// Writes the header and a kind-1 body at out's position through the current document
// instance (VqException when there is none). Object i refers to object i - 1 (object 0 to
// none); one memory stream is shared unless streamBytes asks for one per object. Everything the
// builder made is freed before it returns.
void BuildCorpusDocument(VqStream& out, const CorpusShape& shape);

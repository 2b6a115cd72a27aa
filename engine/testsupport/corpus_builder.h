// Writes valid kind-1 test documents for the corrupt-input suite and the benchmarks.
#pragma once

#include <cstddef>

class VqStream;

struct CorpusShape {
    size_t objectCount = 10; // test objects in the document
    size_t targetBytes = 0;  // the strings are padded so the document takes about this many
                             // bytes (0: no padding)
    size_t streamEvery = 4;  // every n-th object refers to the shared stream (0: none does)
    size_t streamBytes = 0;  // nonzero: each of those objects gets a stream of its own with
                             // this many bytes instead
};

// Writes the header and a kind-1 body at out's position through the current document
// instance (VqException when there is none). Object i refers to object i - 1 (object 0 to
// none); one memory stream is shared unless streamBytes asks for one per object. Everything the
// builder made is freed before it returns.
void BuildCorpusDocument(VqStream& out, const CorpusShape& shape);

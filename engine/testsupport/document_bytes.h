// Kind-1 documents of the item tests in and out of bytes, through a document instance.
#pragma once

#include "archive_bytes.h"
#include "fake_document.h"
#include "vq_doc_instance.h"

#include <memory>

inline Bytes WriteDocumentBytes(VqDocInstance& instance, FakeDocument& document) {
    VqMemoryStream stream;
    instance.WriteDocument(document, stream, 0);
    return Contents(stream);
}

// The document read back, or null when the bytes hold some other object (which is freed).
inline std::unique_ptr<FakeDocument> ReadDocumentBytes(VqDocInstance& instance,
                                                       const Bytes& bytes) {
    VqMemoryStream stream;
    Fill(stream, bytes);
    VqObject* object = instance.ReadFromStream(stream, nullptr);
    auto* document = dynamic_cast<FakeDocument*>(object);
    if (!document)
        delete object;
    return std::unique_ptr<FakeDocument>(document);
}
